/*
 * Gives the numbers of version information their names and readable texts, and turns names typed
 * by a user back into numbers for the file's system, type, subtype and flags. Both directions
 * search the same constant tables from the top, so a new row serves both. A number without a row
 * gives an empty name and an unknown name gives nullopt, which leaves the decision to the caller;
 * flag bits without a name are the exception and come out in hexadecimal. A subtype means
 * something only together with its type, so its lookups take both.
 */
#include "tools/aafident/VersionNames.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include <aafpack/AAFPack.h>
#include "platform/Platform.h"

namespace aafpack {
namespace {

// One row of a table. Symbol and Text are both accepted as input, so neither may fold to the same
// letters as a name in another row: the first match wins.
struct TEntry {
  std::uint32_t Value;
  const char* Symbol;
  const char* Text;
};

// A name as the user gives it: its symbol or its text, in any case, with
// or without blanks.
bool SameName(std::string_view given, std::string_view name) {
  // Drops blanks, underscores and hyphens and lowers A to Z without regard to the locale, so "ms
  // dos" finds "MS-DOS" and "vos nt" finds "VOS_NT".
  const auto folded = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != ' ' && c != '_' && c != '-') out += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return out;
  };
  return !given.empty() && folded(given) == folded(name);
}

// Takes the array by reference so that N follows from the table and no row count has to be kept.
template <std::size_t N>
std::optional<std::uint32_t> FindName(const TEntry (&table)[N], std::string_view name) {
  for (const TEntry& e : table)
    if (SameName(name, e.Symbol) || SameName(name, e.Text)) return e.Value;
  return std::nullopt;
}

// The value must match a row exactly; otherwise symbol and text are both empty.
template <std::size_t N>
TVersionName Find(const TEntry (&table)[N], std::uint32_t value) {
  for (const TEntry& e : table)
    if (e.Value == value) return {e.Symbol, e.Text};
  return {};
}

// Combinations of a high and a low half have rows of their own, as 0x00040004 joins 0x00040000 and
// 0x00000004. Find does not split a number, so a pair without a row, such as 0x00040001, has no
// name.
constexpr TEntry kOS[] = {
    {0x00000000, "VOS_UNKNOWN", "Unknown"},
    {0x00000001, "VOS__WINDOWS16", "Windows 16-bit"},
    {0x00000002, "VOS__PM16", "Presentation Manager 16-bit"},
    {0x00000003, "VOS__PM32", "Presentation Manager 32-bit"},
    {0x00000004, "VOS__WINDOWS32", "Windows 32-bit"},
    {0x00010000, "VOS_DOS", "MS-DOS"},
    {0x00010001, "VOS_DOS_WINDOWS16", "Windows 16-bit on MS-DOS"},
    {0x00010004, "VOS_DOS_WINDOWS32", "Windows 32-bit on MS-DOS"},
    {0x00020000, "VOS_OS216", "OS/2 16-bit"},
    {0x00020002, "VOS_OS216_PM16", "OS/2 16-bit, Presentation Manager 16-bit"},
    {0x00030000, "VOS_OS232", "OS/2 32-bit"},
    {0x00030003, "VOS_OS232_PM32", "OS/2 32-bit, Presentation Manager 32-bit"},
    {0x00040000, "VOS_NT", "Windows NT"},
    {0x00040004, "VOS_NT_WINDOWS32", "Windows NT 32-bit"},
    {0x00050000, "VOS_WINCE", "Windows CE"},
};

// The number 6 has no row and so no name. Types 3 and 4 select kDriver and kFont for the subtype.
constexpr TEntry kType[] = {
    {0, "VFT_UNKNOWN", "Unknown"},
    {1, "VFT_APP", "Application"},
    {2, "VFT_DLL", "Dynamic link library"},
    {3, "VFT_DRV", "Driver"},
    {4, "VFT_FONT", "Font"},
    {5, "VFT_VXD", "Virtual device"},
    {7, "VFT_STATIC_LIB", "Static library"},
};

