#include "classes/Writer.h"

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
    Properties(c, "", obj.Properties);
    if (&c == &root_)
      for (const TComponent* child : c.Components())
        obj.Children.push_back(Object(*child));
    return obj;
  }

 private:
  void Properties(const TObject& o, const std::string& prefix, std::vector<TStoredProperty>& out) {
    // A component's name stands in its object's header.
    const bool component = dynamic_cast<const TComponent*>(&o) != nullptr;
    for (const TPropInfo* p : o.ClassType().PublishedProperties())
      if (!(component && p->Name == "Name") && IsStoredProp(o, *p)) Store(o, *p, prefix, out);
    for (const TPropInfo* p : o.ClassType().UnpublishedProperties())
      if (IsStoredProp(o, *p)) Store(o, *p, prefix, out);
  }

  void Store(const TObject& o, const TPropInfo& p, const std::string& prefix,
             std::vector<TStoredProperty>& out) {
    using K = TStoredValue::TKind;
    const TValue value = p.Get(o);
    TStoredProperty stored;
    stored.Name = prefix + p.Name;
    TStoredValue& v = stored.Value;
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
        const auto* bound = std::get<TNotifyEvent>(value).target<TBoundMethod>();
        if (!bound || bound->Self != &root_) return;
        v.Kind = K::Ident;
        v.Text = bound->Method->Name;
        break;
      }
      case TTypeKind::Class:
        if (const TObject* inner = std::get<TObject*>(value))
          Properties(*inner, stored.Name + ".", out);
        return;
    }
    out.push_back(std::move(stored));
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

}  // namespace aafpack
