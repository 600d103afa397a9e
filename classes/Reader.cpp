#include "classes/Reader.h"

#include <memory>

#include "classes/PropValue.h"

namespace aafpack {
class TReader {
 public:
  explicit TReader(TComponent& root) : root_(root) {}

  void Read(const TStoredObject& desc) {
    if (!SameText(desc.ClassName, root_.ClassName()))
      RaiseReadErrorOf(desc.Pos, "The description is of a ", ShownName(desc.ClassName),
                       ", not of a ", root_.ClassName());
    root_.state_.Include(csLoading).Include(csReading);
    Guarded(desc.Pos, [&] { root_.SetName(desc.Name); });
    loaded_.push_back(&root_);
    ApplyProperties(root_, desc);
    for (const auto& child : desc.Children)
      ReadChild(child, root_);
    if (!root_.ComponentState().Contains(csDesigning))
      for (const TFieldInfo* field : root_.ClassType().Fields())
        if (!field->Get(root_))
          RaiseReadErrorOf(desc.EndPos, "The description has no object for the field ",
                           field->Name);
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
      RaiseReadErrorOf(pos, e.what());
    }
  }

  const TClass& ComponentClass(const TStoredObject& desc) {
    for (const TFieldInfo* field : root_.ClassType().Fields())
      if (SameText(field->ClassType().ClassName(), desc.ClassName)) return field->ClassType();
    const TClass* cls = GetClass(desc.ClassName);
    const std::string of = desc.Name.empty() ? std::string() : " of " + ShownName(desc.Name);
    if (!cls) RaiseReadErrorOf(desc.Pos, "Class ", ShownName(desc.ClassName), of, " not found");
    if (!cls->IsCreatable() || !cls->InheritsFrom(TComponent::StaticClass()))
      RaiseReadErrorOf(desc.Pos, "Class ", ShownName(desc.ClassName), of, " cannot be created");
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
      TPropertyRef ref{};
      try {
        ref = FindPropertyPath(instance, prop.Name);
      } catch (const EPropertyError& e) {
        RaiseReadErrorOf(prop.Pos, e.what());
      }
      if (!ref.Info->Set)
        RaiseReadErrorOf(prop.Pos, "Property ", ShownName(prop.Name), " cannot be written");
      TValue value = Convert(*ref.Info, prop);
      try {
        ref.Info->Set(*ref.Instance, value);
      } catch (const std::exception& e) {
        throw EReadError(
            "Error reading " + instance.GetNamePath() + "." + prop.Name + ": " + e.what(),
            prop.Pos.Line, prop.Pos.Column);
      }
    }
  }

  TValue Convert(const TPropInfo& info, const TStoredProperty& prop) {
    using R = EPropValueError::TReason;
    try {
      return StoredToValue(info, prop.Value, &root_);
    } catch (const EPropValueError& e) {
      switch (e.Reason) {
        case R::WrongKind:
          RaiseReadErrorOf(e.Pos, "Invalid value for property ", ShownName(prop.Name), " of type ",
                           info.Type->Name);
        case R::WrongItem:
          RaiseReadErrorOf(e.Pos, "Invalid item in the list of property ", ShownName(prop.Name));
        case R::BadValue:
          RaiseReadErrorOf(e.Pos, e.what(), " for property ", ShownName(prop.Name));
        case R::NoMethod:
          break;
      }
      RaiseReadErrorOf(e.Pos, e.what());
    }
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
