/*
 * Holds a product's identity for AAF files and turns it into the record that the AAF SDK takes.
 * Values come in through property setters, from a text description, or from the executable's
 * version information. The version is kept twice, as a text and as separate numbers: setting the
 * text parses it into the numbers, and setting a number rebuilds the text. While the executable's
 * version is switched on, direct writes of either are dropped and RefreshFromExecutable supplies
 * them. TAAFProductIdentification copies the values when it is constructed, so later changes to
 * the component do not reach a record already made.
 */
#include <aafpack/AAFPack.h>
#include <charconv>

#include <algorithm>
#include <vector>

#include "classes/Reader.h"
#include "formats/version/VersionInfo.h"
#include "platform/Platform.h"

namespace aafpack {

const TClass& TAAFProductIdent::StaticClass() {
  using T = TAAFProductIdent;
  // The writes that take the properties' own types, of the overloads.
  using TextWrite = void (T::*)(const std::u16string&);
  using ReleaseWrite = void (T::*)(TAAFProductReleaseType);
  // Each Default call applies to the Property just before it, so the two must stay together when
  // entries are moved. The texts declare no default: IsStoredProp stores them when not empty, or
  // when they differ from a freshly constructed object.
  static const TClass cls =
      TClassBuilder<T>("TAAFProductIdent", TComponent::StaticClass())
          .Property("AAFProductName", &T::AAFProductName, TextWrite{&T::SetAAFProductName})
          .Property("AAFCompanyName", &T::AAFCompanyName, TextWrite{&T::SetAAFCompanyName})
          .Property("AAFVersionString", &T::AAFVersionString, TextWrite{&T::SetAAFVersionString})
          .Property("AAFVersionMajor", &T::AAFVersionMajor, &T::SetAAFVersionMajor)
          .Default(1)
          .Property("AAFVersionMinor", &T::AAFVersionMinor, &T::SetAAFVersionMinor)
          .Default(0)
          .Property("AAFVersionTertiary", &T::AAFVersionTertiary, &T::SetAAFVersionTertiary)
          .Default(0)
          .Property("AAFPatchLevel", &T::AAFPatchLevel, &T::SetAAFPatchLevel)
          .Default(0)
          .Property("AAFProductRelease", &T::AAFProductRelease,
                    ReleaseWrite{&T::SetAAFProductRelease})
          .Default(aaf::kAAFVersionUnknown)
          .Property("AAFPlatform", &T::AAFPlatform, TextWrite{&T::SetAAFPlatform})
          .Property("AAFProductUIDString", &T::AAFProductUIDString, &T::SetAAFProductUIDString)
          .Property("UseExeVersionString", &T::UseExeVersionString, &T::SetUseExeVersionString)
          .Default(false)
          .Property("UseExeName", &T::UseExeName, &T::SetUseExeName)
          .Default(false);
  // The comma expression registers the class and yields true, so registration runs once, on the
  // first call, and after cls is fully built.
  static const bool registered = (RegisterClass(cls), true);
  (void)registered;
  return cls;
}

void RegisterAAFPackClasses() {
  // Calling this again registers nothing more, since the statics inside are initialised once.
  TAAFProductIdent::StaticClass();  // which registers it
}

// The numbers must match the defaults declared in StaticClass: a major version of 1 is not stored,
// so a description without one relies on construction to give 1. The text is set to agree with the
// numbers.
TAAFProductIdent::TAAFProductIdent(TComponent* owner) : TComponent(owner) {
  GenerateProductUID();
  platform_ = u"OS_WINDOWS";
  version_string_ = u"1.0.0.0";
  major_ = 1;
}

TAAFProductIdent::~TAAFProductIdent() = default;

namespace {
// A number's text converted after narrowing to 8-bit text, as the one
// grammar of TextToInteger reads it. ASCII narrows to itself in every 8-bit
// encoding, so a short ASCII text skips the system's conversion.
bool NumberValue(std::u16string_view text, std::int32_t& value) {
  // Nine decimal digits or fewer, the common case, give TextToInteger's value
  // without its grammar: they fit in 32 bits whatever they are.
  if (!text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    // For "407" n goes 4, 40, 407. The largest possible result, 999999999, is below the 32-bit
    // limit of 2147483647, so no step can overflow.
    std::int32_t n = 0;
    for (char16_t c : text)
      n = n * 10 + (c - u'0');
    value = n;
    return true;
  }
  // Takes short ASCII texts that are not purely digits, such as "-12", and those of 10 to 16
  // characters. An empty text comes here too, as all_of holds for no characters, so TextToInteger
  // decides about it.
  char ascii[16];
  if (text.size() <= sizeof ascii &&
      std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
    std::transform(text.begin(), text.end(), ascii, [](char16_t c) { return char(c); });
    return TextToInteger(std::string_view(ascii, text.size()), value);
  }
  return TextToInteger(platform::WideToAnsi(text), value);
}
}  // namespace

bool TAAFProductIdent::ParseVersionString(std::u16string_view text, std::uint16_t& major,
                                          std::uint16_t& minor, std::uint16_t& tertiary) {
  std::uint16_t* const numbers[] = {&major, &minor, &tertiary};
  if (text.empty()) return false;
  std::size_t stage = 0;
  std::size_t start = 0;
  const auto convert = [&](std::size_t end) {
    // Left uninitialised because it is read only after NumberValue has succeeded.
    std::int32_t value;
    if (!NumberValue(text.substr(start, end - start), value)) return false;
    *numbers[stage] = static_cast<std::uint16_t>(value);
    return true;
  };
  // Starts at 1, so a leading full stop is not a separator but part of the first number's text.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] != u'.') continue;
    if (!convert(i)) return false;
    if (++stage == 3) return true;
    start = i + 1;
  }
  // The last number has no full stop after it and is converted here. For "2.5" stage is 1 at this
  // point, and the loop below then fills only the tertiary number.
  if (!convert(text.size())) return false;
  while (++stage < 3)
    *numbers[stage] = 0;
  return true;
}

