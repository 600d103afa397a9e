#include "classes/Writer.h"

#include <memory>

#include "platform/Platform.h"

namespace aafpack {
namespace {

class TWriter {
 public:
  explicit TWriter(const TComponent& root) : root_(root) {}

  TStoredObject Object(const TComponent& c) {
    TStoredObject obj;
    obj.Name = c.Name();
    obj.ClassName = c.ClassName();
    EachProperty(c,
                 [&](const std::string& name, const TPropInfo&, TStoredValue* value, bool stored) {
                   if (stored && value) obj.Properties.push_back({name, {}, std::move(*value)});
                 });
    if (&c == &root_)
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
    // A component's name stands in its object's header.
    const bool component = dynamic_cast<const TComponent*>(&o) != nullptr;
    for (const TPropInfo* p : o.ClassType().PublishedProperties())
      if (!(component && p->Name == "Name")) Property(o, fresh, *p, prefix, stored, f);
    for (const TPropInfo* p : o.ClassType().UnpublishedProperties())
      Property(o, fresh, *p, prefix, stored, f);
  }

  template <class F>
  void Property(const TObject& o, const TObject* fresh, const TPropInfo& p,
                const std::string& prefix, bool owner_stored, F& f) {
    const bool stored = owner_stored && IsStoredProp(o, p, fresh);
    const TValue value = p.Get(o);
    const std::string name = prefix + p.Name;
    if (p.Type->Kind == TTypeKind::Class) {
      if (const TObject* inner = std::get<TObject*>(value))
        Properties(*inner, fresh ? std::get<TObject*>(p.Get(*fresh)) : nullptr, name + ".", stored,
                   f);
      return;
    }
    std::optional<TStoredValue> v = Stored(p, value);
    f(name, p, v ? &*v : nullptr, stored);
  }

  std::optional<TStoredValue> Stored(const TPropInfo& p, const TValue& value) const {
    using K = TStoredValue::TKind;
    TStoredValue v;
    switch (p.Type->Kind) {
      case TTypeKind::Integer:
      case TTypeKind::Enumeration:
      case TTypeKind::Set:
        v.Kind = p.Type->Kind == TTypeKind::Set           ? K::Set
                 : p.Type->Kind == TTypeKind::Enumeration ? K::Ident
                                                          : K::Integer;
        v.Text = OrdinalToText(*p.Type, std::get<std::int64_t>(value));
        break;
      case TTypeKind::WString:
        v.Kind = K::String;
        v.String = std::get<std::u16string>(value);
        break;
      case TTypeKind::LString:
        v.Kind = K::String;
        v.String = platform::AnsiToWide(std::get<std::string>(value));
        break;
      case TTypeKind::StringList:
        v.Kind = K::List;
        for (const std::string& line : std::get<std::vector<std::string>>(value)) {
          TStoredValue item;
          item.Kind = K::String;
          item.String = platform::AnsiToWide(line);
          v.List.push_back(std::move(item));
        }
        break;
      case TTypeKind::Method: {
        const TNotifyEvent& event = std::get<TNotifyEvent>(value);
        const auto* bound = event.target<TBoundMethod>();
        if (event && (!bound || bound->Self != &root_)) return std::nullopt;
        // Unbound, it is stored only where construction binds it: cleared.
        v.Kind = K::Ident;
        v.Text = event ? bound->Method->Name : "nil";
        break;
      }
      case TTypeKind::Class:
        return std::nullopt;
    }
    return v;
  }

  const TComponent& root_;
};

}  // namespace

TStoredObject WriteComponentTree(const TComponent& root) {
  return TWriter(root).Object(root);
}

std::string WriteComponent(const TComponent& root) {
  return DescriptionToText(WriteComponentTree(root));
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
