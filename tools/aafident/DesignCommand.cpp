#include "tools/aafident/DesignCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "classes/PropValue.h"
#include "classes/Reader.h"
#include "classes/Writer.h"
#include "forms/StdCtrls.h"
#include "forms/headless/HeadlessWidgetSet.h"
#include "platform/Platform.h"
#include "testapp/Unit1.h"
#include "tools/aafident/Files.h"
#include "tools/aafident/Printable.h"
#include "tools/aafident/ValueSyntax.h"
#include "tools/aafident/VersionReasons.h"

namespace aafpack {
namespace {

// One edit of the designer, in the order given: `--add NAME[:CLASS]`,
// `--remove NAME` or `--set [OBJECT.]NAME=VALUE`.
struct TDesignOptions {
  std::string description_file;  // empty: the test application's own
  std::string exe;               // the executable that hosts the designer, if not aafident
  std::vector<TDesignEdit> edits;
  std::string output;       // empty: standard output
  bool list = false;        // list the components instead of writing the description
  bool properties = false;  // with `list`: each component's properties too
};

// An edit that names what the form does not have, or a value that does not
// fit: bad usage.
class EDesignError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EDesignError"; }
};

// A write that a property refused.
class ERefused : public Exception {
 public:
  using Exception::Exception;
};

// The designer's place for one more non-visual component: the first of
// (16, 16), (48, 16), (80, 16), ... that no other one takes.
std::int32_t FreeDesignPosition(const TComponent& form) {
  for (std::int32_t left = 16;; left += 32) {
    const std::int32_t info = 16 << 16 | left;
    bool taken = false;
    for (const TComponent* c : form.Components())
      taken = taken || c->DesignInfo() == info;
    if (!taken) return info;
  }
}

struct TRect {
  std::int32_t Left, Top, Width, Height;
  bool Overlaps(const TRect& o) const {
    return Left < o.Left + o.Width && o.Left < Left + Width && Top < o.Top + o.Height &&
           o.Top < Top + Height;
  }
};

constexpr std::int32_t kGrid = 8;  // the designer's grid, in pixels

// Where a new control of that size goes in the client area: the first free
// place on the grid, row by row; where none is free, the first grid corner
// down the diagonal from the top left that no other control has. The first
// free place lies at the grid's first line or just after another control's
// edge, on both axes: only those places are tried, so the search costs what
// the controls cost, not the form's area.
std::pair<std::int32_t, std::int32_t> FreePlace(const TForm& form, std::int32_t width,
                                                std::int32_t height) {
  const auto controls = form.Controls();
  const auto up = [](std::int64_t v) { return (v + kGrid - 1) / kGrid * kGrid; };
  std::vector<std::int64_t> lefts{kGrid}, tops{kGrid};
  for (const TControl* c : controls) {
    lefts.push_back(std::max<std::int64_t>(kGrid, up(std::int64_t{c->Left()} + c->Width())));
    tops.push_back(std::max<std::int64_t>(kGrid, up(std::int64_t{c->Top()} + c->Height())));
  }
  for (auto* axis : {&lefts, &tops}) {
    std::sort(axis->begin(), axis->end());
    axis->erase(std::unique(axis->begin(), axis->end()), axis->end());
  }
  const auto free = [&](std::int64_t left, std::int64_t top) {
    return std::none_of(controls.begin(), controls.end(), [&](const TControl* c) {
      return left < std::int64_t{c->Left()} + c->Width() && c->Left() < left + width &&
             top < std::int64_t{c->Top()} + c->Height() && c->Top() < top + height;
    });
  };
  for (std::int64_t top : tops) {
    if (top + height > form.ClientHeight()) break;
    for (std::int64_t left : lefts) {
      if (left + width > form.ClientWidth()) break;
      if (free(left, top)) return {std::int32_t(left), std::int32_t(top)};
    }
  }
  for (std::int32_t corner = kGrid;; corner += kGrid)
    if (std::none_of(controls.begin(), controls.end(),
                     [&](const TControl* c) { return c->Left() == corner && c->Top() == corner; }))
      return {corner, corner};
}

// A new control as the designer places it: its name as its text, its size,
// a place of its own in front of the others, and the next place in the tab
// order.
void PlaceControl(TForm& form, TControl& control) {
  const std::u16string text(control.Name().begin(), control.Name().end());
  if (auto* memo = dynamic_cast<TMemo*>(&control))
    memo->Lines()->SetStrings({control.Name()});
  else
    control.SetCaption(text);
  const auto [width, height] = control.DesignSize(form.TextHeight());
  const auto [left, top] = FreePlace(form, width, height);
  control.SetParentComponent(&form);
  control.SetBounds(left, top, width, height);
  if (auto* windowed = dynamic_cast<TWinControl*>(&control)) {
    std::int32_t next = 0;
    for (const TControl* c : form.Controls())
      if (const auto* other = dynamic_cast<const TWinControl*>(c); other && other != windowed)
        next = std::max(next, other->TabOrder() + 1);
    windowed->SetTabOrder(next);
  }
}

void Add(TForm& form, const std::string& text) {
  const std::size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  const std::string class_name =
      colon == std::string::npos ? std::string("TAAFProductIdent") : text.substr(colon + 1);
  const TClass* cls = GetClass(class_name);
  if (!cls || !cls->IsCreatable() || !cls->InheritsFrom(TComponent::StaticClass()) ||
      cls->InheritsFrom(TForm::StaticClass()))
    throw EDesignError("--add " + text + ": no component class " + class_name);
  // The designer names every component, and none like the form.
  if (name.empty()) throw EDesignError("--add " + text + ": \"\" is not a valid component name");
  if (SameText(name, form.Name()))
    throw EDesignError("--add " + text + ": A component named " + name + " already exists");
  std::unique_ptr<TComponent> component(cls->Create(&form));
  try {
    component->SetName(name);
    if (auto* control = dynamic_cast<TControl*>(component.get()))
      PlaceControl(form, *control);
    else
      component->SetDesignInfo(FreeDesignPosition(form));
  } catch (const EComponentError& e) {
    throw EDesignError("--add " + text + ": " + e.what());
  }
  component.release();
}

// Numbers the tab order of the controls within `parent` 0, 1, 2, ... in
// the order they had, as the designer keeps it.
void CloseTabOrder(TWinControl& parent) {
  std::vector<TWinControl*> windowed;
  for (TControl* c : parent.Controls())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->TabOrder() >= 0) windowed.push_back(w);
  std::stable_sort(
      windowed.begin(), windowed.end(),
      [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (std::size_t i = 0; i < windowed.size(); ++i)
    windowed[i]->SetTabOrder(static_cast<std::int32_t>(i));
}

// Puts `control` at `order` (within 0 ... the number of its siblings) in
// its parent's tab order, the others keeping theirs around it, numbered
// 0, 1, 2, ...
void MoveInTabOrder(TWinControl& control, std::int32_t order) {
  TWinControl* parent = control.Parent();
  if (!parent) return;
  std::vector<TWinControl*> others;
  for (TControl* c : parent->Controls())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w != &control && w->TabOrder() >= 0)
      others.push_back(w);
  std::stable_sort(others.begin(), others.end(), [](const TWinControl* a, const TWinControl* b) {
    return a->TabOrder() < b->TabOrder();
  });
  const auto at = std::clamp<std::int64_t>(order, 0, std::int64_t(others.size()));
  others.insert(others.begin() + at, &control);
  for (std::size_t i = 0; i < others.size(); ++i)
    others[i]->SetTabOrder(static_cast<std::int32_t>(i));
}

// Destroys the component, and with it what it owns.
void Remove(TForm& form, const std::string& name) {
  TComponent* component = form.FindComponent(name);
  if (!component) throw EDesignError("--remove " + name + ": the form has no component " + name);
  TWinControl* parent = nullptr;
  if (const auto* control = dynamic_cast<const TControl*>(component)) parent = control->Parent();
  delete component;
  if (parent) CloseTabOrder(*parent);
}

// The form's components with their classes, and with `properties` each one's
// properties: type, value, and whether the description stores it.
void List(const TForm& form, bool properties, std::ostream& out) {
  const auto component = [&](const TComponent& c, int indent) {
    out << std::string(indent, ' ') << c.Name() << ": " << c.ClassName() << '\n';
    if (!properties) return;
    for (const TPropertyState& p : PropertyStates(c, form))
      out << std::string(indent + 2, ' ') << p.Name << ": " << p.Type << " = " << p.Value
          << (p.Stored ? "" : "  (not stored)") << '\n';
  };
  component(form, 0);
  for (const TComponent* c : form.Components())
    component(*c, 2);
}

// The object that `[OBJECT.]NAME` names (OBJECT a component of the form or
// the form itself; without it the form's only TAAFProductIdent) and the
// property path within it.
std::pair<TComponent*, std::string> Target(TForm& form, const std::string& path,
                                           const std::string& text) {
  const std::size_t dot = path.find('.');
  if (dot != std::string::npos) {
    const std::string first = path.substr(0, dot);
    if (SameText(first, form.Name())) return {&form, path.substr(dot + 1)};
    if (TComponent* c = form.FindComponent(first)) return {c, path.substr(dot + 1)};
  }
  TComponent* only = nullptr;
  for (TComponent* c : form.Components())
    if (c->InheritsFrom(TAAFProductIdent::StaticClass())) {
      if (only)
        throw EDesignError("--set " + text + ": name the object, the form has two " +
                           "TAAFProductIdent components");
      only = c;
    }
  if (!only) throw EDesignError("--set " + text + ": the form has no TAAFProductIdent");
  // OBJECT.NAME where OBJECT is neither a component nor a property of the
  // component: the component that the user meant is missing.
  if (dot != std::string::npos && !only->ClassType().FindProperty(path.substr(0, dot)))
    throw EDesignError("--set " + text + ": the form has no component " + path.substr(0, dot));
  return {only, path};
}

// A `--set` that took, and what the edited form held at its path: the value
// that the loaded form is compared with.
struct TSetValue {
  std::string Text;       // the edit as given
  std::string Component;  // the component's name; empty for the form
  std::string Path;       // as PropertyStates names it: Font.Name, Lines.Strings
};

// Writes `text`'s value; says on `err` when the component's rule does not
// keep it, as show does. Returns where the value went when it was kept.
std::optional<TSetValue> Set(TForm& form, const std::string& text, std::ostream& err) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) throw EDesignError("--set " + text + ": expected NAME=VALUE");
  const std::string value = text.substr(eq + 1);
  auto [component, path] = Target(form, text.substr(0, eq), text);
  TPropertyRef ref{};
  try {
    ref = FindPropertyPath(*component, path);
  } catch (const EPropertyError& e) {
    if (e.Reason == EPropertyError::TReason::NotFound)
      throw EDesignError("--set " + text + ": " + e.OfClass + " has no property " + e.Name);
    throw EDesignError("--set " + text + ": " + e.Name + " has no properties");
  }
  // A component's name is its object's, which design does not rename.
  if (ref.Instance == component && SameText(ref.Info->Name, "Name"))
    throw EDesignError("--set " + text + ": renaming a component is not supported (--remove " +
                       "it and --add it under the new name)");
  // A list of texts (Memo.Lines) is set as its description stores it, by its Strings.
  std::string stored_path = path;
  if (ref.Info->Type->Kind == TTypeKind::Class)
    if (TObject* inner = std::get<TObject*>(ref.Info->Get(*ref.Instance)))
      if (const TPropInfo* strings = inner->ClassType().FindProperty("Strings")) {
        ref = {inner, strings};
        stored_path += ".Strings";
      }
  const TPropInfo* property = ref.Info;
  TObject* target = ref.Instance;
  if (!property->Set) throw EDesignError("--set " + text + ": " + path + " cannot be written");
  TValue converted;
  try {
    converted = PropertyValue(*property, value, &form);
  } catch (const EConvertError& e) {
    throw EDesignError("--set " + text + ": " + ValueError(value, path, *property, e));
  }
  try {
    property->Set(*target, converted);
  } catch (const std::exception& e) {
    throw ERefused("--set " + text + ": " + e.what());
  }
  const bool kept = WriteKept(*property, *target, converted);
  if (!kept) {
    const auto* ident = dynamic_cast<const TAAFProductIdent*>(target);
    err << "aafident: --set " << Printable(text) << ": not applied"
        << (ident && ident->UseExeVersionString() ? " while UseExeVersionString is True" : "")
        << '\n';
  }
  // A control set to a place in the tab order takes it, the others moving up
  // or down around it, as the designer keeps them: 0, 1, 2, ...
  if (auto* windowed = dynamic_cast<TWinControl*>(component);
      windowed && target == component && SameText(property->Name, "TabOrder"))
    MoveInTabOrder(*windowed, windowed->TabOrder());
  if (auto* label = dynamic_cast<TLabel*>(component); label && label->AutoSize()) {
    const auto [width, height] = label->DesignSize(form.TextHeight());
    label->SetBounds(label->Left(), label->Top(), width, height);
  }
  if (!kept) return std::nullopt;
  return TSetValue{text, component == &form ? std::string() : component->Name(), stored_path};
}

