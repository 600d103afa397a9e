#include <aafpack/Classes.h>

#include <algorithm>

#include "platform/Platform.h"

namespace aafpack {

const TClass& TComponent::StaticClass() {
  using T = TComponent;
  static const TClass cls =
      TClassBuilder<T>("TComponent", TObject::StaticClass())
          // A component's name stands in its object's header, not among its values.
          .Property("Name", &T::Name, &T::SetName)
          .Stored([](const T&) { return false; })
          .Property("Tag", &T::Tag, &T::SetTag)
          .Default(0)
          // A non-visual component's place on the designer's surface: the
          // low and high 16 bits of DesignInfo, each a number 0 to 65535.
          .Property(
              "Left", [](const T& c) { return std::int32_t{std::uint16_t(c.design_info_)}; },
              [](T& c, std::int32_t v) {
                c.design_info_ = std::int32_t((std::uint32_t(c.design_info_) & 0xFFFF0000u) |
                                              (std::uint32_t(v) & 0xFFFFu));
              })
          .Default(0)
          .Unpublished()
          .Property(
              "Top",
              [](const T& c) {
                return std::int32_t{std::uint16_t(std::uint32_t(c.design_info_) >> 16)};
              },
              [](T& c, std::int32_t v) {
                c.design_info_ = std::int32_t((std::uint32_t(c.design_info_) & 0xFFFFu) |
                                              (std::uint32_t(v) << 16));
              })
          .Default(0)
          .Unpublished();
  return cls;
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(*this);
}

TComponent::~TComponent() {
  state_.Include(csDestroying);
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(*this);
}

namespace {

// A name as SameText compares it.
std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    c = platform::AsciiLower(c);
  return key;
}

}  // namespace

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty() || !names_) return nullptr;
  const auto found = names_->find(NameKey(name));
  return found == names_->end() ? nullptr : found->second;
}

void TComponent::NameTaken(TComponent& component, const std::string& name) {
  if (name.empty()) return;
  if (!names_) names_ = std::make_unique<std::unordered_map<std::string, TComponent*>>();
  names_->emplace(NameKey(name), &component);
}

void TComponent::NameGiven(const TComponent& component, const std::string& name) {
  if (name.empty() || !names_) return;
  if (const auto found = names_->find(NameKey(name));
      found != names_->end() && found->second == &component)
    names_->erase(found);
}

void TComponent::ValidateRename(const TComponent& component, const std::string& name) const {
  if (name.empty()) return;
  if (const TComponent* other = FindComponent(name); other && other != &component)
    throw EComponentError("A component named " + name + " already exists");
  if (const TFieldInfo* field = ClassType().FindField(name);
      field && !component.InheritsFrom(field->ClassType()))
    throw EComponentError("Field " + field->Name + " of " + std::string(ClassName()) + " holds a " +
                          std::string(field->ClassType().ClassName()) + ", not a " +
                          std::string(component.ClassName()));
}

std::string TComponent::GetNamePath() const {
  return name_.empty() ? std::string(ClassName()) : name_;
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  // The binary form keeps a name in at most 255 bytes.
  constexpr std::size_t kLongestName = 255;
  if (!name.empty() && (!IsValidIdent(name) || name.size() > kLongestName))
    throw EComponentError("\"" + name + "\" is not a valid component name");
  if (owner_) owner_->ValidateRename(*this, name);
  SetReference(false);
  if (owner_) owner_->NameGiven(*this, name_), owner_->NameTaken(*this, name);
  name_ = name;
  SetReference(true);
}

void TComponent::SetReference(bool enable) {
  if (!owner_ || name_.empty()) return;
  if (const TFieldInfo* field = owner_->ClassType().FindField(name_))
    field->Set(*owner_, enable ? this : nullptr);
}

void TComponent::SetDesigning(bool designing, bool children) {
  if (designing)
    state_.Include(csDesigning);
  else
    state_.Exclude(csDesigning);
  if (children)
    for (TComponent* c : components_)
      c->SetDesigning(designing);
}

void TComponent::InsertComponent(TComponent& component) {
  // A name taken here refuses it before it leaves its owner.
  ValidateRename(component, component.name_);
  if (component.owner_) component.owner_->RemoveComponent(component);
  components_.push_back(&component);
  NameTaken(component, component.name_);
  component.owner_ = this;
  component.SetReference(true);
  if (state_.Contains(csDesigning)) component.SetDesigning(true);
}

void TComponent::RemoveComponent(TComponent& component) {
  component.SetReference(false);
  NameGiven(component, component.name_);
  // From the end, where DestroyComponents and most removals take it.
  if (const auto at = std::find(components_.rbegin(), components_.rend(), &component);
      at != components_.rend())
    components_.erase(std::next(at).base());
  component.owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    RemoveComponent(*last);
    delete last;
  }
}

void TComponent::Loaded() {
  state_.Exclude(csLoading);
}

void TComponent::SetParentComponent(TComponent*) {}

const TClass& TStrings::StaticClass() {
  static const TClass cls = TClassBuilder<TStrings>("TStrings", TObject::StaticClass())
                                .Property("Strings", &TStrings::Strings, &TStrings::SetStrings)
                                .Unpublished();
  return cls;
}

void TStrings::SetStrings(std::vector<std::string> items) {
  items_ = std::move(items);
  Changed();
}

void TStrings::Add(std::string line) {
  items_.push_back(std::move(line));
  Changed();
}

void TStrings::Clear() {
  items_.clear();
  Changed();
}

std::string TStrings::Text() const {
  std::string text;
  for (const auto& line : items_)
    text.append(line).append("\r\n");
  return text;
}

void TStrings::SetText(std::string_view text) {
  items_.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    items_.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) items_.emplace_back(text.substr(start));
  Changed();
}

}  // namespace aafpack
