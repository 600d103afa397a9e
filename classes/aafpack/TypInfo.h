// Run-time type information: the root class TObject, class descriptions with
// their tables of published properties, fields and methods, and the class
// registry that creates a registered class by its name.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace aafpack {

class TClass;
class TComponent;
struct TMethodInfo;

/// Root of the class model: every object knows its class description.
class TObject {
 public:
  virtual ~TObject() = default;
  /// The description of TObject itself.
  static const TClass& StaticClass();
  /// The description of the object's own (most derived) class.
  virtual const TClass& ClassType() const { return StaticClass(); }
  /// The name of the object's class, such as "TAAFProductIdent".
  std::string_view ClassName() const;
  /// True when the object's class is `cls` or derives from it.
  bool InheritsFrom(const TClass& cls) const;
};

/// Declares a class's identity in the class model, in its public part: its
/// description (StaticClass, defined beside its property table) and the
/// override that gives it for an object. One line for both, so that no class
/// keeps the one and forgets the other, which would give its objects the
/// base class's name and table.
#define AAFPACK_CLASS_IDENTITY()                        \
  static const ::aafpack::TClass& StaticClass();        \
  const ::aafpack::TClass& ClassType() const override { \
    return StaticClass();                               \
  }

/// An event handler: takes the sender, or null when called directly.
using TNotifyEvent = std::function<void(TObject* Sender)>;