std::u16string TAAFProductIdent::BuildVersionString() const {
  const std::string text = std::to_string(major_) + '.' + std::to_string(minor_) + '.' +
                           std::to_string(tertiary_) + ".0";
  return {text.begin(), text.end()};
}

// Searches the string tables separately for each value, in the order of kRefreshStringTables, so
// two values may come from different tables. The first table that answers wins, even with an empty
// text; a value that no table has stays without a result.
std::array<std::optional<TRefreshValue>, std::size(kRefreshValueNames)> FindRefreshValues(
    const std::function<std::optional<std::u16string>(std::u16string_view subBlock)>& query) {
  std::array<std::optional<TRefreshValue>, std::size(kRefreshValueNames)> found;
  for (std::size_t i = 0; i < found.size(); ++i)
    for (std::u16string_view table : kRefreshStringTables) {
      std::u16string sub_block = u"\\StringFileInfo\\";
      sub_block.append(table).append(u"\\").append(kRefreshValueNames[i]);
      if (auto text = query(sub_block)) {
        found[i] = TRefreshValue{table, std::move(*text)};
        break;
      }
    }
  return found;
}

void TAAFProductIdent::RefreshFromExecutable() {
  // With both switches off nothing is touched, not even the platform or the fallback names below.
  if (!use_exe_name_ && !use_exe_version_) return;
  const std::string path = ExecutableName();
  platform_ = u"OS_WINDOWS";
  std::array<std::u16string, std::size(kRefreshValueNames)> values;
  bool found = false;
  {
    // The version information is loaded once and released at the end of this
    // block, before the values are applied.
    const auto info = formats::TVersionInfo::Load(path);
    found = !info.Empty();
    if (found) {
      auto taken = FindRefreshValues(
          [&](std::u16string_view sub_block) { return info.QueryText(sub_block); });
      // A value that was not found stays an empty text, which the steps below treat like an empty
      // one in the file: the current value is kept.
      for (std::size_t i = 0; i < values.size(); ++i)
        if (taken[i]) values[i] = std::move(taken[i]->Text);
    }
  }
  if (found) {
    const auto& [company, product, file_version] = values;
    if (use_exe_name_) {
      if (!company.empty()) company_name_ = company;
      if (!product.empty()) product_name_ = product;
    }
    // When the file gives no version text, the text already held is parsed again, so the numbers
    // agree with it either way. The members are passed directly, which is why a failed parse must
    // reset all three.
    if (use_exe_version_) {
      if (!file_version.empty()) version_string_ = file_version;
      // The split of the version string differs from ParseVersionString only
      // in taking its first character as a possible separator, where a
      // number's text that starts with a full stop fails all the same; on a
      // failure it gives 1.0.0 and keeps the text.
      if (!version_string_.empty() &&
          !ParseVersionString(version_string_, major_, minor_, tertiary_))
        major_ = 1, minor_ = 0, tertiary_ = 0;
    }
  }
  // These fallbacks also run when the executable has no version information, but fill only what is
  // still empty, so names set earlier survive.
  if (company_name_.empty()) company_name_ = u"MyCompany";
  if (product_name_.empty()) product_name_ = u"MyApplication";
  if (version_string_.empty()) {
    version_string_ = u"1.0.0.0";
    major_ = 1, minor_ = 0, tertiary_ = 0;
  }
  // Must stay last, so that the record takes the numbers after parsing and fallbacks.
  product_version_ = {major_, minor_, tertiary_, patch_level_, product_release_};
}

