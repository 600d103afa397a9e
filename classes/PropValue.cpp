#include "classes/PropValue.h"

#include <utility>

#include "platform/Platform.h"

namespace aafpack {
namespace {

using K = TStoredValue::TKind;

std::string PropertyMessage(EPropertyError::TReason reason, const std::string& name,
                            const std::string& of) {
  switch (reason) {
    case EPropertyError::TReason::NotFound:
      return "Property " + name + " does not exist in " + of;
    case EPropertyError::TReason::NoProperties:
      return "Property " + name + " has no properties";
    case EPropertyError::TReason::Nil:
      return "Property " + name + " is nil";
  }
  return {};
}

// "Unknown value X", with the names that `valid` holds where they are few.
[[noreturn]] void Unknown(std::string_view name, std::span<const std::string_view> valid,
                          TTextPos pos) {
  std::string message = "Unknown value " + ShownName(name);
  if (!valid.empty() && valid.size() <= 64) {
    message += " (one of ";
    for (std::size_t i = 0; i < valid.size(); ++i)
      message.append(i ? ", " : "").append(valid[i]);
    message += ')';
  }
  throw EPropValueError(EPropValueError::TReason::BadValue, message, pos);
}

std::int64_t EnumValue(const TTypeInfo& type, const std::string& name, TTextPos pos) {
  if (auto n = type.EnumValue(name)) return *n;
  Unknown(name, type.Names, pos);
}

// Relies on StoredKindFits having accepted `v` for this type: the results of Get are dereferenced
// unchecked, and the default branch can take the type for a set because kinds without a stored
// form were rejected before.
std::int64_t Ordinal(const TTypeInfo& type, const TStoredValue& v) {
  switch (type.Kind) {
    case TTypeKind::Integer: {
      std::int64_t n = 0;
      if (const auto* number = v.Get<std::int64_t>())
        n = *number;
      else if (const auto& name = v.Get<TStoredIdent>()->Name;
               !type.IdentToInt || !type.IdentToInt(name, n))
        Unknown(name, type.Idents, v.Pos);
      // Identifiers pass through this test as well as numbers. With a range of 0 to 255, 256 is
      // refused whichever way it was written.
      if (n < type.MinValue || n > type.MaxValue)
        throw EPropValueError(EPropValueError::TReason::BadValue,
                              "Value " + std::to_string(n) + " out of range", v.Pos);
      return n;
    }
    case TTypeKind::Enumeration:
      return EnumValue(type, v.Get<TStoredIdent>()->Name, v.Pos);
    default: {  // a set
      std::uint64_t bits = 0;
      // Each member sets the bit of its ordinal: ordinals 0 and 2 give 1 | 4 = 5. A repeated
      // member changes nothing, and an empty set gives 0.
      for (const std::string& member : v.Get<TStoredSet>()->Members)
        bits |= std::uint64_t{1} << EnumValue(*type.ElementType, member, v.Pos);
      return static_cast<std::int64_t>(bits);
    }
  }
}

}  // namespace

// The base is initialised before the members, so the message is built while both strings are still
// whole; only then are they moved.
EPropertyError::EPropertyError(TReason reason, std::string name, std::string ofClass)
    : Exception(PropertyMessage(reason, name, ofClass)),
      Reason(reason),
      Name(std::move(name)),
      OfClass(std::move(ofClass)) {}

// Takes one part of the path per pass. For "Font.Name" the first pass looks up "Font" and steps
// into the object it holds, leaving "Name", which has no dot and ends the walk.
TPropertyRef FindPropertyPath(TObject& object, std::string_view path) {
  using R = EPropertyError::TReason;
  TObject* target = &object;
  for (;;) {
    const std::size_t dot = path.find('.');
    const std::string_view name = path.substr(0, dot);
    const TPropInfo* info = target->ClassType().FindProperty(name);
    if (!info) throw EPropertyError(R::NotFound, ShownName(name), std::string(target->ClassName()));
    // The last part is returned whatever its kind, and its value is not read, so a path may end at
    // a property that holds an object, even a nil one.
    if (dot == std::string_view::npos) return {target, info};
    if (info->Type->Kind != TTypeKind::Class)
      throw EPropertyError(R::NoProperties, ShownName(name), std::string(target->ClassName()));
    TObject* inner = std::get<TObject*>(info->Get(*target));
    // `target` still is the object holding the property here, so the error names that object's
    // class.
    if (!inner) throw EPropertyError(R::Nil, ShownName(name), std::string(target->ClassName()));
    target = inner;
    path.remove_prefix(dot + 1);
  }
}

bool StoredKindFits(TTypeKind property, TStoredValue::TKind stored) {
  // Each property kind with the stored kinds it takes; the first is the one
  // its values are written as, but for an integer that has an identifier.
  static constexpr struct {
    TTypeKind Property;
    K Stored[2];
    // Needed because an unfilled place in Stored is zero, which equals K::Integer; without the
    // count an enumeration would accept a number.
    int Count;
  } kFits[] = {
      {TTypeKind::Integer, {K::Integer, K::Ident}, 2},
      {TTypeKind::Enumeration, {K::Ident}, 1},
      {TTypeKind::Set, {K::Set}, 1},
      {TTypeKind::WString, {K::String}, 1},
      {TTypeKind::LString, {K::String}, 1},
      {TTypeKind::StringList, {K::List}, 1},
      {TTypeKind::Method, {K::Ident}, 1},
  };
  for (const auto& fit : kFits)
    if (fit.Property == property)
      for (int i = 0; i < fit.Count; ++i)
        if (fit.Stored[i] == stored) return true;
  return false;
}

TValue StoredToValue(const TPropInfo& info, const TStoredValue& v, TComponent* root) {
  const TTypeInfo& type = *info.Type;
  if (!StoredKindFits(type.Kind, v.Kind()))
    throw EPropValueError(EPropValueError::TReason::WrongKind, "Invalid value", v.Pos);
  switch (type.Kind) {
    case TTypeKind::WString:
      return *v.Get<std::u16string>();
    case TTypeKind::LString:
      return platform::WideToAnsi(*v.Get<std::u16string>());
    case TTypeKind::StringList: {
      std::vector<std::string> lines;
      for (const TStoredValue& item : v.Get<TStoredList>()->Items) {
        const auto* text = item.Get<std::u16string>();
        // A list's items may be of any stored kind, so each is tested here; the error points at
        // the item, not at the list.
        if (!text)
          throw EPropValueError(EPropValueError::TReason::WrongItem, "Invalid item", item.Pos);
        lines.push_back(platform::WideToAnsi(*text));
      }
      return lines;
    }
    case TTypeKind::Method: {
      const std::string& name = v.Get<TStoredIdent>()->Name;
      // Tested before the lookup, so `nil` works without a root.
      if (SameText(name, "nil")) return TNotifyEvent();
      const TMethodInfo* method = root ? root->ClassType().FindMethod(name) : nullptr;
      if (!method)
        throw EPropValueError(EPropValueError::TReason::NoMethod,
                              "Method " + ShownName(name) + " not found" +
                                  (root ? " in " + std::string(root->ClassName()) : ""),
                              v.Pos);
      // The handler is bound to the root, not to the object whose property is being set.
      return TNotifyEvent(TBoundMethod{root, method});
    }
    default:
      return Ordinal(type, v);
  }
}

// Moves the text only where the property takes UTF-16 as it stands. Everything else, including a
// string given to a property of another kind, goes unchanged to the copying overload, which
// converts or raises.
TValue StoredToValue(const TPropInfo& info, TStoredValue&& v, TComponent* root) {
  if (auto* text = std::get_if<std::u16string>(&v.Payload);
      text && info.Type->Kind == TTypeKind::WString)
    return std::move(*text);
  return StoredToValue(info, std::as_const(v), root);
}

std::optional<TStoredValue> ValueToStored(const TPropInfo& info, TValue value,
                                          const TComponent* root) {
  const TTypeInfo& type = *info.Type;
  TStoredValue v;
  switch (type.Kind) {
    case TTypeKind::Integer: {
      const std::int64_t n = std::get<std::int64_t>(value);
      if (std::string_view ident; type.IntToIdent && type.IntToIdent(n, ident))
        v.Payload = TStoredIdent{std::string(ident)};
      else
        v.Payload = n;
      break;
    }
    case TTypeKind::Enumeration: {
      const std::int64_t n = std::get<std::int64_t>(value);
      if (n >= 0 && std::uint64_t(n) < type.Names.size())
        v.Payload = TStoredIdent{std::string(type.Names[std::size_t(n)])};
      else
        v.Payload = n;
      break;
    }
    case TTypeKind::Set: {
      TStoredSet set;
      const auto bits = static_cast<std::uint64_t>(std::get<std::int64_t>(value));
      for (std::size_t i = 0; i < type.ElementType->Names.size(); ++i)
        if ((bits >> i) & 1) set.Members.emplace_back(type.ElementType->Names[i]);
      v.Payload = std::move(set);
      break;
    }
    case TTypeKind::WString:
      v.Payload = std::move(std::get<std::u16string>(value));
      break;
    case TTypeKind::LString:
      v.Payload = platform::AnsiToWide(std::get<std::string>(value));
      break;
    case TTypeKind::StringList: {
      TStoredList list;
      for (const std::string& line : std::get<std::vector<std::string>>(value))
        list.Items.push_back({platform::AnsiToWide(line), {}});
      v.Payload = std::move(list);
      break;
    }
    case TTypeKind::Method: {
      const TNotifyEvent& event = std::get<TNotifyEvent>(value);
      const auto* bound = event.target<TBoundMethod>();
      if (event && (!bound || bound->Self != root)) return std::nullopt;
      v.Payload = TStoredIdent{event ? bound->Method->Name : "nil"};
      break;
    }
    case TTypeKind::Class:
      return std::nullopt;
  }
  return v;
}

// Conversion finishes before the write is called, so a value that does not fit leaves the property
// as it was. `info.Set` must be present, since it is called untested.
void SetPropValue(TObject& instance, const TPropInfo& info, const TStoredValue& stored,
                  TComponent* root) {
  info.Set(instance, StoredToValue(info, stored, root));
}

std::optional<TStoredValue> GetPropValue(const TObject& instance, const TPropInfo& info,
                                         const TComponent* root) {
  return ValueToStored(info, info.Get(instance), root);
}

}  // namespace aafpack
