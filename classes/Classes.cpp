#include <aafpack/Classes.h>

#include <algorithm>

#include "platform/Platform.h"

namespace aafpack {

const TClass& TComponent::StaticClass() {
  using T = TComponent;
  // Built on the first call and shared from then on. Modifiers such as Stored, Default and
  // Unpublished follow the Property they apply to, so their order in the chain matters.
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
                // Replaces the low half and keeps Top. With Left 10 and Top 20 the field holds 20
                // * 65536 + 10 = 1310730. A value outside 0 to 65535 is cut to its low 16 bits: -1
                // reads back as 65535.
                c.design_info_ = std::int32_t((std::uint32_t(c.design_info_) & 0xFFFF0000u) |
                                              (std::uint32_t(v) & 0xFFFFu));
              })
          .Default(0)
          .Unpublished()
          .Property(
              "Top",
              [](const T& c) {
                // The shift is done unsigned, so a Top of 32768 or more does not come back
                // negative.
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
  // Set first, so that the state already shows the destruction while the owned components are
  // being deleted.
  state_.Include(csDestroying);
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(*this);
}

// The components an owner owns, by name as SameText compares: a table of
// pointers with linear probing, each found again by its own name, at most
// half full. A slot is 8 bytes where a node of a map of names took 56, which
// is most of what a million components of a description cost beyond their
// own.
class TNameIndex {
 public:
  TComponent* Find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = Home(name); slots_[i]; i = Next(i))
      if (SameText(slots_[i]->Name(), name)) return slots_[i];
    return nullptr;
  }

  // `component`, whose name is (or is about to be) `name`.
  void Insert(std::string_view name, TComponent& component) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    std::size_t i = Home(name);
    while (slots_[i])
      i = Next(i);
    slots_[i] = &component;
    ++count_;
  }

  // `component`, found by `name`; the entries after it move back into the
  // gap where their probe passes it.
  void Erase(std::string_view name, const TComponent& component) {
    if (slots_.empty()) return;
    std::size_t i = Home(name);
    while (slots_[i] && slots_[i] != &component)
      i = Next(i);
    if (!slots_[i]) return;
    slots_[i] = nullptr;
    --count_;
    for (std::size_t j = Next(i); slots_[j]; j = Next(j)) {
      const std::size_t home = Home(slots_[j]->Name());
      const bool passes = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (passes) slots_[i] = slots_[j], slots_[j] = nullptr, i = j;
    }
  }

 private:
  std::size_t Home(std::string_view name) const {
    std::uint64_t h = 14695981039346656037u;  // FNV-1a of the lower-cased name
    for (const char c : name)
      h = (h ^ static_cast<unsigned char>(platform::AsciiLower(c))) * 1099511628211u;
    return static_cast<std::size_t>(h ^ (h >> 29)) & (slots_.size() - 1);
  }
  std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
  void Grow() {
    std::vector<TComponent*> old(std::max<std::size_t>(8, slots_.size() * 2));
    old.swap(slots_);
    for (TComponent* c : old)
      if (c) {
        std::size_t i = Home(c->Name());
        while (slots_[i])
          i = Next(i);
        slots_[i] = c;
      }
  }

  std::vector<TComponent*> slots_;
  std::size_t count_ = 0;
};

// What a component owns: the components in the order inserted, and by
// name, so that a lookup or an insertion does not scan them all.
struct TOwned {
  std::vector<TComponent*> List;
  TNameIndex Names;
};

std::span<TComponent* const> TComponent::Components() const noexcept {
  if (!owned_) return {};
  return owned_->List;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty() || !owned_) return nullptr;
  return owned_->Names.Find(name);
}

void TComponent::NameTaken(TComponent& component, const std::string& name) {
  if (!name.empty() && owned_) owned_->Names.Insert(name, component);
}

void TComponent::NameGiven(const TComponent& component, const std::string& name) {
  if (!name.empty() && owned_) owned_->Names.Erase(name, component);
}

// Refuses a name that another component here has, or that names a field of this class which cannot
// hold the component's class. The component itself may be found under the name, which lets "edit1"
// become "Edit1".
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
  // Done while name_ is still the old name, because SetReference looks the field up by it; the
  // call after the assignment sets the field of the new name.
  SetReference(false);
  // The old name goes first: where the two differ only in case they share one key, and the reverse
  // order would erase the entry just kept.
  if (owner_) owner_->NameGiven(*this, name_), owner_->NameTaken(*this, name);
  name_ = name;
  SetReference(true);
}

// Points the owner's field named like this component at it, or clears that field. Without an
// owner, a name or such a field it does nothing.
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
    for (TComponent* c : Components())
      c->SetDesigning(designing);
}

void TComponent::InsertComponent(TComponent& component) {
  // A name taken here refuses it before it leaves its owner.
  ValidateRename(component, component.name_);
  if (component.owner_) component.owner_->RemoveComponent(component);
  if (!owned_) owned_ = std::make_unique<TOwned>();
  owned_->List.push_back(&component);
  NameTaken(component, component.name_);
  component.owner_ = this;
  component.SetReference(true);
  if (state_.Contains(csDesigning)) component.SetDesigning(true);
}

void TComponent::RemoveComponent(TComponent& component) {
  component.SetReference(false);
  NameGiven(component, component.name_);
  // From the end, where DestroyComponents and most removals take it.
  if (owned_) {
    std::vector<TComponent*>& list = owned_->List;
    if (const auto at = std::find(list.rbegin(), list.rend(), &component); at != list.rend())
      list.erase(std::next(at).base());
  }
  component.owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (owned_ && !owned_->List.empty()) {
    TComponent* last = owned_->List.back();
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

// Ends every line with CR LF, the last one included; an empty list gives an empty text.
std::string TStrings::Text() const {
  std::string text;
  for (const auto& line : items_)
    text.append(line).append("\r\n");
  return text;
}

// Splits at CR LF, a lone CR or a lone LF. "a\n\nb" gives "a", "" and "b"; "a\n" gives only "a",
// since a final line end starts no further line, so what Text returns reads back as the same
// lines.
void TStrings::SetText(std::string_view text) {
  items_.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    items_.emplace_back(text.substr(start, i - start));
    // Takes CR LF as one line end; otherwise the LF would add an empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) items_.emplace_back(text.substr(start));
  Changed();
}

}  // namespace aafpack