// Subtypes of type 3 only. The same numbers mean other things in kFont: 1 is a printer driver here
// and a raster font there.
constexpr TEntry kDriver[] = {
    {0, "VFT2_UNKNOWN", "Unknown"},
    {1, "VFT2_DRV_PRINTER", "Printer driver"},
    {2, "VFT2_DRV_KEYBOARD", "Keyboard driver"},
    {3, "VFT2_DRV_LANGUAGE", "Language driver"},
    {4, "VFT2_DRV_DISPLAY", "Display driver"},
    {5, "VFT2_DRV_MOUSE", "Mouse driver"},
    {6, "VFT2_DRV_NETWORK", "Network driver"},
    {7, "VFT2_DRV_SYSTEM", "System driver"},
    {8, "VFT2_DRV_INSTALLABLE", "Installable driver"},
    {9, "VFT2_DRV_SOUND", "Sound driver"},
    {10, "VFT2_DRV_COMM", "Communications driver"},
    {11, "VFT2_DRV_INPUTMETHOD", "Input method driver"},
    {12, "VFT2_DRV_VERSIONED_PRINTER", "Versioned printer driver"},
};

constexpr TEntry kFont[] = {
    {0, "VFT2_UNKNOWN", "Unknown"},
    {1, "VFT2_FONT_RASTER", "Raster font"},
    {2, "VFT2_FONT_VECTOR", "Vector font"},
    {3, "VFT2_FONT_TRUETYPE", "TrueType font"},
};

// The position is the bit number: "Debug" is 0x01 and "Special build" 0x20. The order must agree
// with kSymbols in FileFlagFromName, and the count with the mask 0x3F in FileFlagNames.
constexpr const char* kFlags[] = {"Debug",         "Prerelease",    "Patched",
                                  "Private build", "Info inferred", "Special build"};

}  // namespace

// `digits` is a minimum width filled with zeros: Hex(0x409, 4) gives "0409", while a longer number
// keeps all its digits.
std::string Hex(std::uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, unsigned{v});
  return text;
}

std::string RefreshTablesText() {
  std::string list;
  for (std::u16string_view table : kRefreshStringTables)
    list.append(list.empty() ? "" : ", ").append(platform::Utf16ToUtf8(table));
  return list;
}

// Each number holds two parts of 16 bits, the high one first: 0x000A0000 and 0x4A610001 give
// "10.0.19041.1". The check of `stamp --from` compares texts with this result exactly, so a change
// of format would make it refuse JSON that was written before.
std::string VersionText(std::uint32_t ms, std::uint32_t ls) {
  return std::to_string(ms >> 16) + '.' + std::to_string(ms & 0xFFFF) + '.' +
         std::to_string(ls >> 16) + '.' + std::to_string(ls & 0xFFFF);
}

std::optional<std::uint32_t> FileOSFromName(std::string_view name) {
  return FindName(kOS, name);
}
std::optional<std::uint32_t> FileTypeFromName(std::string_view name) {
  return FindName(kType, name);
}
std::optional<std::uint32_t> FileSubtypeFromName(std::uint32_t type, std::string_view name) {
  // For types other than 3 and 4 even "Unknown" gives nullopt, although FileSubtypeName has that
  // name for subtype 0 of type 1, for instance.
  return type == 3 ? FindName(kDriver, name) : type == 4 ? FindName(kFont, name) : std::nullopt;
}
std::optional<std::uint32_t> FileFlagFromName(std::string_view name) {
  static constexpr const char* kSymbols[] = {"VS_FF_DEBUG",        "VS_FF_PRERELEASE",
                                             "VS_FF_PATCHED",      "VS_FF_PRIVATEBUILD",
                                             "VS_FF_INFOINFERRED", "VS_FF_SPECIALBUILD"};
  // Gives the flag's bit, not its position: "patched" is found at 2 and returns 0x04.
  for (std::size_t i = 0; i < std::size(kFlags); ++i)
    if (SameName(name, kFlags[i]) || SameName(name, kSymbols[i])) return 1u << i;
  return std::nullopt;
}