/// A set of enumeration values (at most 64), like a Pascal `set of`.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items)
      Include(e);
  }
  static constexpr TSet FromBits(std::uint64_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr std::uint64_t Bits() const { return bits_; }
  constexpr bool Contains(E e) const { return (bits_ >> static_cast<unsigned>(e)) & 1; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E e) {
    bits_ |= std::uint64_t{1} << static_cast<unsigned>(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    bits_ &= ~(std::uint64_t{1} << static_cast<unsigned>(e));
    return *this;
  }
  friend constexpr bool operator==(TSet, TSet) = default;

 private:
  std::uint64_t bits_ = 0;
};

/// The kinds of property values.
enum class TTypeKind {
  Integer,      ///< a whole number within [MinValue, MaxValue]
  Enumeration,  ///< an ordinal with a name for each value (Boolean too)
  Set,          ///< a set of an enumeration's values
  WString,      ///< wide text
  LString,      ///< 8-bit text
  StringList,   ///< a list of 8-bit texts
  Method,       ///< an event handler, bound by a published method's name
  Class,        ///< an object the property owns; its own properties are reached by dotted names
};

/// Describes the type of a property value.
struct TTypeInfo {
  std::string_view Name;
  TTypeKind Kind;
  std::int64_t MinValue = 0;
  std::int64_t MaxValue = 0;
  /// Enumeration: the names of the values 0, 1, ...
  std::span<const std::string_view> Names{};
  /// Set: the type of its elements.
  const TTypeInfo* ElementType = nullptr;
  /// Integer: maps identifiers such as colour names to values.
  bool (*IdentToInt)(std::string_view ident, std::int64_t& value) = nullptr;
  /// Class: the class of the owned object.
  const TClass& (*ClassType)() = nullptr;
  /// Integer: the identifier of a value (the reverse of IdentToInt), if any.
  bool (*IntToIdent)(std::int64_t value, std::string_view& ident) = nullptr;
  /// Integer: the identifiers IdentToInt takes, for messages.
  std::span<const std::string_view> Idents{};

  /// The ordinal of the enumeration value `name` (ignoring case), if any.
  std::optional<std::int64_t> EnumValue(std::string_view name) const;
};

/// A property value: ordinals (integers, enumerations, sets as bit masks) as
/// int64, texts, lists, handlers, and owned objects.
using TValue = std::variant<std::int64_t, std::u16string, std::string, std::vector<std::string>,
                            TNotifyEvent, TObject*>;

/// One entry of a class's property table.
struct TPropInfo {
  std::string Name;
  const TTypeInfo* Type = nullptr;
  std::function<TValue(const TObject&)> Get;
  /// Empty for a property that cannot be written.
  std::function<void(TObject&, const TValue&)> Set;
  /// The declared default: a value equal to it is not stored.
  std::optional<TValue> Default;
  /// False for a property that stored descriptions hold but that is not
  /// published, such as a non-visual component's position in the designer.
  bool Published = true;
  /// When set, decides whether the value is stored, in place of the default.
  std::function<bool(const TObject&)> Stored;
};

/// Whether a description stores the value of `property` of `object`: the
/// property's own rule where it has one; otherwise a text or a list when not
/// empty, a bound event always, an ordinal that has a declared default when it
/// differs from it, any other ordinal always; and, given `fresh` (an object of
/// the same class as its construction leaves it), any value that differs from
/// fresh's, since reading a description starts from that value (an empty
/// text where construction gives one, a cleared event).
bool IsStoredProp(const TObject& object, const TPropInfo& property, const TObject* fresh = nullptr);
/// IsStoredProp for `value`, already read from `object`, with `constructed`
/// the value that construction gives, where known.
bool IsStoredValue(const TObject& object, const TPropInfo& property, const TValue& value,
                   const TValue* constructed);

/// A whole number as descriptions write it: an optional '-', then decimal
/// digits or '$' and hexadecimal digits. Nothing when the text is no such
/// number; EConvertError "Number out of range" beyond 64 bits.
std::optional<std::int64_t> NumberFromText(std::string_view text);

/// An event bound to a published method of an object, as a description binds
/// it; a writer finds the method's name in it.
struct TBoundMethod {
  TObject* Self;
  const TMethodInfo* Method;
  void operator()(TObject* sender) const;
};

/// A published field: a reference to an owned component, set by its name.
struct TFieldInfo {
  std::string Name;
  const TClass& (*ClassType)();
  std::function<void(TObject& self, TComponent* value)> Set;
  std::function<TComponent*(const TObject& self)> Get;
};

/// A published method: an event handler reachable by its name.
struct TMethodInfo {
  std::string Name;
  std::function<void(TObject& self, TObject* sender)> Invoke;
};

inline void TBoundMethod::operator()(TObject* sender) const {
  Method->Invoke(*Self, sender);
}

/// The description of a class: its name, its base, its tables, and for a
/// component class the constructor taking the owner.
class TClass {
 public:
  TClass(std::string_view name, const TClass* parent) : name_(name), parent_(parent) {}

  std::string_view ClassName() const { return name_; }
  const TClass* ClassParent() const { return parent_; }
  bool InheritsFrom(const TClass& other) const;

  /// Finds a property of this class or of a base, the most derived first,
  /// ignoring case. Also finds the unpublished stored properties.
  const TPropInfo* FindProperty(std::string_view name) const;
  /// The published properties: those of the bases first, each in declared
  /// order; a property that a class publishes again (Publish) stands where
  /// that class declares it.
  std::vector<const TPropInfo*> PublishedProperties() const;
  /// The stored properties that are not published, the bases' first, less
  /// those that a published property of the same name hides.
  std::vector<const TPropInfo*> UnpublishedProperties() const;
  /// The published fields of this class and its bases, the bases' first.
  std::vector<const TFieldInfo*> Fields() const;
  const TFieldInfo* FindField(std::string_view name) const;
  const TMethodInfo* FindMethod(std::string_view name) const;

  /// True for a component class with a constructor taking the owner.
  bool IsCreatable() const { return static_cast<bool>(create_); }
  /// Constructs a component of this class with `owner`; see IsCreatable.
  TComponent* Create(TComponent* owner) const { return create_(owner); }

 private:
  template <class T>
  friend class TClassBuilder;

  // The entry of that name in `table` of this class or of a base, the most
  // derived first, ignoring case.
  template <class Info>
  const Info* FindNamed(std::vector<Info> TClass::*table, std::string_view name) const;

  std::string_view name_;
  const TClass* parent_;
  std::vector<TPropInfo> properties_;
  std::vector<TFieldInfo> fields_;
  std::vector<TMethodInfo> methods_;
  std::function<TComponent*(TComponent*)> create_;
};

/// Type information of a value type: specialise for enumerations and sets
/// (a missing specialisation fails to link).
template <class T>
extern const TTypeInfo* const kTypeInfo;

/// Builds the type information of an enumeration from its value names.
constexpr TTypeInfo EnumTypeInfo(std::string_view name, std::span<const std::string_view> names) {
  return {name, TTypeKind::Enumeration, 0, static_cast<std::int64_t>(names.size()) - 1, names};
}
/// Builds the type information of a set of an enumeration.
constexpr TTypeInfo SetTypeInfo(std::string_view name, const TTypeInfo& element) {
  return {name, TTypeKind::Set, 0, 0, {}, &element};
}

inline constexpr std::string_view kBooleanNames[] = {"False", "True"};
inline constexpr TTypeInfo kBooleanInfo = EnumTypeInfo("Boolean", kBooleanNames);
inline constexpr TTypeInfo kIntegerInfo{"Integer", TTypeKind::Integer,
                                        std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()};
inline constexpr TTypeInfo kWordInfo{"Word", TTypeKind::Integer, 0, 65535};
inline constexpr TTypeInfo kWideStringInfo{"WideString", TTypeKind::WString};
inline constexpr TTypeInfo kAnsiStringInfo{"string", TTypeKind::LString};
inline constexpr TTypeInfo kStringListInfo{"TStrings", TTypeKind::StringList};
inline constexpr TTypeInfo kNotifyEventInfo{"TNotifyEvent", TTypeKind::Method};

/// How a C++ value type maps onto type information and TValue.
template <class T>
struct TTypeTraits;

template <class T>
requires std::is_integral_v<T> || std::is_enum_v<T>
struct TOrdinalTraits {
  static TValue To(T v) { return static_cast<std::int64_t>(v); }
  static T From(const TValue& v) { return static_cast<T>(std::get<std::int64_t>(v)); }
};

template <>
struct TTypeTraits<std::int32_t> : TOrdinalTraits<std::int32_t> {
  static const TTypeInfo& Info() { return kIntegerInfo; }
};
template <>
struct TTypeTraits<std::uint16_t> : TOrdinalTraits<std::uint16_t> {
  static const TTypeInfo& Info() { return kWordInfo; }
};
template <>
struct TTypeTraits<bool> : TOrdinalTraits<bool> {
  static const TTypeInfo& Info() { return kBooleanInfo; }
};
template <class E>
requires std::is_enum_v<E>
struct TTypeTraits<E> : TOrdinalTraits<E> {
  static const TTypeInfo& Info() { return *kTypeInfo<E>; }
};
template <class E>
struct TTypeTraits<TSet<E>> {
  static const TTypeInfo& Info() { return *kTypeInfo<TSet<E>>; }
  static TValue To(TSet<E> v) { return static_cast<std::int64_t>(v.Bits()); }
  static TSet<E> From(const TValue& v) {
    return TSet<E>::FromBits(static_cast<std::uint64_t>(std::get<std::int64_t>(v)));
  }
};
template <class S, const TTypeInfo& I>
struct TPlainTraits {
  static const TTypeInfo& Info() { return I; }
  static TValue To(S v) { return v; }
  // By reference: a long text reaches its write without a copy of its own.
  static const S& From(const TValue& v) { return std::get<S>(v); }
};
template <>
struct TTypeTraits<std::u16string> : TPlainTraits<std::u16string, kWideStringInfo> {};
template <>
struct TTypeTraits<std::string> : TPlainTraits<std::string, kAnsiStringInfo> {};
template <>
struct TTypeTraits<std::vector<std::string>>
    : TPlainTraits<std::vector<std::string>, kStringListInfo> {};
template <>
struct TTypeTraits<TNotifyEvent> : TPlainTraits<TNotifyEvent, kNotifyEventInfo> {};
template <class C>
requires std::derived_from<C, TObject>
struct TTypeTraits<C*> {
  static const TTypeInfo& Info() {
    static const TTypeInfo info{"class", TTypeKind::Class, 0,       0,
                                {},      nullptr,          nullptr, &C::StaticClass};
    return info;
  }
  static TValue To(C* v) { return static_cast<TObject*>(v); }
};

/// Fills a TClass with a class's tables in declared order:
///
///   static const TClass cls = TClassBuilder<TFoo>("TFoo", TComponent::StaticClass())
///       .Property("Caption", &TFoo::Caption, &TFoo::SetCaption)
///       .Property("Tag", &TFoo::Tag, &TFoo::SetTag).Default(0)
///       .Field("Button1", &TFoo::Button1)
///       .Method("Button1Click", &TFoo::Button1Click);
template <class T>
class TClassBuilder {
 public:
  TClassBuilder(std::string_view name, const TClass& parent) : class_(name, &parent) {
    if constexpr (std::is_constructible_v<T, TComponent*> && !std::is_abstract_v<T>)
      class_.create_ = [](TComponent* owner) -> TComponent* { return new T(owner); };
  }

  /// A property read by `get` and written by `set` (member functions).
  template <class Get, class Set>
  TClassBuilder& Property(std::string_view name, Get get, Set set) {
    using V = std::remove_cvref_t<std::invoke_result_t<Get, const T&>>;
    class_.properties_.push_back(
        TPropInfo{std::string(name),
                  &TTypeTraits<V>::Info(),
                  [get](const TObject& o) { return TTypeTraits<V>::To(std::invoke(get, Self(o))); },
                  [set](TObject& o, const TValue& v) {
                    std::invoke(set, static_cast<T&>(o), TTypeTraits<V>::From(v));
                  },
                  std::nullopt,
                  true,
                  {}});
    return *this;
  }
  /// A property that cannot be written, such as an owned object.
  template <class Get>
  TClassBuilder& Property(std::string_view name, Get get) {
    using V = std::remove_cvref_t<std::invoke_result_t<Get, const T&>>;
    class_.properties_.push_back(
        TPropInfo{std::string(name),
                  &TTypeTraits<V>::Info(),
                  [get](const TObject& o) { return TTypeTraits<V>::To(std::invoke(get, Self(o))); },
                  {},
                  std::nullopt,
                  true,
                  {}});
    return *this;
  }
  /// Declares the default of the property added last.
  template <class V>
  TClassBuilder& Default(V value) {
    auto& p = class_.properties_.back();
    if constexpr (std::is_arithmetic_v<V> || std::is_enum_v<V>)
      p.Default = TValue(static_cast<std::int64_t>(value));
    else
      p.Default = TValue(std::move(value));
    return *this;
  }
  /// Takes away the declared default of the property added last: its value
  /// is then always stored.
  TClassBuilder& NoDefault() {
    class_.properties_.back().Default.reset();
    return *this;
  }
  /// Decides with `stored(object)` whether the property added last is stored.
  template <class Pred>
  TClassBuilder& Stored(Pred stored) {
    class_.properties_.back().Stored = [stored](const TObject& o) {
      return std::invoke(stored, Self(o));
    };
    return *this;
  }
  /// Publishes an inherited property again, here in the declared order; its
  /// default and storing rule can then be changed for this class.
  TClassBuilder& Publish(std::string_view name) {
    const TPropInfo* inherited = class_.ClassParent()->FindProperty(name);
    if (!inherited)
      throw std::logic_error(std::string(class_.ClassName()) + " publishes " + std::string(name) +
                             ", which no base class of it declares");
    class_.properties_.push_back(*inherited);
    class_.properties_.back().Published = true;
    return *this;
  }
  /// Marks the property added last as stored but not published.
  TClassBuilder& Unpublished() {
    class_.properties_.back().Published = false;
    return *this;
  }
  /// A published field referring to an owned component of class C.
  template <class C>
  TClassBuilder& Field(std::string_view name, C* T::*field) {
    class_.fields_.push_back(TFieldInfo{
        std::string(name), &C::StaticClass,
        [field](TObject& o, TComponent* v) { static_cast<T&>(o).*field = dynamic_cast<C*>(v); },
        [field](const TObject& o) -> TComponent* { return Self(o).*field; }});
    return *this;
  }
  /// A published method, bound to events by its name.
  TClassBuilder& Method(std::string_view name, void (T::*method)(TObject*)) {
    class_.methods_.push_back(TMethodInfo{std::string(name), [method](TObject& o, TObject* sender) {
                                            (static_cast<T&>(o).*method)(sender);
                                          }});
    return *this;
  }

  operator TClass() { return std::move(class_); }

 private:
  static const T& Self(const TObject& o) { return static_cast<const T&>(o); }
  TClass class_;
};

/// Makes a class creatable by its name (see FindClass).
void RegisterClass(const TClass& cls);
/// The registered class of that name (ignoring case), or null.
const TClass* GetClass(std::string_view name);
/// The registered class of that name; raises EClassNotFound when there is none.
const TClass& FindClass(std::string_view name);

/// Registers a class during static initialisation:
/// `static const TRegisterClass<TFoo> registration;`. Only where the object
/// file is linked for other reasons (a program's own file): a linker drops
/// a static library's object file that nothing else refers to, and its
/// registration with it; libraries register with an explicit call instead.
template <class T>
struct TRegisterClass {
  TRegisterClass() { RegisterClass(T::StaticClass()); }
};

}  // namespace aafpack