// Only a component in the designer gets a new UID. At run time the UID stays as it is until a
// description or a caller sets it.
void TAAFProductIdent::GenerateProductUID() {
  if (!ComponentState().Contains(csDesigning)) return;
  product_uid_ = platform::WideToAnsi(platform::GUIDToString(platform::NewGUID()));
}

namespace {
// The braced UID form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
bool IsUIDText(std::string_view text) {
  // The length check comes first, so the loop can index all 38 characters. The hyphens follow from
  // the group lengths: 8 digits from 1 put one at 9, then groups of 4 put the others at 14, 19 and
  // 24.
  if (text.size() != 38) return false;
  for (std::size_t i = 0; i < 38; ++i) {
    const char c = text[i];
    bool ok;
    if (i == 0)
      ok = c == '{';
    else if (i == 37)
      ok = c == '}';
    else if (i == 9 || i == 14 || i == 19 || i == 24)
      ok = c == '-';
    else
      ok = HexDigitValue(static_cast<unsigned char>(c)) >= 0;
    if (!ok) return false;
  }
  return true;
}
}  // namespace

bool TAAFProductIdent::IsValidUIDString(const std::string& text) {
  return IsUIDText(text);
}

// Refreshes after the base class has finished loading, so values from the executable replace those
// set before. Unlike the setters, this does so in the designer too.
void TAAFProductIdent::Loaded() {
  TComponent::Loaded();
  RefreshFromExecutable();
}

void TAAFProductIdent::SetAAFProductName(const std::u16string& value) {
  product_name_ = value;
}

// Converts and forwards, so that the UTF-16 overload remains the one place where the value is
// written; the other wide overloads do the same.
void TAAFProductIdent::SetAAFProductName(std::wstring_view value) {
  SetAAFProductName(platform::WideToUtf16(value));
}

void TAAFProductIdent::SetAAFCompanyName(const std::u16string& value) {
  company_name_ = value;
}

void TAAFProductIdent::SetAAFCompanyName(std::wstring_view value) {
  SetAAFCompanyName(platform::WideToUtf16(value));
}

void TAAFProductIdent::SetAAFVersionString(std::wstring_view value) {
  SetAAFVersionString(platform::WideToUtf16(value));
}

