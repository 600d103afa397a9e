/*
 * Makes the test form in its design state without a screen, reads a stored description into it,
 * applies the edits in order and writes the form back as text, to the output stream or a file. The
 * type of an exception decides the exit status: EDesignError, a wrong edit, gives 2, and ERefused,
 * a setter that threw, gives 3. A description that cannot be read, or an output file that cannot
 * be written, gives 1. The first failing edit ends the run before any output, so the result has
 * all the edits or none.
 */
#include "tools/aafident/Design.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <system_error>

#include "classes/Writer.h"
#include "forms/headless/HeadlessWidgetSet.h"
#include "testapp/Unit1.h"
#include "tools/aafident/Values.h"

namespace aafpack {
namespace {

/// An edit that names what the form does not have, or a value that does not
/// fit: bad usage.
class EDesignError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EDesignError"; }
};

/// A write that a property refused.
class ERefused : public Exception {
 public:
  using Exception::Exception;
};

// The designer's place for one more non-visual component: the first of
// (16, 16), (48, 16), (80, 16), ... that no other one takes.
std::int32_t FreeDesignPosition(const TComponent& form) {
  for (std::int32_t left = 16;; left += 32) {
    // Left is in the low 16 bits and top in the high ones: (48, 16) is 1048576 + 48 = 1048624.
    // Only an exact match counts as taken, so a component at (17, 16) does not block (16, 16).
    const std::int32_t info = 16 << 16 | left;
    bool taken = false;
    for (const TComponent* c : form.Components())
      taken = taken || c->DesignInfo() == info;
    if (!taken) return info;
  }
}

void Add(TForm& form, const std::string& text) {
  // The text is NAME or NAME:CLASS. Without a colon, substr up to npos takes the whole text as the
  // name.
  const std::size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  const std::string class_name =
      colon == std::string::npos ? std::string("TAAFProductIdent") : text.substr(colon + 1);
  const TClass* cls = GetClass(class_name);
  if (!cls || !cls->IsCreatable() || !cls->InheritsFrom(TComponent::StaticClass()) ||
      cls->InheritsFrom(TForm::StaticClass()))
    throw EDesignError("--add " + text + ": no component class " + class_name);
  // Until the naming and placing below have succeeded, the unique_ptr destroys the component if
  // they throw, so a refused edit leaves no half-made one behind.
  std::unique_ptr<TComponent> component(cls->Create(&form));
  try {
    component->SetName(name);
    if (dynamic_cast<TControl*>(component.get()))
      component->SetParentComponent(&form);
    else
      component->SetDesignInfo(FreeDesignPosition(form));
  } catch (const EComponentError& e) {
    throw EDesignError("--add " + text + ": " + e.what());
  }
  // From here the form, passed to Create as the owner, is in charge of the component; keeping the
  // unique_ptr would delete it at the end of this function.
  component.release();
}

// The object that `[OBJECT.]NAME` names (OBJECT a component of the form or
// the form itself; without it the form's only TAAFProductIdent) and the
// property path within it.
std::pair<TComponent*, std::string> Target(TForm& form, const std::string& path) {
  // The form's name is tried first, then its components. If the first part matches neither, the
  // whole path counts as a property path: "A.B" with no object A is property B of property A.
  const std::size_t dot = path.find('.');
  if (dot != std::string::npos) {
    const std::string first = path.substr(0, dot);
    if (SameText(first, form.Name())) return {&form, path.substr(dot + 1)};
    if (TComponent* c = form.FindComponent(first)) return {c, path.substr(dot + 1)};
  }
  TComponent* only = nullptr;
  for (TComponent* c : form.Components())
    if (c->InheritsFrom(TAAFProductIdent::StaticClass())) {
      // The choice without an object name holds only while there is one candidate, so a second one
      // is an error and not a silent pick of the first.
      if (only)
        throw EDesignError("--set " + path + ": name the object, the form has two " +
                           "TAAFProductIdent components");
      only = c;
    }
  if (!only) throw EDesignError("--set " + path + ": the form has no TAAFProductIdent");
  return {only, path};
}

void Set(TForm& form, const std::string& text) {
  // Only the first "=" separates, so "Caption=a=b" sets Caption to "a=b", and "Caption=" passes an
  // empty value on.
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) throw EDesignError("--set " + text + ": expected NAME=VALUE");
  const std::string value = text.substr(eq + 1);
  auto [component, path] = Target(form, text.substr(0, eq));
  TObject* target = component;
  const TPropInfo* property = nullptr;
  // Each round resolves one part of the path and steps into its object. For "Font.Size" the first
  // round finds Font and moves start to 5; the second finds no dot, takes "Size" and stops with
  // `target` on the font.
  for (std::size_t start = 0;;) {
    const std::size_t dot = path.find('.', start);
    const std::string name = path.substr(start, dot - start);
    property = target->ClassType().FindProperty(name);
    // Name is barred on the component itself, but not further in, so a path such as Font.Name
    // still passes.
    if (!property || (component == target && SameText(name, "Name")))
      throw EDesignError("--set " + text + ": " + std::string(target->ClassName()) +
                         " has no property " + name);
    if (dot == std::string::npos) break;
    // A property that holds no object at the moment is refused as well, since there is nothing to
    // step into.
    if (property->Type->Kind != TTypeKind::Class || !std::get<TObject*>(property->Get(*target)))
      throw EDesignError("--set " + text + ": " + name + " has no properties");
    target = std::get<TObject*>(property->Get(*target));
    start = dot + 1;
  }
  if (!property->Set) throw EDesignError("--set " + text + ": " + path + " cannot be written");
  // Conversion and assignment have separate handlers: a value that cannot be converted is bad
  // usage, while one that the setter rejects is a refusal, with another exit status.
  TValue converted;
  try {
    converted = PropertyValue(*property, value, &form);
  } catch (const EConvertError& e) {
    throw EDesignError("--set " + text + ": \"" + value + "\" is not a value of " + path + " (" +
                       std::string(property->Type->Name) + "): " + e.what());
  }
  try {
    property->Set(*target, converted);
  } catch (const std::exception& e) {
    throw ERefused(e.what());
  }
}

