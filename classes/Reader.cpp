#include "classes/Reader.h"

#include <memory>

#include "platform/Platform.h"

namespace aafpack {
namespace {

template <class... T>
[[noreturn]] void Fail(TTextPos pos, const T&... parts) {
  RaiseReadErrorOf(pos, parts...);
}

std::string Shown(std::string_view name) {
  return ShownName(name);
}

}  // namespace

class TReader {
 public:
  explicit TReader(TComponent& root) : root_(root) {}

  void Read(const TStoredObject& desc) {
    if (!SameText(desc.ClassName, root_.ClassName()))
      Fail(desc.Pos, "The description is of a ", Shown(desc.ClassName), ", not of a ",
           root_.ClassName());
    root_.state_.Include(csLoading).Include(csReading);
    Guarded(desc.Pos, [&] { root_.SetName(desc.Name); });
    loaded_.push_back(&root_);
    ApplyProperties(root_, desc);
    for (const auto& child : desc.Children)
      ReadChild(child, root_);
    if (!root_.ComponentState().Contains(csDesigning))
      for (const TFieldInfo* field : root_.ClassType().Fields())
        if (!field->Get(root_))
          Fail(desc.EndPos, "The description has no object for the field ", field->Name);
    for (TComponent* c : loaded_)
      c->state_.Exclude(csReading);
    for (TComponent* c : loaded_)
      c->Loaded();
  }

 private:
  // Runs `f`, turning what it raises into an EReadError at `pos`.
  template <class F>
  void Guarded(TTextPos pos, F&& f) {
    try {
      f();
    } catch (const EReadError&) {
      throw;
    } catch (const std::exception& e) {
      Fail(pos, e.what());
    }
  }

  const TClass& ComponentClass(const TStoredObject& desc) {
    for (const TFieldInfo* field : root_.ClassType().Fields())
      if (SameText(field->ClassType().ClassName(), desc.ClassName)) return field->ClassType();
    const TClass* cls = GetClass(desc.ClassName);
    const std::string of = desc.Name.empty() ? std::string() : " of " + Shown(desc.Name);
    if (!cls) Fail(desc.Pos, "Class ", Shown(desc.ClassName), of, " not found");
    if (!cls->IsCreatable() || !cls->InheritsFrom(TComponent::StaticClass()))
      Fail(desc.Pos, "Class ", Shown(desc.ClassName), of, " cannot be created");
    return *cls;
  }

  void ReadChild(const TStoredObject& desc, TComponent& parent) {
    // A component that the root declares no field for is read all the same;
    // SetName binds the field where there is one.
    const TClass& cls = ComponentClass(desc);
    std::unique_ptr<TComponent> child;
    Guarded(desc.Pos, [&] { child.reset(cls.Create(&root_)); });
    child->state_.Include(csLoading).Include(csReading);
    Guarded(desc.Pos, [&] {
      child->SetName(desc.Name);
      child->SetParentComponent(&parent);
    });
    ApplyProperties(*child, desc);
    loaded_.push_back(child.get());
    TComponent& self = *child.release();
    for (const auto& grandchild : desc.Children)
      ReadChild(grandchild, self);
  }

  void ApplyProperties(TComponent& instance, const TStoredObject& desc) {
    for (const auto& prop : desc.Properties) {
      TObject* target = &instance;
      std::string_view path = prop.Name;
      for (std::size_t dot; (dot = path.find('.')) != std::string_view::npos;) {
        const TPropInfo& owner = FindProperty(*target, path.substr(0, dot), prop);
        if (owner.Type->Kind != TTypeKind::Class)
          Fail(prop.Pos, "Property ", Shown(path.substr(0, dot)), " has no properties");
        target = std::get<TObject*>(owner.Get(*target));
        if (!target) Fail(prop.Pos, "Property ", Shown(path.substr(0, dot)), " is nil");
        path.remove_prefix(dot + 1);
      }
      const TPropInfo& info = FindProperty(*target, path, prop);
      if (!info.Set) Fail(prop.Pos, "Property ", Shown(prop.Name), " cannot be written");
      TValue value = Convert(*info.Type, prop);
      try {
        info.Set(*target, value);
      } catch (const std::exception& e) {
        throw EReadError(
            "Error reading " + instance.GetNamePath() + "." + prop.Name + ": " + e.what(),
            prop.Pos.Line, prop.Pos.Column);
      }
    }
  }

  static const TPropInfo& FindProperty(const TObject& target, std::string_view name,
                                       const TStoredProperty& prop) {
    if (const TPropInfo* info = target.ClassType().FindProperty(name)) return *info;
    Fail(prop.Pos, "Property ", Shown(name), " does not exist in ", target.ClassName());
  }

  TValue Convert(const TTypeInfo& type, const TStoredProperty& prop) const {
    using K = TStoredValue::TKind;
    const TStoredValue& v = prop.Value;
    const auto invalid = [&]() -> TValue {
      Fail(v.Pos, "Invalid value for property ", Shown(prop.Name), " of type ", type.Name);
    };
    switch (type.Kind) {
      case TTypeKind::Integer:
      case TTypeKind::Enumeration:
      case TTypeKind::Set: {
        const bool fits = type.Kind == TTypeKind::Set ? v.Kind == K::Set
                          : type.Kind == TTypeKind::Enumeration
                              ? v.Kind == K::Ident
                              : v.Kind == K::Integer || v.Kind == K::Ident;
        if (!fits) return invalid();
        try {
          return TextToOrdinal(type, v.Text);
        } catch (const EConvertError& e) {
          Fail(v.Pos, e.what(), " for property ", Shown(prop.Name));
        }
      }
      case TTypeKind::WString:
        if (v.Kind != K::String) return invalid();
        return v.String;
      case TTypeKind::LString:
        if (v.Kind != K::String) return invalid();
        return platform::WideToAnsi(v.String);
      case TTypeKind::StringList: {
        if (v.Kind != K::List) return invalid();
        std::vector<std::string> lines;
        for (const auto& item : v.List) {
          if (item.Kind != K::String)
            Fail(item.Pos, "Invalid item in the list of property ", Shown(prop.Name));
          lines.push_back(platform::WideToAnsi(item.String));
        }
        return lines;
      }
      case TTypeKind::Method: {
        if (v.Kind != K::Ident) return invalid();
        if (SameText(v.Text, "nil")) return TNotifyEvent();
        const TMethodInfo* method = root_.ClassType().FindMethod(v.Text);
        if (!method) Fail(v.Pos, "Method ", Shown(v.Text), " not found in ", root_.ClassName());
        return TNotifyEvent(TBoundMethod{&root_, method});
      }
      case TTypeKind::Class:
        return invalid();
    }
    return invalid();
  }

  TComponent& root_;
  std::vector<TComponent*> loaded_;
};

void ReadComponent(TComponent& root, std::string_view description) {
  ReadComponent(root, ParseDescription(description));
}

void ReadComponent(TComponent& root, const TStoredObject& description) {
  TReader(root).Read(description);
}

}  // namespace aafpack
