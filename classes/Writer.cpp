#include "classes/Writer.h"

#include <memory>

#include "classes/PropValue.h"

namespace aafpack {
namespace {

class TWriter {
 public:
  // With `stored_only`, what no description stores is not read: reading a
  // control's Font makes the font, which a million labels need not have.
  TWriter(const TComponent& root, bool stored_only) : root_(root), stored_only_(stored_only) {}

  // `c` with its properties; with `children`, the root's components too.
  TStoredObject Object(const TComponent& c, bool children = true) {
    TStoredObject obj;
    obj.Name = c.Name();
    obj.ClassName = c.ClassName();
    EachProperty(c,
                 [&](const std::string& name, const TPropInfo&, TStoredValue* value, bool stored) {
                   if (stored && value) obj.Properties.push_back({name, {}, std::move(*value)});
                 });
    if (children && &c == &root_)
      for (const TComponent* child : c.Components())
        obj.Children.push_back(Object(*child));
    return obj;
  }

  // Calls f(dotted name, property, value or null, stored) for each property
  // of `c` that a description can hold, in the order the writer stores them;
  // the value is null where no description can hold it (an event bound
  // elsewhere than to the root).
  template <class F>
  void EachProperty(const TComponent& c, F&& f) {
    // What construction gives: a reader starts from it, so a value that
    // differs from it is stored, whatever the storing rule says.
    const std::unique_ptr<TComponent> fresh(
        c.ClassType().IsCreatable() ? c.ClassType().Create(nullptr) : nullptr);
    Properties(c, fresh.get(), "", true, f);
  }

 private:
  template <class F>
  void Properties(const TObject& o, const TObject* fresh, const std::string& prefix, bool stored,
                  F& f) {
    for (const TPropInfo* p : o.ClassType().PublishedProperties())
      Property(o, fresh, *p, prefix, stored, f);
    for (const TPropInfo* p : o.ClassType().UnpublishedProperties())
      Property(o, fresh, *p, prefix, stored, f);
  }

  template <class F>
  void Property(const TObject& o, const TObject* fresh, const TPropInfo& p,
                const std::string& prefix, bool owner_stored, F& f) {
    if (stored_only_ && p.Type->Kind == TTypeKind::Class &&
        (!owner_stored || (p.Stored && !p.Stored(o))))
      return;
    TValue value = p.Get(o);
    const std::optional<TValue> constructed =
        fresh ? std::optional<TValue>(p.Get(*fresh)) : std::nullopt;
    const bool stored =
        owner_stored && IsStoredValue(o, p, value, constructed ? &*constructed : nullptr);
    const std::string name = prefix + p.Name;
    if (p.Type->Kind == TTypeKind::Class) {
      if (const TObject* inner = std::get<TObject*>(value))
        Properties(*inner, constructed ? std::get<TObject*>(*constructed) : nullptr, name + ".",
                   stored, f);
      return;
    }
    if (stored_only_ && !stored) return;
    std::optional<TStoredValue> v = ValueToStored(p, std::move(value), &root_);
    f(name, p, v ? &*v : nullptr, stored);
  }

  const TComponent& root_;
  const bool stored_only_;
};

}  // namespace

TStoredObject WriteComponentTree(const TComponent& root) {
  return TWriter(root, true).Object(root);
}

namespace {

// The text of `root` a component at a time, each piece handed to `take`,
// which gives whether to go on; so that the text is all that is held of a
// form of a million components, or not even that.
template <class Take>
void WritePieces(const TComponent& root, Take take) {
  TWriter writer(root, true);
  TDescriptionPrinter printer;
  printer.Begin(writer.Object(root, false), 0);
  if (!take(printer.Take())) return;
  for (const TComponent* child : root.Components()) {
    printer.Object(writer.Object(*child), 1);
    if (!take(printer.Take())) return;
  }
  printer.End(0);
  take(printer.Take());
}

}  // namespace

std::string WriteComponent(const TComponent& root) {
  std::string text;
  WritePieces(root, [&](std::string piece) {
    // The first piece, the root's properties, may be most of it: a long caption.
    if (text.empty())
      text = std::move(piece);
    else
      text.append(piece);
    return true;
  });
  return text;
}

bool WritesAs(const TComponent& root, std::string_view text) {
  bool same = true;
  WritePieces(root, [&](std::string piece) {
    same = text.starts_with(piece);
    text.remove_prefix(same ? piece.size() : 0);
    return same;
  });
  return same && text.empty();
}

std::vector<TPropertyState> PropertyStates(const TComponent& component, const TComponent& root) {
  std::vector<TPropertyState> states;
  TWriter(root, false)
      .EachProperty(component, [&](const std::string& name, const TPropInfo& p, TStoredValue* value,
                                   bool stored) {
        states.push_back({name, std::string(p.Type->Name),
                          value ? StoredValueToText(*value) : std::string(), stored && value});
      });
  return states;
}

}  // namespace aafpack
