#include "tools/aafident/VersionInfoCommand.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include <aafpack/SysUtils.h>
#include "platform/Platform.h"
#include "platform/VersionInfo.h"

namespace aafpack {
namespace {

std::string Hex(std::uint32_t v, int digits) {
  std::string s(std::size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4)
    s[std::size_t(i)] = kHexDigits[v & 15];
  return s;
}

std::string Version(std::uint32_t ms, std::uint32_t ls) {
  return std::to_string(ms >> 16) + '.' + std::to_string(ms & 0xFFFF) + '.' +
         std::to_string(ls >> 16) + '.' + std::to_string(ls & 0xFFFF);
}

std::string Padded(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

std::vector<std::uint32_t> Translations(const platform::TVersionNode& var) {
  std::vector<std::uint32_t> list;
  const auto value = var.Value();
  for (std::size_t i = 0; i + 4 <= value.size(); i += 4) {
    std::uint32_t v = 0;
    for (std::size_t b = 0; b < 4; ++b)
      v |= std::to_integer<std::uint32_t>(value[i + b]) << (8 * b);
    list.push_back(v);
  }
  return list;
}

// The same content as the text, for scripts.
nlohmann::ordered_json Json(const std::string& path, const platform::TVersionNode& root) {
  nlohmann::ordered_json json = {{"file", path}};
  if (const auto fixed = platform::ReadFixedFileInfo(root.Value()))
    json["FixedFileInfo"] = {
        {"FileVersion", Version(fixed->FileVersionMS, fixed->FileVersionLS)},
        {"FileVersionMS", fixed->FileVersionMS},
        {"FileVersionLS", fixed->FileVersionLS},
        {"ProductVersion", Version(fixed->ProductVersionMS, fixed->ProductVersionLS)},
        {"ProductVersionMS", fixed->ProductVersionMS},
        {"ProductVersionLS", fixed->ProductVersionLS},
        {"FileFlagsMask", fixed->FileFlagsMask},
        {"FileFlags", fixed->FileFlags},
        {"FileOS", fixed->FileOS},
        {"FileType", fixed->FileType},
        {"FileSubtype", fixed->FileSubtype}};
  nlohmann::ordered_json tables = nlohmann::ordered_json::array();
  nlohmann::ordered_json translations = nlohmann::ordered_json::array();
  for (const platform::TVersionNode& info : root.Children()) {
    if (info.Key() == u"StringFileInfo") {
      for (const platform::TVersionNode& table : info.Children()) {
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        for (const platform::TVersionNode& value : table.Children())
          values.push_back({{"name", Utf8(value.Key())}, {"value", Utf8(value.Text())}});
        tables.push_back({{"key", Utf8(table.Key())}, {"values", values}});
      }
    } else if (info.Key() == u"VarFileInfo") {
      for (const platform::TVersionNode& var : info.Children())
        if (var.Key() == u"Translation")
          for (std::uint32_t t : Translations(var))
            translations.push_back({{"language", t & 0xFFFF}, {"codePage", t >> 16}});
    }
  }
  json["StringTables"] = tables;
  json["Translations"] = translations;
  return json;
}

}  // namespace

int PrintVersionInfo(const std::string& path, bool json, std::ostream& out, std::ostream& err) {
  using namespace platform;
  using S = TVersionBlockRead::TStatus;
  const TVersionBlockRead read = ReadVersionBlockOf(path);
  switch (read.Status) {
    case S::CannotOpen:
      err << "aafident: " << path << ": " << read.Reason << '\n';
      return 1;
    case S::NotExecutable:
      err << "aafident: " << path << " is neither a PE nor an ELF executable\n";
      return 1;
    case S::None:
      err << "aafident: " << path << " carries no version information\n";
      return 1;
    case S::Malformed:
      err << "aafident: the version information of " << path << " is malformed\n";
      return 1;
    case S::Found:
      break;
  }
  const auto root = TVersionNode::Root(read.Block);
  if (json) {
    out << Json(path, *root).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
        << '\n';
    return 0;
  }
  out << path << '\n';
  if (const auto fixed = ReadFixedFileInfo(root->Value())) {
    out << "Fixed file info\n"
        << "  File version     " << Version(fixed->FileVersionMS, fixed->FileVersionLS) << '\n'
        << "  Product version  " << Version(fixed->ProductVersionMS, fixed->ProductVersionLS)
        << '\n'
        << "  Flags            $" << Hex(fixed->FileFlags, 8) << " (mask $"
        << Hex(fixed->FileFlagsMask, 8) << ")\n"
        << "  OS               $" << Hex(fixed->FileOS, 8) << '\n'
        << "  Type             $" << Hex(fixed->FileType, 8) << " (subtype $"
        << Hex(fixed->FileSubtype, 8) << ")\n";
  }
  for (const TVersionNode& info : root->Children()) {
    const std::u16string key = info.Key();
    if (key == u"StringFileInfo") {
      for (const TVersionNode& table : info.Children()) {
        out << "String table " << WideToAnsi(table.Key()) << '\n';
        for (const TVersionNode& value : table.Children())
          out << "  " << Padded(WideToAnsi(value.Key()), 17) << '"' << WideToAnsi(value.Text())
              << "\"\n";
      }
    } else if (key == u"VarFileInfo") {
      for (const TVersionNode& var : info.Children()) {
        out << Padded(WideToAnsi(var.Key()), 19);
        const auto value = var.Value();
        const auto word = [&](std::size_t at) {
          return std::to_integer<std::uint32_t>(value[at]) |
                 std::to_integer<std::uint32_t>(value[at + 1]) << 8;
        };
        for (std::size_t i = 0; i + 4 <= value.size(); i += 4)
          out << ' ' << Hex(word(i), 4) << Hex(word(i + 2), 4);
        out << '\n';
      }
    }
  }
  return 0;
}

}  // namespace aafpack