// The form as the reader makes it of what the designer writes: its
// components holding what they hold once loaded, which the notes compare
// with what the edits left.
std::unique_ptr<TTestForm> Reloaded(std::string_view written, TApplication& application) {
  auto form = std::make_unique<TTestForm>(&application);
  form->SetDesigning(true);
  ReadComponent(*form, written);
  return form;
}

// Every stored value of the form and its components, by component name
// (empty: the form) and property path.
using TFormValues = std::map<std::pair<std::string, std::string>, std::string>;

TFormValues FormValues(const TStoredObject& form) {
  TFormValues values;
  const auto add = [&](const auto& self, const TStoredObject& object,
                       const std::string& name) -> void {
    for (const TStoredProperty& p : object.Properties)
      values[{name, p.Name}] = StoredValueToText(p.Value);
    for (const TStoredObject& child : object.Children)
      self(self, child, child.Name);
  };
  add(add, form, "");
  return values;
}

// Says each value that loading the written form changes, after the --set
// it comes of: the one of the value, else the last of its component, else
// the last of all ("--set ...: the loaded form holds C.P = V").
void SayLoadedValues(const std::vector<TSetValue>& sets, const std::string& written_text,
                     const TForm& loaded, std::ostream& err) {
  const auto cause = [&](const std::string& component, const std::string& path) {
    const TSetValue* last_of_component = nullptr;
    for (const TSetValue& set : sets)
      if (SameText(set.Component, component)) {
        if (SameText(set.Path, path)) return &set - sets.data();
        last_of_component = &set;
      }
    return last_of_component ? last_of_component - sets.data() : std::ptrdiff_t(sets.size()) - 1;
  };
  // Compared value by value only where the texts differ.
  if (WritesAs(loaded, written_text)) return;
  const TFormValues written = FormValues(ParseDescription(written_text)),
                    now = FormValues(WriteComponentTree(loaded));
  std::vector<std::pair<std::ptrdiff_t, std::string>> said;
  for (const auto& [key, value] : now) {
    const auto before = written.find(key);
    if (before != written.end() && before->second == value) continue;
    const std::string& name = key.first.empty() ? loaded.Name() : key.first;
    said.emplace_back(cause(key.first, key.second),
                      "the loaded form holds " + name + "." + key.second + " = " + value);
  }
  // A value the written form stores that the loaded one stops storing.
  for (const auto& [key, value] : written) {
    if (now.count(key)) continue;
    const std::string& name = key.first.empty() ? loaded.Name() : key.first;
    const TComponent* c = key.first.empty() ? &loaded : loaded.FindComponent(key.first);
    std::string holds;
    if (c)
      for (const TPropertyState& p : PropertyStates(*c, loaded))
        if (SameText(p.Name, key.second)) holds = " (it holds " + p.Value + ")";
    said.emplace_back(cause(key.first, key.second), "the loaded form no longer stores " + name +
                                                        "." + key.second + " = " + value + holds);
  }
  std::stable_sort(said.begin(), said.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [set, line] : said)
    err << "aafident: "
        << Printable((set >= 0 ? "--set " + sets[std::size_t(set)].Text + ": " : "") + line)
        << '\n';
}

