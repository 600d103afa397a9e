#include "tools/aafident/VersionInfoCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include <aafpack/AAFPack.h>
#include <aafpack/SysUtils.h>
#include "platform/Platform.h"
#include "platform/VersionInfo.h"
#include "tools/aafident/Values.h"
#include "tools/aafident/VersionNames.h"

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

using platform::TVersionBlockRead;
using platform::TVersionNode;
using platform::TVersionResource;

// "0809 English (United Kingdom)", the language's number and its name.
std::string Language(std::uint16_t language) {
  const std::string name = LanguageName(language);
  return Hex(language, 4) + (name.empty() ? "" : " " + name);
}

std::string ResourceName(const TVersionResource& r) {
  return r.Name.empty() ? std::to_string(r.Id) : '"' + Utf8(r.Name) + '"';
}

std::string ResourceText(const TVersionResource& r) {
  return "name " + ResourceName(r) + ", language " + Language(r.Language) + ", " +
         std::to_string(r.Size) + " bytes";
}

// "English (United Kingdom), Windows, Latin-1" for a table key or translation.
std::string TranslationName(std::uint16_t language, std::uint16_t codePage) {
  std::string name = LanguageName(language), page = CodePageName(codePage);
  if (name.empty()) name = "language " + Hex(language, 4);
  if (page.empty()) page = "code page " + std::to_string(codePage);
  return name + ", " + page;
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> KeyTranslation(std::u16string_view key) {
  if (key.size() != 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char16_t c : key) {
    const int d = HexDigitValue(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | std::uint32_t(d);
  }
  return std::pair{static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
}

// Where the component's refresh finds each of its values: the first of its
// tables that holds it, or none.
struct TRefresh {
  std::vector<std::pair<std::u16string_view, std::optional<std::u16string_view>>> values;
  bool AnyTable = false;
};

TRefresh RefreshOf(std::span<const std::byte> block) {
  TRefresh refresh;
  for (std::u16string_view table : kRefreshStringTables)
    if (platform::FindVersionNode(block, u"\\StringFileInfo\\" + std::u16string(table)))
      refresh.AnyTable = true;
  for (std::u16string_view name : kRefreshValueNames) {
    std::optional<std::u16string_view> found;
    for (std::u16string_view table : kRefreshStringTables)
      if (!found && platform::FindVersionNode(block, u"\\StringFileInfo\\" + std::u16string(table) +
                                                         u"\\" + std::u16string(name)))
        found = table;
    refresh.values.emplace_back(name, found);
  }
  return refresh;
}

std::string RefreshTables() {
  std::string list;
  for (std::u16string_view table : kRefreshStringTables)
    list.append(list.empty() ? "" : ", ").append(Utf8(table));
  return list;
}

nlohmann::ordered_json NameJson(const TVersionName& name) {
  if (name.Symbol.empty() && name.Text.empty()) return nullptr;
  return {{"symbol", name.Symbol}, {"text", name.Text}};
}

nlohmann::ordered_json ResourceJson(const TVersionResource& r) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  if (r.Name.empty())
    json["name"] = r.Id;
  else
    json["name"] = Utf8(r.Name);
  json["language"] = r.Language;
  json["languageName"] = LanguageName(r.Language);
  json["size"] = r.Size;
  return json;
}

// The same content as the text, for scripts.
nlohmann::ordered_json Json(const std::string& path, const TVersionBlockRead& read) {
  const auto root = TVersionNode::Root(read.Block);
  nlohmann::ordered_json json = {{"file", path}};
  if (read.Source) json["Resource"] = ResourceJson(*read.Source);
  if (read.Format == TVersionBlockRead::TFormat::PE) {
    nlohmann::ordered_json others = nlohmann::ordered_json::array();
    for (const TVersionResource& r : read.Resources)
      if (!read.Source || !(r == *read.Source)) others.push_back(ResourceJson(r));
    json["OtherResources"] = others;
  }
  if (!read.NoteWhere.empty())
    json["Note"] = {{"where", read.NoteWhere}, {"owner", "VERSIONINFO"}, {"type", 16}};
  if (const auto fixed = platform::ReadFixedFileInfo(root->Value())) {
    nlohmann::ordered_json flags = nlohmann::ordered_json::array();
    for (const std::string& f : FileFlagNames(fixed->FileFlags, fixed->FileFlagsMask))
      flags.push_back(f);
    json["FixedFileInfo"] = {
        {"FileVersion", Version(fixed->FileVersionMS, fixed->FileVersionLS)},
        {"FileVersionMS", fixed->FileVersionMS},
        {"FileVersionLS", fixed->FileVersionLS},
        {"ProductVersion", Version(fixed->ProductVersionMS, fixed->ProductVersionLS)},
        {"ProductVersionMS", fixed->ProductVersionMS},
        {"ProductVersionLS", fixed->ProductVersionLS},
        {"FileFlagsMask", fixed->FileFlagsMask},
        {"FileFlags", fixed->FileFlags},
        {"FileFlagNames", flags},
        {"FileOS", fixed->FileOS},
        {"FileOSName", NameJson(FileOSName(fixed->FileOS))},
        {"FileType", fixed->FileType},
        {"FileTypeName", NameJson(FileTypeName(fixed->FileType))},
        {"FileSubtype", fixed->FileSubtype},
        {"FileSubtypeName", NameJson(FileSubtypeName(fixed->FileType, fixed->FileSubtype))},
        {"FileDate", FileDateText(fixed->FileDateMS, fixed->FileDateLS)}};
  }
  nlohmann::ordered_json tables = nlohmann::ordered_json::array();
  nlohmann::ordered_json translations = nlohmann::ordered_json::array();
  for (const TVersionNode& info : root->Children()) {
    if (info.Key() == u"StringFileInfo") {
      for (const TVersionNode& table : info.Children()) {
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        for (const TVersionNode& value : table.Children())
          values.push_back({{"name", Utf8(value.Key())}, {"value", Utf8(value.Text())}});
        nlohmann::ordered_json entry = {{"key", Utf8(table.Key())}};
        if (const auto t = KeyTranslation(table.Key()))
          entry["name"] = TranslationName(t->first, t->second);
        entry["values"] = values;
        tables.push_back(entry);
      }
    } else if (info.Key() == u"VarFileInfo") {
      for (const TVersionNode& var : info.Children())
        if (var.Key() == u"Translation")
          for (std::uint32_t t : Translations(var))
            translations.push_back({{"language", t & 0xFFFF},
                                    {"codePage", t >> 16},
                                    {"languageName", LanguageName(std::uint16_t(t & 0xFFFF))},
                                    {"codePageName", CodePageName(std::uint16_t(t >> 16))}});
    }
  }
  json["StringTables"] = tables;
  json["Translations"] = translations;
  const TRefresh refresh = RefreshOf(read.Block);
  nlohmann::ordered_json taken = nlohmann::ordered_json::object();
  for (const auto& [name, table] : refresh.values)
    taken[Utf8(name)] = table ? nlohmann::ordered_json(Utf8(*table)) : nullptr;
  nlohmann::ordered_json rule = nlohmann::ordered_json::array();
  for (std::u16string_view table : kRefreshStringTables)
    rule.push_back(Utf8(table));
  json["Refresh"] = {{"tables", rule}, {"values", taken}};
  return json;
}

void PrintText(const std::string& path, const TVersionBlockRead& read, std::ostream& out) {
  using namespace platform;
  const auto root = TVersionNode::Root(read.Block);
  out << path << '\n';
  if (read.Source) out << "Resource           " << ResourceText(*read.Source) << '\n';
  if (read.Resources.size() > 1)
    out << "Version resources  " << read.Resources.size() << " in all\n";
  for (const TVersionResource& r : read.Resources)
    if (!read.Source || !(r == *read.Source))
      out << "Other resource     " << ResourceText(r) << '\n';
  if (!read.NoteWhere.empty())
    out << "Note               owner VERSIONINFO, type 16, in " << read.NoteWhere << '\n';
  if (const auto fixed = ReadFixedFileInfo(root->Value())) {
    const auto named = [](const TVersionName& n) {
      if (n.Symbol.empty() && n.Text.empty()) return std::string(" (unknown)");
      return (n.Symbol.empty() ? "" : " " + n.Symbol + ":") + " " + n.Text;
    };
    std::string flags;
    for (const std::string& f : FileFlagNames(fixed->FileFlags, fixed->FileFlagsMask))
      flags.append(flags.empty() ? ": " : ", ").append(f);
    out << "Fixed file info\n"
        << "  File version     " << Version(fixed->FileVersionMS, fixed->FileVersionLS) << '\n'
        << "  Product version  " << Version(fixed->ProductVersionMS, fixed->ProductVersionLS)
        << '\n'
        << "  Flags            $" << Hex(fixed->FileFlags, 8) << " (mask $"
        << Hex(fixed->FileFlagsMask, 8) << ")" << flags << '\n'
        << "  OS               $" << Hex(fixed->FileOS, 8) << named(FileOSName(fixed->FileOS))
        << '\n'
        << "  Type             $" << Hex(fixed->FileType, 8) << named(FileTypeName(fixed->FileType))
        << '\n'
        << "  Subtype          $" << Hex(fixed->FileSubtype, 8)
        << named(FileSubtypeName(fixed->FileType, fixed->FileSubtype)) << '\n';
    if (const std::string date = FileDateText(fixed->FileDateMS, fixed->FileDateLS); !date.empty())
      out << "  File date        " << date << '\n';
  }
  const TRefresh refresh = RefreshOf(read.Block);
  for (const TVersionNode& info : root->Children()) {
    const std::u16string key = info.Key();
    if (key == u"StringFileInfo") {
      for (const TVersionNode& table : info.Children()) {
        out << "String table " << WideToAnsi(table.Key()) << '\n';
        std::string note;
        if (const auto t = KeyTranslation(table.Key())) note = TranslationName(t->first, t->second);
        std::string taken;
        for (const auto& [name, from] : refresh.values)
          if (from && SameText(Utf8(*from), Utf8(table.Key())))
            taken.append(taken.empty() ? "" : ", ").append(Utf8(name));
        if (!taken.empty())
          note.append(note.empty() ? "" : "; ").append("the refresh takes " + taken + " here");
        if (!note.empty()) out << "  (" << note << ")\n";
        for (const TVersionNode& value : table.Children())
          out << "  " << Padded(WideToAnsi(value.Key()), 17) << '"' << WideToAnsi(value.Text())
              << "\"\n";
      }
    } else if (key == u"VarFileInfo") {
      for (const TVersionNode& var : info.Children()) {
        out << Padded(WideToAnsi(var.Key()), 19);
        const bool translation = var.Key() == u"Translation";
        for (std::uint32_t t : Translations(var)) {
          out << ' ' << Hex(t & 0xFFFF, 4) << Hex(t >> 16, 4);
          if (translation)
            out << " (" << TranslationName(std::uint16_t(t & 0xFFFF), std::uint16_t(t >> 16))
                << ")";
        }
        out << '\n';
      }
    }
  }
  if (!refresh.AnyTable) {
    out << "Refresh            finds none of its string tables (" << RefreshTables()
        << "): it takes nothing from this file\n";
  } else {
    std::string line;
    for (const auto& [name, from] : refresh.values)
      line.append(line.empty() ? "" : ", ")
          .append(Utf8(name) + (from ? " from " + Utf8(*from) : " from none of its tables"));
    out << "Refresh            " << line << '\n';
  }
}

// Why a file gives nothing, said after its name.
std::string FailureReason(const TVersionBlockRead& read) {
  if (read.Status == TVersionBlockRead::TStatus::None && !read.Resources.empty()) {
    std::vector<std::string> seen;
    std::string names;
    for (const TVersionResource& r : read.Resources)
      if (std::find(seen.begin(), seen.end(), ResourceName(r)) == seen.end()) {
        seen.push_back(ResourceName(r));
        names.append(names.empty() ? "" : ", ").append(seen.back());
      }
    return "a version resource under name " + names +
           " only; the system's version library reads name 1";
  }
  return VersionReadReason(read);
}

struct TVersionInfoOptions {
  std::vector<std::string> files;
  bool json = false;   // one JSON object a line (JSON Lines), each with its "file"
  bool raw = false;    // the block of one file as it is stored
  std::string output;  // with `raw`: the file to replace (empty or "-": standard output)
};

TExitStatus PrintVersionInfo(const TVersionInfoOptions& options, TCommandIO& io) {
  using enum TExitStatus;
  if (options.raw && options.files.size() != 1) {
    io.err << "aafident: versioninfo --raw takes one FILE\n";
    return Usage;
  }
  if (options.raw && options.output.empty() && io.outIsTerminal) {
    io.err << "aafident: versioninfo --raw: binary data is not written to a terminal; "
              "--output - writes it there\n";
    return Failure;
  }
  TExitStatus status = Success;
  bool printed = false;
  for (const std::string& path : options.files) {
    const TVersionBlockRead read = platform::ReadVersionBlockOf(path, true);
    if (read.Status != TVersionBlockRead::TStatus::Found) {
      const std::string reason = FailureReason(read);
      io.err << "aafident: " << path << ": " << reason << '\n';
      if (options.json)
        io.out << nlohmann::ordered_json{{"file", path}, {"error", reason}}.dump(
                      -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
               << '\n';
      status = Failure;
      continue;
    }
    if (options.raw) {
      // As the file stores it: the resource's own size, not the zeros the
      // system's copy reads on in.
      std::string bytes(reinterpret_cast<const char*>(read.Block.data()), read.Block.size());
      if (read.Source && read.Source->Size < bytes.size()) bytes.resize(read.Source->Size);
      if (options.output.empty() || options.output == "-") {
        io.out << bytes;
      } else if (const auto reason = platform::ReplaceFileContents(options.output, bytes)) {
        io.err << "aafident: " << options.output << ": " << *reason << '\n';
        status = Failure;
      }
    } else if (options.json) {
      io.out
          << Json(path, read).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
          << '\n';
    } else {
      if (printed) io.out << '\n';
      PrintText(path, read, io.out);
      printed = true;
    }
  }
  return status;
}

}  // namespace

TCommand AddVersionInfoCommand(CLI::App& app) {
  auto options = std::make_shared<TVersionInfoOptions>();
  CLI::App* versioninfo = app.add_subcommand(
      "versioninfo", "print the version information that each FILE carries, in one process");
  versioninfo->add_option("FILE", options->files, "executables (PE or ELF), read in turn")
      ->required();
  CLI::Option* json = versioninfo->add_flag(
      "--json", options->json,
      "print the same content as JSON, one object a line (JSON Lines), each with its \"file\"; "
      "a file that fails gives {\"file\": ..., \"error\": ...}");
  CLI::Option* raw =
      versioninfo
          ->add_flag("--raw", options->raw,
                     "write the version block of the one FILE as it is stored (not to a "
                     "terminal, unless --output - says so)")
          ->excludes(json);
  versioninfo
      ->add_option("--output", options->output,
                   "with --raw: replace FILE with the block (-: standard output)")
      ->type_name("FILE")
      ->needs(raw);
  return {versioninfo, [options](TCommandIO& io) { return PrintVersionInfo(*options, io); }};
}

}  // namespace aafpack