namespace {

// The languages in use, by LANGID, as the Windows SDK's table names them.
constexpr std::pair<std::uint16_t, const char*> kLanguages[] = {
    {0x0000, "Language Neutral"},
    {0x007F, "Invariant Language"},
    {0x0400, "Process Default Language"},
    {0x0401, "Arabic (Saudi Arabia)"},
    {0x0402, "Bulgarian"},
    {0x0403, "Catalan"},
    {0x0404, "Chinese (Traditional)"},
    {0x0405, "Czech"},
    {0x0406, "Danish"},
    {0x0407, "German"},
    {0x0408, "Greek"},
    {0x0409, "English (U.S.)"},
    {0x040A, "Spanish (Traditional Sort)"},
    {0x040B, "Finnish"},
    {0x040C, "French"},
    {0x040D, "Hebrew"},
    {0x040E, "Hungarian"},
    {0x040F, "Icelandic"},
    {0x0410, "Italian"},
    {0x0411, "Japanese"},
    {0x0412, "Korean"},
    {0x0413, "Dutch"},
    {0x0414, "Norwegian (Bokmal)"},
    {0x0415, "Polish"},
    {0x0416, "Portuguese (Brazil)"},
    {0x0417, "Romansh"},
    {0x0418, "Romanian"},
    {0x0419, "Russian"},
    {0x041A, "Croatian"},
    {0x041B, "Slovak"},
    {0x041C, "Albanian"},
    {0x041D, "Swedish"},
    {0x041E, "Thai"},
    {0x041F, "Turkish"},
    {0x0420, "Urdu"},
    {0x0421, "Indonesian"},
    {0x0422, "Ukrainian"},
    {0x0423, "Belarusian"},
    {0x0424, "Slovenian"},
    {0x0425, "Estonian"},
    {0x0426, "Latvian"},
    {0x0427, "Lithuanian"},
    {0x0429, "Farsi"},
    {0x042A, "Vietnamese"},
    {0x042B, "Armenian"},
    {0x042C, "Azeri (Latin)"},
    {0x042D, "Basque"},
    {0x042F, "Macedonian"},
    {0x0436, "Afrikaans"},
    {0x0437, "Georgian"},
    {0x0438, "Faroese"},
    {0x0439, "Hindi"},
    {0x043E, "Malay (Malaysia)"},
    {0x043F, "Kazakh"},
    {0x0441, "Swahili"},
    {0x0443, "Uzbek (Latin)"},
    {0x0445, "Bengali (India)"},
    {0x0449, "Tamil"},
    {0x044E, "Marathi"},
    {0x0456, "Galician"},
    {0x045A, "Syriac"},
    {0x0462, "Frisian"},
    {0x0804, "Chinese (Simplified)"},
    {0x0807, "German (Switzerland)"},
    {0x0809, "English (United Kingdom)"},
    {0x080A, "Spanish (Mexico)"},
    {0x080C, "French (Belgium)"},
    {0x0810, "Italian (Switzerland)"},
    {0x0813, "Dutch (Belgium)"},
    {0x0814, "Norwegian (Nynorsk)"},
    {0x0816, "Portuguese (Portugal)"},
    {0x081A, "Serbian (Latin)"},
    {0x081D, "Swedish (Finland)"},
    {0x0C04, "Chinese (Hong Kong S.A.R.)"},
    {0x0C07, "German (Austria)"},
    {0x0C09, "English (Australia)"},
    {0x0C0A, "Spanish (Modern Sort)"},
    {0x0C0C, "French (Canada)"},
    {0x0C1A, "Serbian (Cyrillic)"},
    {0x1004, "Chinese (Singapore)"},
    {0x1007, "German (Luxembourg)"},
    {0x1009, "English (Canada)"},
    {0x100C, "French (Switzerland)"},
    {0x1409, "English (New Zealand)"},
    {0x1809, "English (Ireland)"},
    {0x1C09, "English (South Africa)"},
    {0x2C0A, "Spanish (Argentina)"},
};

// Code page 0 has a row, so an empty name means that the number is not listed, never that it was
// zero.
constexpr std::pair<std::uint16_t, const char*> kCodePages[] = {
    {0, "7-bit ASCII"},
    {437, "MS-DOS, United States"},
    {708, "Arabic (ASMO 708)"},
    {737, "MS-DOS, Greek"},
    {775, "MS-DOS, Baltic"},
    {850, "MS-DOS, Multilingual (Latin I)"},
    {852, "MS-DOS, Slavic (Latin II)"},
    {855, "IBM Cyrillic"},
    {857, "IBM Turkish"},
    {860, "MS-DOS, Portuguese"},
    {861, "MS-DOS, Icelandic"},
    {862, "Hebrew"},
    {863, "MS-DOS, Canadian-French"},
    {864, "Arabic"},
    {865, "MS-DOS, Nordic"},
    {866, "MS-DOS, Russian"},
    {869, "IBM Modern Greek"},
    {874, "Windows, Thai"},
    {932, "Windows, Japan (Shift-JIS X-0208)"},
    {936, "Windows, China (PRC, GB 2312)"},
    {949, "Windows, Korea (Shift-KSC 5601)"},
    {950, "Windows, Taiwan (Big5)"},
    {1200, "Unicode"},
    {1201, "Unicode (big-endian)"},
    {1250, "Windows, Latin-2 (Eastern European)"},
    {1251, "Windows, Cyrillic"},
    {1252, "Windows, Latin-1"},
    {1253, "Windows, Greek"},
    {1254, "Windows, Turkish"},
    {1255, "Windows, Hebrew"},
    {1256, "Windows, Arabic"},
    {1257, "Windows, Baltic"},
    {1258, "Windows, Vietnamese"},
    {10000, "Macintosh, Roman"},
    {65000, "UTF-7"},
    {65001, "UTF-8"},
};

// No row has an empty name, so an empty result is a sure sign of a miss; LanguageName relies on
// this.
template <std::size_t N>
std::string Named(const std::pair<std::uint16_t, const char*> (&table)[N], std::uint16_t value) {
  for (const auto& [v, name] : table)
    if (v == value) return name;
  return {};
}

}  // namespace