TExitStatus Design(const TDesignOptions& options, TCommandIO& io) {
  std::ostream &out = io.out, &err = io.err;
  using enum TExitStatus;
  auto stored = DescriptionText(options.description_file, err, io.in);
  if (!stored) return Failure;
  if (const auto note = ExeNote(options.exe))
    err << "aafident: --exe " << options.exe << ": " << *note << '\n';
  THeadlessWidgetSet widgets(err);
  TApplication application(widgets);
  const TExecutableNameScope host(options.exe);
  auto form = std::make_unique<TTestForm>(&application);
  form->SetDesigning(true);
  try {
    ReadComponent(*form, *stored);
  } catch (const std::exception& e) {
    err << ReadErrorText(options.description_file, e) << '\n';
    return Failure;
  }
  stored.reset();  // the form holds it now
  std::vector<TSetValue> sets;
  try {
    for (const TDesignEdit& edit : options.edits)
      switch (edit.Kind) {
        case TDesignEdit::TKind::Add:
          Add(*form, edit.Text);
          break;
        case TDesignEdit::TKind::Remove:
          Remove(*form, edit.Text);
          break;
        case TDesignEdit::TKind::Set:
          if (auto set = Set(*form, edit.Text, err)) sets.push_back(std::move(*set));
          break;
      }
  } catch (const EDesignError& e) {
    err << "aafident: " << Printable(std::string(e.what())) << '\n';
    return Usage;
  } catch (const ERefused& e) {
    err << "aafident: " << Printable(std::string(e.what())) << '\n';
    return Refused;
  }
  // A value whose component is gone says nothing of the form.
  std::erase_if(sets, [&](const TSetValue& set) {
    return !set.Component.empty() && !form->FindComponent(set.Component);
  });
  // The form is written as it stands, as the classic designer writes it;
  // what loading it will change is said. (The application holds one form of
  // a name: the edited one goes before the loaded one is made.)
  std::ostringstream listed;
  if (options.list) List(*form, options.properties, listed);
  const std::string written = WriteComponent(*form);
  form.reset();
  try {
    SayLoadedValues(sets, written, *Reloaded(written, application), err);
  } catch (const std::exception& e) {
    err << "aafident: the edited form does not read back: " << e.what() << '\n';
    return Failure;
  }
  if (options.list) {
    out << listed.str();
    return Success;
  }
  return WriteOutput(options.output, written, out, err) ? Success : Failure;
}

}  // namespace

