#include "classes/TypInfo.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "classes/SysUtils.h"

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
        if constexpr (std::is_same_v<V, TNotifyEvent>)
          return false;
        else
          return value != std::get<V>(b);
      },
      a);
}

}  // namespace

bool IsStoredProp(const TObject& object, const TPropInfo& property, const TObject* fresh) {
  if (property.Stored) return property.Stored(object);
  const TValue value = property.Get(object);
  if (fresh && property.Type->Kind != TTypeKind::Class && Differs(value, property.Get(*fresh)))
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
      return !property.Default ||
             std::get<std::int64_t>(value) != std::get<std::int64_t>(*property.Default);
  }
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || IsDigit(c);
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

[[noreturn]] void Unknown(std::string_view name) {
  throw EConvertError("Unknown value " + std::string(name.substr(0, 64)) +
                      (name.size() > 64 ? "..." : ""));
}

bool IsIdent(std::string_view s) {
  return !s.empty() && !IsDigit(s.front()) && std::all_of(s.begin(), s.end(), IsIdentChar);
}

}  // namespace

std::optional<std::int64_t> NumberFromText(std::string_view s) {
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  const bool hex = !s.empty() && s.front() == '$';
  if (hex) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : s) {
    unsigned d;
    if (IsDigit(c))
      d = unsigned(c - '0');
    else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
      d = unsigned((c | 0x20) - 'a' + 10);
    else
      return std::nullopt;
    const unsigned base = hex ? 16 : 10;
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / base)
      throw EConvertError("Number out of range");
    magnitude = magnitude * base + d;
  }
  if (magnitude > std::uint64_t{std::numeric_limits<std::int64_t>::max()} + negative)
    throw EConvertError("Number out of range");
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::string OrdinalToText(const TTypeInfo& type, std::int64_t value) {
  switch (type.Kind) {
    case TTypeKind::Enumeration:
      if (value >= 0 && std::uint64_t(value) < type.Names.size())
        return std::string(type.Names[std::size_t(value)]);
      break;
    case TTypeKind::Set: {
      std::string text = "[";
      for (std::size_t i = 0; i < type.ElementType->Names.size(); ++i)
        if ((std::uint64_t(value) >> i) & 1) {
          if (text.size() > 1) text += ", ";
          text += type.ElementType->Names[i];
        }
      return text + "]";
    }
    default:
      if (std::string_view ident; type.IntToIdent && type.IntToIdent(value, ident))
        return std::string(ident);
  }
  return std::to_string(value);
}

std::int64_t TextToOrdinal(const TTypeInfo& type, std::string_view text) {
  text = Trimmed(text);
  switch (type.Kind) {
    case TTypeKind::Integer: {
      std::int64_t n = 0;
      if (auto number = NumberFromText(text))
        n = *number;
      else if (!IsIdent(text))
        throw EConvertError("Invalid value");
      else if (!type.IdentToInt || !type.IdentToInt(text, n))
        Unknown(text);
      if (n < type.MinValue || n > type.MaxValue)
        throw EConvertError("Value " + std::to_string(n) + " out of range");
      return n;
    }
    case TTypeKind::Enumeration:
      if (!IsIdent(text)) throw EConvertError("Invalid value");
      if (auto n = type.EnumValue(text)) return *n;
      Unknown(text);
    case TTypeKind::Set: {
      if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        throw EConvertError("Invalid value");
      text = Trimmed(text.substr(1, text.size() - 2));
      std::uint64_t bits = 0;
      while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view name = Trimmed(text.substr(0, comma));
        if (!IsIdent(name)) throw EConvertError("Invalid value");
        auto n = type.ElementType->EnumValue(name);
        if (!n) Unknown(name);
        bits |= std::uint64_t{1} << *n;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (Trimmed(text).empty()) throw EConvertError("Invalid value");
      }
      return static_cast<std::int64_t>(bits);
    }
    default:
      throw EConvertError("Invalid value");
  }
}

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
struct LessText {
  bool operator()(std::string_view a, std::string_view b) const {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
  }
};
std::map<std::string_view, const TClass*, LessText>& Registry() {
  static std::map<std::string_view, const TClass*, LessText> registry;
  return registry;
}
}  // namespace

void RegisterClass(const TClass& cls) {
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