// Writes `text` to `path` through a file beside it, which then replaces it:
// a failure leaves `path` as it was.
bool WriteFileWhole(const std::string& path, const std::string& text, std::ostream& err) {
  const std::string temporary = path + ".aafident-new";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffered text, so a write that fails only then still shows in the test
    // below.
    file.close();
    if (!file) {
      err << "aafident: cannot write " << path << '\n';
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  // The temporary file is in the same directory as `path`, so the rename need not cross file
  // systems.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    err << "aafident: cannot write " << path << ": " << error.message() << '\n';
    // This reuses `error`, so it must come after the message has been printed.
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace

int Design(const TDesignOptions& options, std::ostream& out, std::ostream& err) {
  const auto stored = DescriptionText(options.description_file, err);
  if (!stored) return 1;
  const std::string& description = *stored;
  // The widget set, application and name scope are made before the form and, as locals, destroyed
  // after it.
  THeadlessWidgetSet widgets(err);
  TApplication application(widgets);
  const TExecutableNameScope host(options.exe);
  auto form = std::make_unique<TTestForm>(&application);
  // Set before reading, so that the description is loaded into a form already in its design state.
  form->SetDesigning(true);
  try {
    ReadComponent(*form, description);
  } catch (const std::exception& e) {
    err << FatalErrorText(e) << '\n';
    return 1;
  }
  try {
    for (const TDesignEdit& edit : options.edits)
      edit.Kind == TDesignEdit::TKind::Add ? Add(*form, edit.Text) : Set(*form, edit.Text);
  } catch (const EDesignError& e) {
    err << "aafident: " << e.what() << '\n';
    return 2;
  } catch (const ERefused& e) {
    application.ShowException(e);
    return 3;
  }
  const std::string text = WriteComponent(*form);
  if (options.output.empty()) {
    out << text;
    return 0;
  }
  return WriteFileWhole(options.output, text, err) ? 0 : 1;
}

}  // namespace aafpack