TVersionName FileOSName(std::uint32_t os) {
  return Find(kOS, os);
}

TVersionName FileTypeName(std::uint32_t type) {
  return Find(kType, type);
}

TVersionName FileSubtypeName(std::uint32_t type, std::uint32_t subtype) {
  switch (type) {
    case 3:
      return Find(kDriver, subtype);
    case 4:
      return Find(kFont, subtype);
    case 5:
      // This subtype is a free identifier and not one of a fixed set, so it gets a text with the
      // number and no symbol.
      return {"", "Virtual device identifier " + std::to_string(subtype)};
    default:
      // Other types have no subtypes of their own: 0 is named as unknown, and anything else stays
      // without a name.
      return subtype == 0 ? TVersionName{"VFT2_UNKNOWN", "Unknown"} : TVersionName{};
  }
}

std::vector<std::string> FileFlagNames(std::uint32_t flags, std::uint32_t mask) {
  std::vector<std::string> names;
  // A flag counts only where the mask has its bit too: flags 0x03 with mask 0x01 give "Debug"
  // alone.
  const std::uint32_t set = flags & mask;
  for (std::uint32_t bit = 0; bit < std::size(kFlags); ++bit)
    if (set & (1u << bit)) names.emplace_back(kFlags[bit]);
  // The bits above the six named ones are kept together as one number, so that none is lost: 0x41
  // with mask 0x7F gives "Debug" and "$00000040".
  if (const std::uint32_t rest = set & ~0x3Fu) {
    char text[12];
    std::snprintf(text, sizeof text, "$%08X", rest);
    names.emplace_back(text);
  }
  return names;
}

std::string FileDateText(std::uint32_t ms, std::uint32_t ls) {
  // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
  const std::uint64_t filetime = std::uint64_t{ms} << 32 | ls;
  // Zero stands for no date, and would otherwise print as the first day of 1601.
  if (filetime == 0) return {};
  // 100-nanosecond steps since 1601-01-01, 11644473600 seconds before 1970.
  const std::int64_t seconds = static_cast<std::int64_t>(filetime / 10000000) - 11644473600LL;
  // Rounds down and not towards zero, which matters before 1970: -1 second belongs to day -1, so
  // in_day is 86399 and the text ends in 23:59:59.
  const auto days = std::chrono::floor<std::chrono::days>(
      std::chrono::sys_seconds{std::chrono::seconds{seconds}});
  const std::chrono::year_month_day date{days};
  const std::int64_t in_day =
      seconds - std::chrono::duration_cast<std::chrono::seconds>(days.time_since_epoch()).count();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(in_day / 3600),
                int(in_day / 60 % 60), int(in_day % 60));
  return text;
}

std::string LanguageName(std::uint16_t language) {
  // The exact number goes first, so 0x0000 and 0x007F get their own names and do not reach the
  // rule for primary languages.
  if (std::string name = Named(kLanguages, language); !name.empty()) return name;
  // A primary language with the neutral sublanguage: the name without its
  // region, taken from the language's default one (0x04xx).
  if ((language & 0xFC00) == 0 && language != 0) {
    // 0x0009 becomes 0x0409, "English (U.S.)", and is cut to "English". A name without a region,
    // as "German" for 0x0007, stays whole, since substr takes everything when find has no match; a
    // miss stays empty.
    std::string name = Named(kLanguages, static_cast<std::uint16_t>(0x0400 | language));
    return name.substr(0, name.find(" ("));
  }
  // A regional number without a row does not fall back to its primary language: 0x0811 gives an
  // empty name, although 0x0411 is listed.
  return {};
}

std::string CodePageName(std::uint16_t codePage) {
  return Named(kCodePages, codePage);
}

}  // namespace aafpack