// Parses into locals first, so a bad text throws and leaves the text and numbers as they were. The
// text is kept as given: "2.1" stays "2.1" while the numbers become 2, 1 and 0.
void TAAFProductIdent::SetAAFVersionString(const std::u16string& value) {
  if (value == version_string_ || use_exe_version_) return;
  std::uint16_t major = 0, minor = 0, tertiary = 0;
  if (!ParseVersionString(value, major, minor, tertiary))
    throw EAAFPackFailure("invalid version string");
  version_string_ = value;
  major_ = major;
  minor_ = minor;
  tertiary_ = tertiary;
}

void TAAFProductIdent::SetVersionNumber(std::uint16_t& field, std::uint16_t value) {
  if (!use_exe_version_) {
    field = value;
    version_string_ = BuildVersionString();
  } else if (!ComponentState().Contains(csDesigning)) {
    // The executable's version takes precedence: the value is dropped.
    RefreshFromExecutable();
  }
}

void TAAFProductIdent::SetAAFVersionMajor(std::uint16_t value) {
  SetVersionNumber(major_, value);
}
void TAAFProductIdent::SetAAFVersionMinor(std::uint16_t value) {
  SetVersionNumber(minor_, value);
}
void TAAFProductIdent::SetAAFVersionTertiary(std::uint16_t value) {
  SetVersionNumber(tertiary_, value);
}

void TAAFProductIdent::SetAAFPatchLevel(std::uint16_t value) {
  patch_level_ = value;
}

// A property write casts a plain integer to the enumeration, so values without a name can arrive
// here. Compared as unsigned, 0 to 5 pass and 6 or more throw, leaving the held value unchanged.
void TAAFProductIdent::SetAAFProductRelease(TAAFProductReleaseType value) {
  // An AAF file stores the release type in one byte, as one of the standard's
  // six values: any other would come back as another number.
  if (static_cast<std::uint32_t>(value) >= std::size(kAAFProductReleaseTypeNames))
    throw EAAFPackFailure(
        "invalid release type: kAAFVersionUnknown, kAAFVersionReleased, kAAFVersionDebug, "
        "kAAFVersionPatched, kAAFVersionBeta or kAAFVersionPrivateBuild");
  product_release_ = value;
}

// The cast itself checks nothing; the overload it calls rejects values out of range.
void TAAFProductIdent::SetAAFProductRelease(aaf::aafProductReleaseType_t value) {
  SetAAFProductRelease(static_cast<TAAFProductReleaseType>(value));
}

void TAAFProductIdent::SetAAFPlatform(const std::u16string& value) {
  platform_ = value;
}

void TAAFProductIdent::SetAAFPlatform(std::wstring_view value) {
  SetAAFPlatform(platform::WideToUtf16(value));
}

// An equal text returns before the format check, so an empty text is accepted while no UID is
// held, but throws once there is one.
void TAAFProductIdent::SetAAFProductUIDString(const std::string& value) {
  if (value == product_uid_) return;
  if (!IsValidUIDString(value)) throw EAAFPackFailure("Invalid GUID format");
  product_uid_ = value;
}

// Switching on at run time reads the executable at once; in the designer only the switch is
// stored. Switching off keeps the version last read and lets direct writes through again.
void TAAFProductIdent::SetUseExeVersionString(bool value) {
  use_exe_version_ = value;
  if (value && !ComponentState().Contains(csDesigning)) RefreshFromExecutable();
}

// Stores the switch without reading the executable; the names are taken at the next refresh, such
// as the one in Loaded.
void TAAFProductIdent::SetUseExeName(bool value) {
  use_exe_name_ = value;
}