TExitStatus DesignText(const std::optional<std::string>& description,
                       const std::vector<TDesignEdit>& edits, std::ostream& out,
                       std::ostream& err) {
  TDesignOptions options;
  options.edits = edits;
  std::istringstream in(description.value_or(std::string()));
  if (description) options.description_file = "-";
  TCommandIO io{out, err, false, false, &in};
  return Design(options, io);
}

TCommand AddDesignCommand(CLI::App& app) {
  auto options = std::make_shared<TDesignOptions>();
  CLI::App* design = app.add_subcommand(
      "design", "read the description as a form designer does, edit it and write it");
  design->footer(
      "Exit status: 0 when the description was written; 1 when it fails to read or the output\n"
      "cannot be written; 2 for bad usage, an unknown object, class or property, or a VALUE\n"
      "that does not fit its type; 3 when a --set was refused (its message goes to standard\n"
      "error, and nothing is written).\n");
  design
      ->add_option("--description", options->description_file,
                   "the description to edit instead of the test application's own (-: standard "
                   "input)")
      ->type_name("FILE");
  design
      ->add_option("--exe", options->exe,
                   "the executable that hosts the designer, whose version information Loaded "
                   "reads (default: aafident)")
      ->type_name("PATH");
  // The edits, in the order given.
  const auto edit = [&](const char* name, TDesignEdit::TKind kind, const char* type,
                        std::string help) {
    design
        ->add_option_function<std::string>(
            name,
            [options, kind](const std::string& s) {
              options->edits.push_back({kind, s});
            },
            std::move(help))
        ->type_name(type)
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  edit("--add", TDesignEdit::TKind::Add, "NAME[:CLASS]",
       "place a new component on the form (CLASS: TAAFProductIdent unless given; TLabel, "
       "TButton, TMemo)");
  edit("--remove", TDesignEdit::TKind::Remove, "NAME",
       "remove the component NAME from the form, with what it owns");
  edit("--set", TDesignEdit::TKind::Set, "[OBJECT.]NAME=VALUE",
       std::string("write VALUE through the property's write in design mode (OBJECT: a "
                   "component or the form, else the form's only TAAFProductIdent; NAME may "
                   "be nested: Memo.Font.Name); ") +
           kValueSyntax);
  CLI::Option* output =
      design
          ->add_option("--output", options->output,
                       "replace FILE with the description once it is whole (-: standard output; "
                       "not with --list)")
          ->type_name("FILE");
  CLI::Option* list = design->add_flag(
      "--list", options->list,
      "after the edits, print the form's components with their classes instead of the "
      "description");
  list->excludes(output);
  design
      ->add_flag("--properties", options->properties,
                 "with --list: every property too, with its type, its value and whether the "
                 "description stores it")
      ->needs(list);
  return {design, [options](TCommandIO& io) { return Design(*options, io); }};
}

}  // namespace aafpack
