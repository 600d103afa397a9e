/*
 * Looks up classes and their members by name, decides which property values a description must
 * store, and converts number text. Member lookups walk from a class towards its ancestors, so a
 * derived entry hides an inherited one of the same name, while listings put ancestors first. Names
 * compare without regard to ASCII case. A class can be found by name only after RegisterClass has
 * entered it in the registry, which holds pointers and does not own the classes.
 */
#include <aafpack/TypInfo.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include <aafpack/SysUtils.h>
#include "platform/Platform.h"

namespace aafpack {

const TClass& TObject::StaticClass() {
  static const TClass cls("TObject", nullptr);
  return cls;
}

std::string_view TObject::ClassName() const {
  return ClassType().ClassName();
}

bool TObject::InheritsFrom(const TClass& cls) const {
  return ClassType().InheritsFrom(cls);
}

// The result is the name's position in Names, so reordering that list changes the values.
std::optional<std::int64_t> TTypeInfo::EnumValue(std::string_view name) const {
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], name)) return static_cast<std::int64_t>(i);
  return std::nullopt;
}

bool TClass::InheritsFrom(const TClass& other) const {
  for (const TClass* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

// `table` selects which vector of each class is searched, so properties, fields and methods share
// one hiding rule. The result points into that vector and is valid only while the vector is not
// reallocated.
template <class Info>
const Info* TClass::FindNamed(std::vector<Info> TClass::*table, std::string_view name) const {
  for (const TClass* c = this; c; c = c->parent_)
    for (const Info& info : c->*table)
      if (SameText(info.Name, name)) return &info;
  return nullptr;
}

const TPropInfo* TClass::FindProperty(std::string_view name) const {
  return FindNamed(&TClass::properties_, name);
}

std::vector<const TPropInfo*> TClass::PublishedProperties() const {
  std::vector<const TPropInfo*> list =
      parent_ ? parent_->PublishedProperties() : std::vector<const TPropInfo*>{};
  for (const auto& p : properties_) {
    if (!p.Published) continue;
    // A republished property leaves its inherited place and moves to the end: with A and B
    // inherited, republishing A gives B, A.
    std::erase_if(list, [&](const TPropInfo* q) { return SameText(q->Name, p.Name); });
    list.push_back(&p);
  }
  return list;
}

std::vector<const TPropInfo*> TClass::UnpublishedProperties() const {
  std::vector<const TPropInfo*> list;
  for (const TClass* c = this; c; c = c->parent_)
    for (auto it = c->properties_.rbegin(); it != c->properties_.rend(); ++it)
      if (!it->Published && FindProperty(it->Name) == &*it) list.insert(list.begin(), &*it);
  return list;
}

namespace {

// Whether two values of a property differ; events differ in being bound.
bool Differs(const TValue& a, const TValue& b) {
  if (const auto* event = std::get_if<TNotifyEvent>(&a))
    return static_cast<bool>(*event) != static_cast<bool>(std::get<TNotifyEvent>(b));
  return std::visit(
      [&b]<class V>(const V& value) {
        // Events were handled above; this branch only keeps `!=` from being compiled for
        // TNotifyEvent. Both values must hold the same alternative, or std::get throws.
        if constexpr (std::is_same_v<V, TNotifyEvent>)
          return false;
        else
          return value != std::get<V>(b);
      },
      a);
}

}  // namespace

bool IsStoredProp(const TObject& object, const TPropInfo& property, const TObject* fresh) {
  // The property's own rule is asked before Get, so its getter does not run when that rule
  // decides.
  if (property.Stored) return property.Stored(object);
  const TValue value = property.Get(object);
  if (!fresh) return IsStoredValue(object, property, value, nullptr);
  const TValue constructed = property.Get(*fresh);
  return IsStoredValue(object, property, value, &constructed);
}

bool IsStoredValue(const TObject& object, const TPropInfo& property, const TValue& value,
                   const TValue* constructed) {
  if (property.Stored) return property.Stored(object);
  // A value changed since construction is stored even if it looks empty: text constructed as
  // `Edit1` and then cleared must be written, or a reader would bring `Edit1` back. Objects are
  // excluded because each instance may hold its own, making the pointers differ without meaning.
  if (constructed && property.Type->Kind != TTypeKind::Class && Differs(value, *constructed))
    return true;
  switch (property.Type->Kind) {
    case TTypeKind::WString:
      return !std::get<std::u16string>(value).empty();
    case TTypeKind::LString:
      return !std::get<std::string>(value).empty();
    case TTypeKind::StringList:
      return !std::get<std::vector<std::string>>(value).empty();
    case TTypeKind::Method:
      return static_cast<bool>(std::get<TNotifyEvent>(value));
    case TTypeKind::Class:
      return std::get<TObject*>(value) != nullptr;
    default:
      // Without a declared default the value is always stored. With default 0 and a constructed
      // value of 5, an unchanged 5 is stored too.
      return !property.Default ||
             std::get<std::int64_t>(value) != std::get<std::int64_t>(*property.Default);
  }
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// The sign comes before the `$`: `-$10` gives -16, while `$-10`, `-` and empty text give nothing.
// A malformed character returns nothing, but a number out of range throws.
std::optional<std::int64_t> NumberFromText(std::string_view s) {
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  const bool hex = !s.empty() && s.front() == '$';
  if (hex) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : s) {
    const int value = hex          ? HexDigitValue(static_cast<unsigned char>(c))
                      : IsDigit(c) ? c - '0'
                                   : -1;
    if (value < 0) return std::nullopt;
    const auto d = static_cast<unsigned>(value);
    const unsigned base = hex ? 16 : 10;
    // Tested before multiplying, since unsigned arithmetic would wrap unnoticed.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / base)
      throw EConvertError("Number out of range");
    magnitude = magnitude * base + d;
  }
  // `negative` adds one to the limit, so 9223372036854775808 is accepted only with a minus sign.
  // Hexadecimal text obeys the same limit and is not read as two's complement.
  if (magnitude > std::uint64_t{std::numeric_limits<std::int64_t>::max()} + negative)
    throw EConvertError("Number out of range");
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// Unlike PublishedProperties, this keeps a field that a derived class declares again, so both
// entries appear; FindField returns the derived one.
std::vector<const TFieldInfo*> TClass::Fields() const {
  std::vector<const TFieldInfo*> list =
      parent_ ? parent_->Fields() : std::vector<const TFieldInfo*>{};
  for (const auto& f : fields_)
    list.push_back(&f);
  return list;
}

const TFieldInfo* TClass::FindField(std::string_view name) const {
  return FindNamed(&TClass::fields_, name);
}

const TMethodInfo* TClass::FindMethod(std::string_view name) const {
  return FindNamed(&TClass::methods_, name);
}

namespace {
// Folds case as SameText does, so names differing only in case are the same key.
struct LessText {
  bool operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return platform::AsciiLower(x) < platform::AsciiLower(y);
    });
  }
};
// The keys are views, so the name text must outlive its entry.
std::map<std::string_view, const TClass*, LessText>& Registry() {
  static std::map<std::string_view, const TClass*, LessText> registry;
  return registry;
}
}  // namespace

void RegisterClass(const TClass& cls) {
  // emplace leaves an existing entry alone: the first class registered under a name stays.
  Registry().emplace(cls.ClassName(), &cls);
}

const TClass* GetClass(std::string_view name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second;
}

const TClass& FindClass(std::string_view name) {
  if (auto* cls = GetClass(name)) return *cls;
  throw EClassNotFound("Class " + std::string(name) + " not found");
}

}  // namespace aafpack
