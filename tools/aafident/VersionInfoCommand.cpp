#include "tools/aafident/VersionInfoCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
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
#include "tools/aafident/Json.h"
#include "tools/aafident/Values.h"
#include "tools/aafident/VersionNames.h"

namespace aafpack {
namespace {

std::string Padded(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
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

// What versioninfo knows of one file, built once and printed as text or as
// JSON: where the block came from, its values, and what the refresh takes.
struct TFileReport {
  const std::string& path;
  const TVersionBlockRead& read;
  platform::TVersionBlock block;
  // The table each of the refresh's values comes from, in kRefreshValueNames' order.
  std::array<std::optional<std::u16string_view>, std::size(kRefreshValueNames)> taken;
  bool anyTable = false;  // whether the block holds any of the refresh's tables

  // The other version resources than the one read, in directory order.
  std::vector<const TVersionResource*> Others() const {
    std::vector<const TVersionResource*> others;
    for (const TVersionResource& r : read.Resources)
      if (!read.Source || !(r == *read.Source)) others.push_back(&r);
    return others;
  }
};

TFileReport Report(const std::string& path, const TVersionBlockRead& read) {
  TFileReport report{path, read, *platform::TVersionBlock::Parse(read.Block), {}, false};
  const auto query = [&](std::u16string_view sub_block) -> std::optional<std::u16string> {
    if (platform::FindVersionNode(read.Block, sub_block)) return std::u16string();
    return std::nullopt;
  };
  const auto found = FindRefreshValues(query);
  for (std::size_t i = 0; i < found.size(); ++i)
    if (found[i]) report.taken[i] = found[i]->Table;
  for (std::u16string_view table : kRefreshStringTables)
    report.anyTable = report.anyTable || query(u"\\StringFileInfo\\" + std::u16string(table));
  return report;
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
    json["name"] = platform::Utf16ToWtf8(r.Name);
  json["language"] = r.Language;
  json["languageName"] = LanguageName(r.Language);
  json["size"] = r.Size;
  return json;
}

// The package metadata note's object, in its order; its text where it is
// not a JSON object.
nlohmann::ordered_json PackageJson(const std::string& text) {
  auto json = nlohmann::ordered_json::parse(text, nullptr, false);
  return json.is_object() ? json : nlohmann::ordered_json(text);
}

void PrintPackage(const std::string& text, std::ostream& out) {
  out << "Package metadata   owner FDO, type 0xcafe1a7e, in .note.package\n";
  const nlohmann::ordered_json json = PackageJson(text);
  if (!json.is_object()) {
    out << "  " << text << '\n';
    return;
  }
  for (const auto& [key, value] : json.items())
    out << "  " << Padded(key, 17)
        << (value.is_string() ? value.get<std::string>() : JsonDump(value)) << '\n';
}

// The same content as the text, for scripts.
nlohmann::ordered_json Json(const TFileReport& report) {
  const TVersionBlockRead& read = report.read;
  nlohmann::ordered_json json = {{"file", report.path}};
  if (read.Source) json["Resource"] = ResourceJson(*read.Source);
  if (read.Format == TVersionBlockRead::TFormat::PE) {
    nlohmann::ordered_json others = nlohmann::ordered_json::array();
    for (const TVersionResource* r : report.Others())
      others.push_back(ResourceJson(*r));
    json["OtherResources"] = others;
  }
  if (!read.NoteWhere.empty())
    json["Note"] = {{"where", read.NoteWhere}, {"owner", "VERSIONINFO"}, {"type", 16}};
  if (!read.PackageMetadata.empty()) json["PackageMetadata"] = PackageJson(read.PackageMetadata);
  if (const auto& fixed = report.block.FixedFileInfo) {
    nlohmann::ordered_json flags = nlohmann::ordered_json::array();
    for (const std::string& f : FileFlagNames(fixed->FileFlags, fixed->FileFlagsMask))
      flags.push_back(f);
    json["FixedFileInfo"] = {
        {"FileVersion", VersionText(fixed->FileVersionMS, fixed->FileVersionLS)},
        {"FileVersionMS", fixed->FileVersionMS},
        {"FileVersionLS", fixed->FileVersionLS},
        {"ProductVersion", VersionText(fixed->ProductVersionMS, fixed->ProductVersionLS)},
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
  for (const platform::TStringTable* table : report.block.StringTables()) {
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    for (const platform::TVersionString& value : table->Values)
      values.push_back({{"name", platform::Utf16ToWtf8(value.Name)},
                        {"value", platform::Utf16ToWtf8(value.Value)}});
    nlohmann::ordered_json entry = {{"key", platform::Utf16ToWtf8(table->Key)}};
    if (const auto t = platform::TableTranslation(table->Key))
      entry["name"] = TranslationName(t->first, t->second);
    entry["values"] = values;
    tables.push_back(entry);
  }
  nlohmann::ordered_json translations = nlohmann::ordered_json::array();
  for (std::uint32_t t : report.block.Translations())
    translations.push_back({{"language", t & 0xFFFF},
                            {"codePage", t >> 16},
                            {"languageName", LanguageName(std::uint16_t(t & 0xFFFF))},
                            {"codePageName", CodePageName(std::uint16_t(t >> 16))}});
  json["StringTables"] = tables;
  json["Translations"] = translations;
  nlohmann::ordered_json taken = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < report.taken.size(); ++i)
    taken[platform::Utf16ToWtf8(kRefreshValueNames[i])] =
        report.taken[i] ? nlohmann::ordered_json(platform::Utf16ToWtf8(*report.taken[i])) : nullptr;
  nlohmann::ordered_json rule = nlohmann::ordered_json::array();
  for (std::u16string_view table : kRefreshStringTables)
    rule.push_back(platform::Utf16ToWtf8(table));
  json["Refresh"] = {{"tables", rule}, {"values", taken}};
  return json;
}

void PrintText(const TFileReport& report, std::ostream& out) {
  using platform::WideToAnsi;
  const TVersionBlockRead& read = report.read;
  out << report.path << '\n';
  if (read.Source) out << "Resource           " << ResourceText(*read.Source) << '\n';
  if (read.Resources.size() > 1)
    out << "Version resources  " << read.Resources.size() << " in all\n";
  for (const TVersionResource* r : report.Others())
    out << "Other resource     " << ResourceText(*r) << '\n';
  if (!read.NoteWhere.empty())
    out << "Note               owner VERSIONINFO, type 16, in " << read.NoteWhere << '\n';
  if (!read.PackageMetadata.empty()) PrintPackage(read.PackageMetadata, out);
  if (const auto& fixed = report.block.FixedFileInfo) {
    const auto named = [](const TVersionName& n) {
      if (n.Symbol.empty() && n.Text.empty()) return std::string(" (unknown)");
      return (n.Symbol.empty() ? "" : " " + n.Symbol + ":") + " " + n.Text;
    };
    std::string flags;
    for (const std::string& f : FileFlagNames(fixed->FileFlags, fixed->FileFlagsMask))
      flags.append(flags.empty() ? ": " : ", ").append(f);
    out << "Fixed file info\n"
        << "  File version     " << VersionText(fixed->FileVersionMS, fixed->FileVersionLS) << '\n'
        << "  Product version  " << VersionText(fixed->ProductVersionMS, fixed->ProductVersionLS)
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
  for (const platform::TVersionChild& child : report.block.Children) {
    for (const platform::TStringTable& table : child.Tables) {
      out << "String table " << WideToAnsi(table.Key) << '\n';
      std::string note;
      if (const auto t = platform::TableTranslation(table.Key))
        note = TranslationName(t->first, t->second);
      std::string taken;
      for (std::size_t i = 0; i < report.taken.size(); ++i)
        if (report.taken[i] && SameText(Utf8(*report.taken[i]), Utf8(table.Key)))
          taken.append(taken.empty() ? "" : ", ").append(Utf8(kRefreshValueNames[i]));
      if (!taken.empty())
        note.append(note.empty() ? "" : "; ").append("the refresh takes " + taken + " here");
      if (!note.empty()) out << "  (" << note << ")\n";
      for (const platform::TVersionString& value : table.Values)
        out << "  " << Padded(WideToAnsi(value.Name), 17) << '"' << WideToAnsi(value.Value)
            << "\"\n";
    }
    for (const platform::TVarEntry& var : child.Vars) {
      out << Padded(WideToAnsi(var.Key), 19);
      const bool translation = var.Key == u"Translation";
      for (std::uint32_t t : var.Values) {
        out << ' ' << Hex(t & 0xFFFF, 4) << Hex(t >> 16, 4);
        if (translation)
          out << " (" << TranslationName(std::uint16_t(t & 0xFFFF), std::uint16_t(t >> 16)) << ")";
      }
      out << '\n';
    }
  }
  if (!report.anyTable) {
    out << "Refresh            finds none of its string tables (" << RefreshTables()
        << "): it takes nothing from this file\n";
  } else {
    std::string line;
    for (std::size_t i = 0; i < report.taken.size(); ++i)
      line.append(line.empty() ? "" : ", ")
          .append(Utf8(kRefreshValueNames[i]) + (report.taken[i] ? " from " + Utf8(*report.taken[i])
                                                                 : " from none of its tables"));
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
      // A distribution's binary has no version information, but may say
      // which package it comes from.
      nlohmann::ordered_json json = {{"file", path}, {"error", reason}};
      if (!read.PackageMetadata.empty()) {
        json["PackageMetadata"] = PackageJson(read.PackageMetadata);
        if (!options.json && !options.raw) {
          if (printed) io.out << '\n';
          io.out << path << '\n';
          PrintPackage(read.PackageMetadata, io.out);
          printed = true;
        }
      }
      if (options.json) io.out << JsonDump(json) << '\n';
      status = Failure;
      continue;
    }
    if (options.raw) {
      // As the file stores it: the resource's own size, not the zeros the
      // system's copy reads on in.
      std::string bytes(reinterpret_cast<const char*>(read.Block.data()), read.Block.size());
      if (read.Source && read.Source->Size < bytes.size()) bytes.resize(read.Source->Size);
      if (options.output.empty() || options.output == "-") io.binaryOut = true;
      if (!WriteOutput(options.output, bytes, io.out, io.err)) status = Failure;
    } else if (options.json) {
      io.out << JsonDump(Json(Report(path, read))) << '\n';
    } else {
      if (printed) io.out << '\n';
      PrintText(Report(path, read), io.out);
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
