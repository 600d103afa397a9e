// The product identification component.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <aafpack/AAF.h>
#include <aafpack/Classes.h>

namespace aafpack {

/// Raised by a write that refuses its value; carries only its message.
class EAAFPackFailure : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EAAFPackFailure"; }
};

/// The values the refresh takes from the executable's version information,
/// in the order it looks them up.
inline constexpr std::u16string_view kRefreshValueNames[] = {u"CompanyName", u"ProductName",
                                                             u"FileVersion"};
/// The string tables the refresh looks in for each value, in this order:
/// English (United Kingdom), then English (United States), both in code page
/// 1252. A table of another translation (such as 040904B0) is not read.
inline constexpr std::u16string_view kRefreshStringTables[] = {u"080904E4", u"040904E4"};

/// Where the refresh finds one of its values: the table and the text.
struct TRefreshValue {
  std::u16string_view Table;
  std::u16string Text;
};
/// What the refresh takes for each of kRefreshValueNames, in that order: the
/// value of the first of kRefreshStringTables where `query` finds it, or
/// nothing. `query` looks a sub-block path up in the version information
/// (the table's key and the value's name under StringFileInfo, cut by
/// backslashes, as VerQueryValue takes it) and gives its text.
std::array<std::optional<TRefreshValue>, std::size(kRefreshValueNames)> FindRefreshValues(
    const std::function<std::optional<std::u16string>(std::u16string_view subBlock)>& query);

/// The product identification that every application writing AAF files
/// gives: company, product, version (as text and as numbers), patch level,
/// release type, platform and product UID. Placed on a form and configured in
/// its stored description; read at run time.
class TAAFProductIdent : public TComponent {
 public:
  /// Constructs with the owner (or none): a fresh UID in design mode, the
  /// platform "OS_WINDOWS", the version "1.0.0.0" with major version 1.
  explicit TAAFProductIdent(TComponent* owner);
  ~TAAFProductIdent() override;

  AAFPACK_CLASS_IDENTITY()

  // Each text property also takes the system's wide text (std::wstring_view,
  // const wchar_t*), as the AAF SDK's users hold it: UTF-16 on Windows,
  // UTF-32 elsewhere, converted as WideToUtf16 converts it.
  const std::u16string& AAFProductName() const noexcept { return product_name_; }
  void SetAAFProductName(const std::u16string& value);
  void SetAAFProductName(std::wstring_view value);
  const std::u16string& AAFCompanyName() const noexcept { return company_name_; }
  void SetAAFCompanyName(const std::u16string& value);
  void SetAAFCompanyName(std::wstring_view value);
  const std::u16string& AAFVersionString() const noexcept { return version_string_; }
  /// Does nothing for the text already held, or while UseExeVersionString is
  /// True; otherwise stores the text as written with its first three numbers,
  /// or raises EAAFPackFailure "invalid version string" and changes nothing.
  void SetAAFVersionString(const std::u16string& value);
  void SetAAFVersionString(std::wstring_view value);
  std::uint16_t AAFVersionMajor() const noexcept { return major_; }
  void SetAAFVersionMajor(std::uint16_t value);
  std::uint16_t AAFVersionMinor() const noexcept { return minor_; }
  void SetAAFVersionMinor(std::uint16_t value);
  std::uint16_t AAFVersionTertiary() const noexcept { return tertiary_; }
  void SetAAFVersionTertiary(std::uint16_t value);
  std::uint16_t AAFPatchLevel() const noexcept { return patch_level_; }
  void SetAAFPatchLevel(std::uint16_t value);
  TAAFProductReleaseType AAFProductRelease() const noexcept { return product_release_; }
  /// Raises EAAFPackFailure "invalid release type: ..." (the valid names)
  /// for a value that is none of the standard's six, which an AAF file
  /// cannot hold, and keeps the one it had.
  void SetAAFProductRelease(TAAFProductReleaseType value);
  /// The release type as the AAF SDK holds it (aafProductReleaseType_t, the
  /// SDK's enumerators); refused as the other setter refuses it.
  void SetAAFProductRelease(aaf::aafProductReleaseType_t value);
  const std::u16string& AAFPlatform() const noexcept { return platform_; }
  void SetAAFPlatform(const std::u16string& value);
  void SetAAFPlatform(std::wstring_view value);
  const std::string& AAFProductUIDString() const noexcept { return product_uid_; }
  /// Does nothing for the text already held (byte by byte); otherwise stores
  /// a text in the UID form as written, or raises EAAFPackFailure "Invalid
  /// GUID format" and changes nothing.
  void SetAAFProductUIDString(const std::string& value);
  bool UseExeVersionString() const noexcept { return use_exe_version_; }
  /// Stores the flag; setting it True at run time refreshes from the
  /// executable.
  void SetUseExeVersionString(bool value);
  bool UseExeName() const noexcept { return use_exe_name_; }
  /// Stores the flag, which the next refresh obeys.
  void SetUseExeName(bool value);

