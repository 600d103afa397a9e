#include "classes/Writer.h"

#include <memory>

#include "classes/PropValue.h"

namespace aafpack {
namespace {

class TWriter {
 public:
  explicit TWriter(const TComponent& root) : root_(root) {}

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
    const TValue value = p.Get(o);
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
    std::optional<TStoredValue> v = ValueToStored(p, value, &root_);
    f(name, p, v ? &*v : nullptr, stored);
  }

  const TComponent& root_;
};

}  // namespace

TStoredObject WriteComponentTree(const TComponent& root) {
  return TWriter(root).Object(root);
}

std::string WriteComponent(const TComponent& root) {
  // A component at a time, so that the text is all that is held of a form
  // of a million components.
  TWriter writer(root);
  TDescriptionPrinter printer;
  printer.Begin(writer.Object(root, false), 0);
  for (const TComponent* child : root.Components())
    printer.Object(writer.Object(*child), 1);
  printer.End(0);
  return printer.Take();
}

std::vector<TPropertyState> PropertyStates(const TComponent& component, const TComponent& root) {
  std::vector<TPropertyState> states;
  TWriter(root).EachProperty(component, [&](const std::string& name, const TPropInfo& p,
                                            TStoredValue* value, bool stored) {
    states.push_back({name, std::string(p.Type->Name),
                      value ? StoredValueToText(*value) : std::string(), stored && value});
  });
  return states;
}

}  // namespace aafpack
