#include "classes/Reader.h"

#include <memory>

#include "classes/PropValue.h"

namespace aafpack {

// Applies what the parser tells to live objects as it comes: each object's
// values once it is made, so that no more of the description is held than
// the property being applied.
class TReader : public TDescriptionSink {
 public:
  explicit TReader(TComponent& root) : root_(root) {}

  void BeginObject(std::string_view name, std::string_view className, TTextPos pos) override {
    if (open_.empty()) {
      BeginRoot(name, className, pos);
      return;
    }
    // A child's values are all applied before its own children begin: it is
    // then read.
    KeepPending();
    const TClass& cls = ComponentClass(name, className, pos);
    Guarded(pos, [&] { pending_.reset(cls.Create(&root_)); });
    pending_->state_.Include(csLoading).Include(csReading);
    // A component that the root declares no field for is read all the same;
    // SetName binds the field where there is one.
    Guarded(pos, [&] {
      pending_->SetName(std::string(name));
      pending_->SetParentComponent(open_.back());
    });
    open_.push_back(pending_.get());
  }

  void Property(TStoredProperty& prop) override { Apply(*open_.back(), prop); }

  void EndObject(TTextPos pos) override {
    KeepPending();
    open_.pop_back();
    if (open_.empty()) end_ = pos;
  }

  // Once the whole description has been applied.
  void Finish() {
    if (!root_.ComponentState().Contains(csDesigning))
      for (const TFieldInfo* field : root_.ClassType().Fields())
        if (!field->Get(root_))
          RaiseReadErrorOf(end_, "The description has no object for the field ", field->Name);
    for (TComponent* c : loaded_)
      c->state_.Exclude(csReading);
    for (TComponent* c : loaded_)
      c->Loaded();
  }

 private:
  void BeginRoot(std::string_view name, std::string_view className, TTextPos pos) {
    if (!SameText(className, root_.ClassName()))
      RaiseReadErrorOf(pos, "The description is of a ", ShownName(className), ", not of a ",
                       root_.ClassName());
    root_.state_.Include(csLoading).Include(csReading);
    Guarded(pos, [&] { root_.SetName(std::string(name)); });
    loaded_.push_back(&root_);
    open_.push_back(&root_);
  }

  // The child whose values have all been applied joins the loaded ones; a
  // child whose value failed is destroyed with `pending_`.
  void KeepPending() {
    if (pending_) loaded_.push_back(pending_.release());
  }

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

  const TClass& ComponentClass(std::string_view name, std::string_view className, TTextPos pos) {
    for (const TFieldInfo* field : root_.ClassType().Fields())
      if (SameText(field->ClassType().ClassName(), className)) return field->ClassType();
    const TClass* cls = GetClass(className);
    const std::string of = name.empty() ? std::string() : " of " + ShownName(name);
    if (!cls) RaiseReadErrorOf(pos, "Class ", ShownName(className), of, " not found");
    if (!cls->IsCreatable() || !cls->InheritsFrom(TComponent::StaticClass()))
      RaiseReadErrorOf(pos, "Class ", ShownName(className), of, " cannot be created");
    return *cls;
  }

  void Apply(TComponent& instance, TStoredProperty& prop) {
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
      ref.Info->Set(*ref.Instance, std::move(value));
    } catch (const std::exception& e) {
      throw EReadError(
          "Error reading " + instance.GetNamePath() + "." + prop.Name + ": " + e.what(),
          prop.Pos.Line, prop.Pos.Column);
    }
  }

  TValue Convert(const TPropInfo& info, TStoredProperty& prop) {
    using R = EPropValueError::TReason;
    try {
      return StoredToValue(info, std::move(prop.Value), &root_);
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
  std::vector<TComponent*> open_;  // from the root to the object being read
  std::unique_ptr<TComponent> pending_;
  TTextPos end_;  // of the root's `end`
};

namespace {

// Checks the form of the text, holding nothing of it.
class TSyntaxSink : public TDescriptionSink {
  void BeginObject(std::string_view, std::string_view, TTextPos) override {}
  void Property(TStoredProperty&) override {}
  void EndObject(TTextPos) override {}
};

}  // namespace

void ReadComponent(TComponent& root, std::string_view description) {
  // A fault in the text's form is found before any value is applied, as a
  // designer converts the whole text before it reads.
  TSyntaxSink syntax;
  ParseDescription(description, syntax);
  TReader reader(root);
  ParseDescription(description, reader);
  reader.Finish();
}

void ReadComponent(TComponent& root, TStoredObject description) {
  TReader reader(root);
  ReplayDescription(description, reader);
  reader.Finish();
}

}  // namespace aafpack