  /// The five version values as they stood at the end of the last refresh
  /// from the executable.
  const TAAFProductVersion& ProductVersion() const noexcept { return product_version_; }

  /// Once every stored value has been applied: ends loading and refreshes
  /// from the executable, in design mode too.
  void Loaded() override;

 protected:
  /// Splits a version text into its first three numbers, each written the
  /// moment it converts. The text's first character is never a separator; a
  /// full stop or the end of the text closes a number; after the third number
  /// the rest is not examined; numbers the text does not supply become 0. A
  /// number that fails to convert (TextToInteger, after narrowing to 8-bit
  /// text) makes the result false, with the numbers before it written.
  /// Values keep their low 16 bits.
  static bool ParseVersionString(std::u16string_view text, std::uint16_t& major,
                                 std::uint16_t& minor, std::uint16_t& tertiary);
  /// "major.minor.tertiary.0" from the three number fields.
  std::u16string BuildVersionString() const;
  /// Takes company name, product name and version from the executable's
  /// version information as UseExeName and UseExeVersionString ask, resets
  /// the platform, fills empty values with defaults and copies the version
  /// values into ProductVersion. Does nothing while both flags are False.
  void RefreshFromExecutable();
  /// In design mode, replaces the UID with a fresh one.
  void GenerateProductUID();
  /// True for "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits
  /// of either case.
  static bool IsValidUIDString(const std::string& text);
  /// The write of the three version numbers: with UseExeVersionString False,
  /// stores the value and rebuilds the version string; with it True, at run
  /// time refreshes from the executable and drops the value, in design mode
  /// does nothing.
  void SetVersionNumber(std::uint16_t& field, std::uint16_t value);

  // The fields, each read by its property straight.
  TAAFProductVersion product_version_;
  std::uint16_t major_ = 0;
  std::uint16_t minor_ = 0;
  std::uint16_t tertiary_ = 0;
  std::uint16_t patch_level_ = 0;
  TAAFProductReleaseType product_release_ = aaf::kAAFVersionUnknown;
  std::u16string company_name_;
  std::u16string platform_;
  std::u16string product_name_;
  std::u16string version_string_;
  std::string product_uid_;
  bool use_exe_version_ = false;
  bool use_exe_name_ = false;
};

/// Registers the component's class, so that a stored description can
/// create it by its name where the form declares no field for it. The class
/// registers itself when first used (StaticClass); a form that holds the
/// component calls this before it reads, since a static registration object
/// in a library would be dropped by the linker.
void RegisterAAFPackClasses();

/// The UID of its registry text form ("{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}":
/// Data1 0x11A3CB7C, Data2 0xFBDA, Data3 0x4094, Data4 8E 8E 42 91 E8 0C DE E1,
/// each group most significant digit first); the nil UID for an empty text
/// or one that is not in that form.
aaf::aafUID_t UIDFromString(std::string_view text);

/// A text of the record (TAAFProductIdentification), one UTF-16 code unit in
/// each aafCharacter up to its NUL, as UTF-16; nothing for a null pointer.
std::u16string AAFTextToUtf16(const aaf::aafCharacter* text);
/// The same as UTF-8, for printing; an unpaired surrogate becomes "?".
std::string AAFTextToUtf8(const aaf::aafCharacter* text);

/// Reads into `ident` the stored description of a lone product
/// identification, `object NAME: TAAFProductIdent ... end`, as a form reads
/// its components: the values through their writes, then Loaded (which
/// refreshes from the executable where both switches are stored). A
/// description that does not read raises EReadError with its line and
/// column; see ReadComponent for the rest.
void ReadAAFProductIdent(TAAFProductIdent& ident, std::string_view description);

/// The identification of a component as an AAF file writer takes it
/// (aafProductIdentification_t): owns copies of the company name, the product
/// name, the version string and the platform, as UTF-16 code units, one in
/// each aafCharacter on every system (a surrogate pair as two, a lone
/// surrogate as it stands), and of the product version that the component
/// holds now (AAFVersionMajor, AAFVersionMinor, AAFVersionTertiary,
/// AAFPatchLevel, AAFProductRelease). The record's pointers point into it and
/// stay valid while it lives. Later changes of the component do not reach it.
class TAAFProductIdentification {
 public:
  explicit TAAFProductIdentification(const TAAFProductIdent& ident);
  TAAFProductIdentification(const TAAFProductIdentification& other);
  TAAFProductIdentification& operator=(const TAAFProductIdentification& other);

  /// The record, for the SDK's functions, which take it by pointer.
  aaf::aafProductIdentification_t* Record() { return &record_; }
  const aaf::aafProductIdentification_t* Record() const { return &record_; }

 private:
  void Bind();

  std::wstring company_name_, product_name_, version_string_, platform_;
  aaf::aafProductVersion_t version_{};
  aaf::aafProductIdentification_t record_{};
};

}  // namespace aafpack