// A text not in the braced form gives the zero-initialised UID rather than an error.
// "{00112233-4455-6677-8899-AABBCCDDEEFF}" gives Data1 0x00112233, Data2 0x4455, Data3 0x6677 and
// Data4 the bytes 88 99 AA BB CC DD EE FF.
aaf::aafUID_t UIDFromString(std::string_view text) {
  using namespace aaf;
  aafUID_t uid{};
  if (!IsUIDText(text)) return uid;
  // IsUIDText has checked every digit.
  const auto hex = [&](std::size_t at, std::size_t digits) {
    std::uint32_t v = 0;
    std::from_chars(text.data() + at, text.data() + at + digits, v, 16);
    return v;
  };
  uid.Data1 = hex(1, 8);
  uid.Data2 = static_cast<aafUInt16>(hex(10, 4));
  uid.Data3 = static_cast<aafUInt16>(hex(15, 4));
  // Offsets of the digit pairs for Data4; the step from 22 to 25 skips the hyphen at 24.
  constexpr std::size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (std::size_t i = 0; i < 8; ++i)
    uid.Data4[i] = static_cast<aafUInt8>(hex(kByteAt[i], 2));
  return uid;
}

// The reverse of CodeUnits: each character holds one UTF-16 code unit, so narrowing it loses
// nothing. A null pointer gives an empty text.
std::u16string AAFTextToUtf16(const aaf::aafCharacter* text) {
  std::u16string out;
  for (; text && *text; ++text)
    out += static_cast<char16_t>(*text);
  return out;
}

std::string AAFTextToUtf8(const aaf::aafCharacter* text) {
  return platform::Utf16ToUtf8(AAFTextToUtf16(text), '?');
}

void ReadAAFProductIdent(TAAFProductIdent& ident, std::string_view description) {
  ReadComponent(ident, description);
}

namespace {
// The SDK holds one UTF-16 code unit in each aafCharacter on every system, a
// surrogate pair as two, so each unit is copied as it stands.
std::wstring CodeUnits(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}
}  // namespace

TAAFProductIdentification::TAAFProductIdentification(const TAAFProductIdent& ident)
    : company_name_(CodeUnits(ident.AAFCompanyName())),
      product_name_(CodeUnits(ident.AAFProductName())),
      version_string_(CodeUnits(ident.AAFVersionString())),
      platform_(CodeUnits(ident.AAFPlatform())),
      version_{ident.AAFVersionMajor(), ident.AAFVersionMinor(), ident.AAFVersionTertiary(),
               ident.AAFPatchLevel(),
               static_cast<aaf::aafProductReleaseType_t>(ident.AAFProductRelease())} {
  // The UID is held by value in the record, so unlike the texts and the version it needs no
  // pointer from Bind.
  record_.productID = UIDFromString(ident.AAFProductUIDString());
  Bind();
}

// Copying record_ also copies pointers into the other object's texts and version; Bind must follow
// to replace them, or they would dangle once that object is gone.
TAAFProductIdentification::TAAFProductIdentification(const TAAFProductIdentification& other)
    : company_name_(other.company_name_),
      product_name_(other.product_name_),
      version_string_(other.version_string_),
      platform_(other.platform_),
      version_(other.version_),
      record_(other.record_) {
  Bind();
}

TAAFProductIdentification& TAAFProductIdentification::operator=(
    const TAAFProductIdentification& other) {
  if (this != &other) {
    company_name_ = other.company_name_;
    product_name_ = other.product_name_;
    version_string_ = other.version_string_;
    platform_ = other.platform_;
    version_ = other.version_;
    record_ = other.record_;
    // Has to come after every text is assigned, since an assignment may move a text's buffer.
    Bind();
  }
  return *this;
}

// The record points into this object's own copies.
void TAAFProductIdentification::Bind() {
  // The pointers hold as long as this object lives and its texts are not changed; any new code
  // that changes a text must call Bind again.
  record_.companyName = company_name_.data();
  record_.productName = product_name_.data();
  record_.productVersionString = version_string_.data();
  record_.platform = platform_.data();
  record_.productVersion = &version_;
}

}  // namespace aafpack
