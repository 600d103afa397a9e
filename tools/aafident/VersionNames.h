// The names that the version library's headers and the Windows SDK give to
// the numbers of a version resource: OS, file type and subtype, flags,
// languages and code pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aafpack {

/// A number's symbol in the SDK's headers and what it means, such as
/// {"VOS_NT_WINDOWS32", "Windows NT 32-bit"}; both empty for an unknown one.
struct TVersionName {
  std::string Symbol;
  std::string Text;
};

/// dwFileOS.
TVersionName FileOSName(std::uint32_t os);
/// dwFileType.
TVersionName FileTypeName(std::uint32_t type);
/// dwFileSubtype, which means something for drivers and fonts only (for a
/// virtual device it is the device's identifier).
TVersionName FileSubtypeName(std::uint32_t type, std::uint32_t subtype);
/// The flags set in dwFileFlags & dwFileFlagsMask, in the order of their bits:
/// "Debug", "Prerelease", "Patched", "Private build", "Info inferred",
/// "Special build", and "$XXXXXXXX" for the unknown rest.
std::vector<std::string> FileFlagNames(std::uint32_t flags, std::uint32_t mask);
/// The file date (dwFileDateMS, dwFileDateLS: a FILETIME) as
/// "YYYY-MM-DD HH:MM:SS UTC"; empty when it is zero.
std::string FileDateText(std::uint32_t ms, std::uint32_t ls);
/// dwFileType's values whose files have subtypes: VFT_DRV and VFT_FONT.
inline constexpr std::uint32_t kFileTypeDriver = 3, kFileTypeFont = 4;

/// `v` as `digits` hexadecimal digits, in capitals: Hex(1033, 4) is "0409".
std::string Hex(std::uint32_t v, int digits);

/// The string tables that the component's refresh reads, in its order:
/// "080904E4, 040904E4".
std::string RefreshTablesText();

/// A version as its two fixed numbers give it: "10.0.18362.1350".
std::string VersionText(std::uint32_t ms, std::uint32_t ls);

/// The numbers of names as versioninfo prints them (the symbol, such as
/// VOS_NT_WINDOWS32, or the text, such as "Windows NT 32-bit"; in any case,
/// blanks and underscores aside); nothing for a name that is none of them.
std::optional<std::uint32_t> FileOSFromName(std::string_view name);
std::optional<std::uint32_t> FileTypeFromName(std::string_view name);
/// A driver's or a font's subtype, for `type`.
std::optional<std::uint32_t> FileSubtypeFromName(std::uint32_t type, std::string_view name);
/// One flag's bit ("debug", "Private build", VS_FF_PATCHED).
std::optional<std::uint32_t> FileFlagFromName(std::string_view name);

/// A language by its LANGID, as the SDK names it ("English (U.S.)"); empty for
/// one the table does not hold.
std::string LanguageName(std::uint16_t language);
/// A code page by its number ("Unicode" for 1200, "Windows, Latin-1" for
/// 1252); empty for one the table does not hold.
std::string CodePageName(std::uint16_t codePage);

}  // namespace aafpack
