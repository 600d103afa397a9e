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
#include "formats/version/VersionInfo.h"
#include "platform/Platform.h"
#include "tools/aafident/EachFile.h"
#include "tools/aafident/Files.h"
#include "tools/aafident/Json.h"
#include "tools/aafident/Printable.h"
#include "tools/aafident/VersionNames.h"
#include "tools/aafident/VersionReasons.h"

namespace aafpack {
namespace {

// The width counts bytes. A string that is already as long or longer is returned whole, never cut,
// and pushes its line to the right.
std::string Padded(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

using formats::TVersionBlockRead;
using formats::TVersionNode;
using formats::TVersionResource;

// "0809 English (United Kingdom)", the language's number and its name.
std::string Language(std::uint16_t language) {
  const std::string name = LanguageName(language);
  // A language without a known name gives its four digits alone, with no trailing blank.
  return Hex(language, 4) + (name.empty() ? "" : " " + name);
}

std::string ResourceName(const TVersionResource& r) {
  // An empty name means that the resource goes by its number. Names are quoted, so a resource
  // named "1" is not mistaken for number 1.
  return r.Name.empty() ? std::to_string(r.Id) : '"' + Utf8(r.Name) + '"';
}

std::string ResourceText(const TVersionResource& r) {
  return "name " + ResourceName(r) + ", language " + Language(r.Language) + ", " +
         std::to_string(r.Size) + " bytes";
}

// "English (United Kingdom), Windows, Latin-1" for a table key or translation.
std::string TranslationName(std::uint16_t language, std::uint16_t codePage) {
  // Each half falls back on its own to its number, the language in hexadecimal and the code page
  // in decimal, so the result has both parts even when neither is known.
  std::string name = LanguageName(language), page = CodePageName(codePage);
  if (name.empty()) name = "language " + Hex(language, 4);
  if (page.empty()) page = "code page " + std::to_string(codePage);
  return name + ", " + page;
}

// What versioninfo knows of one file, built once and printed as text or as
// JSON: where the block came from, its values, and what the refresh takes.
struct TFileReport {
  // The path and the read are references, not copies: both must outlive the report.
  const std::string& path;
  const TVersionBlockRead& read;
  formats::TVersionBlock block;
  // The table each of the refresh's values comes from, in kRefreshValueNames' order.
  std::array<std::optional<std::u16string_view>, std::size(kRefreshValueNames)> taken;
  bool anyTable = false;  // whether the block holds any of the refresh's tables

  // The other version resources than the one read, in directory order.
  std::vector<const TVersionResource*> Others() const {
    // The pointers lead into `read.Resources`. The source is recognised by value, not by address;
    // without a source every resource counts as another one.
    std::vector<const TVersionResource*> others;
    for (const TVersionResource& r : read.Resources)
      if (!read.Source || !(r == *read.Source)) others.push_back(&r);
    return others;
  }
};

// Needs a read whose status is Found, as the parse result is dereferenced without a test.
// PrintVersionInfo checks the status before it calls this.
TFileReport Report(const std::string& path, const TVersionBlockRead& read) {
  TFileReport report{path, read, *formats::TVersionBlock::Parse(read.Block), {}, false};
  // Answers whether a node exists, with an empty string for yes: only the table of each hit is
  // used below, so the values themselves need not be fetched.
  const auto query = [&](std::u16string_view sub_block) -> std::optional<std::u16string> {
    if (formats::FindVersionNode(read.Block, sub_block)) return std::u16string();
    return std::nullopt;
  };
  const auto found = FindRefreshValues(query);
  for (std::size_t i = 0; i < found.size(); ++i)
    if (found[i]) report.taken[i] = found[i]->Table;
  // Looked up apart from the values, because a table can be there and hold none of them; PrintText
  // words those two cases differently.
  for (std::u16string_view table : kRefreshStringTables)
    report.anyTable = report.anyTable || query(u"\\StringFileInfo\\" + std::u16string(table));
  return report;
}

void WriteName(TJsonWriter& json, const TVersionName& name) {
  // Null stands for a number without any known name; otherwise both members are written, even if
  // one is empty.
  if (name.Symbol.empty() && name.Text.empty()) return json.Null();
  json.BeginObject();
  json.Key("symbol"), json.String(name.Symbol);
  json.Key("text"), json.String(name.Text);
  json.EndObject();
}

void WriteResource(TJsonWriter& json, const TVersionResource& r) {
  json.BeginObject();
  json.Key("name");
  // A number stays a JSON number and a name a string, so that a script can tell the two kinds
  // apart by type.
  if (r.Name.empty())
    json.Number(r.Id);
  else
    json.String(r.Name);
  json.Key("language"), json.Number(r.Language);
  json.Key("languageName"), json.String(LanguageName(r.Language));
  json.Key("size"), json.Number(r.Size);
  json.EndObject();
}

// The package metadata note's object, in its order; its text where it is
// not a JSON object.
nlohmann::ordered_json PackageJson(const std::string& text) {
  // With exceptions turned off, text that does not parse gives a discarded value, for which
  // is_object() is false. Such text, like valid JSON that is an array or a number, comes back
  // whole as one JSON string.
  auto json = nlohmann::ordered_json::parse(text, nullptr, false);
  return json.is_object() ? json : nlohmann::ordered_json(text);
}

void PrintPackage(const std::string& text, std::ostream& out) {
  out << "Package metadata   owner FDO, type 0xcafe1a7e, in .note.package\n";
  const nlohmann::ordered_json json = PackageJson(text);
  // Here PackageJson has handed the text back as a string, so there are no members to list and it
  // is printed as it came.
  if (!json.is_object()) {
    out << "  " << Printable(text) << '\n';
    return;
  }
  // String values are printed without JSON's quotes; numbers, arrays and nested objects are dumped
  // as JSON on the same line.
  for (const auto& [key, value] : json.items())
    out << "  " << Padded(Printable(key), 17)
        << Printable(value.is_string() ? value.get<std::string>() : JsonDump(value)) << '\n';
}

// Versions and codes are given both as numbers and in readable form, so a script can compare the
// halves without parsing the dotted text.
void WriteFixed(TJsonWriter& json, const formats::TFixedFileInfo& fixed) {
  json.BeginObject();
  json.Key("FileVersion"), json.String(VersionText(fixed.FileVersionMS, fixed.FileVersionLS));
  json.Key("FileVersionMS"), json.Number(fixed.FileVersionMS);
  json.Key("FileVersionLS"), json.Number(fixed.FileVersionLS);
  json.Key("ProductVersion"),
      json.String(VersionText(fixed.ProductVersionMS, fixed.ProductVersionLS));
  json.Key("ProductVersionMS"), json.Number(fixed.ProductVersionMS);
  json.Key("ProductVersionLS"), json.Number(fixed.ProductVersionLS);
  json.Key("FileFlagsMask"), json.Number(fixed.FileFlagsMask);
  json.Key("FileFlags"), json.Number(fixed.FileFlags);
  json.Key("FileFlagNames"), json.BeginArray();
  for (const std::string& f : FileFlagNames(fixed.FileFlags, fixed.FileFlagsMask))
    json.String(f);
  json.EndArray();
  json.Key("FileOS"), json.Number(fixed.FileOS);
  json.Key("FileOSName"), WriteName(json, FileOSName(fixed.FileOS));
  json.Key("FileType"), json.Number(fixed.FileType);
  json.Key("FileTypeName"), WriteName(json, FileTypeName(fixed.FileType));
  json.Key("FileSubtype"), json.Number(fixed.FileSubtype);
  // The file type goes in too: the same subtype number means one thing for a driver and another
  // for a font.
  json.Key("FileSubtypeName"), WriteName(json, FileSubtypeName(fixed.FileType, fixed.FileSubtype));
  // The member is written even when the date's text is empty, a case in which PrintText leaves its
  // line out.
  json.Key("FileDate"), json.String(FileDateText(fixed.FileDateMS, fixed.FileDateLS));
  json.EndObject();
}

void WriteTables(TJsonWriter& json, const formats::TVersionBlock& block) {
  // Both arrays are written even when they are empty, so a reader need not test for them.
  json.Key("StringTables"), json.BeginArray();
  for (const formats::TStringTable* table : block.StringTables()) {
    json.BeginObject();
    json.Key("key"), json.String(table->Key);
    // A key that does not read as a language and code page gets no "name" member; its key and
    // values are written all the same.
    if (const auto t = formats::TableTranslation(table->Key))
      json.Key("name"), json.String(TranslationName(t->first, t->second));
    json.Key("values"), json.BeginArray();
    for (const formats::TVersionString& value : table->Values) {
      json.BeginObject();
      json.Key("name"), json.String(value.Name);
      json.Key("value"), json.String(value.Value);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Key("Translations"), json.BeginArray();
  // The language is in the low half and the code page in the high one: 0x04B00409 gives 1033 and
  // 1200. The two names are separate members here, without the fallback wording of
  // TranslationName.
  for (std::uint32_t t : block.Translations()) {
    json.BeginObject();
    json.Key("language"), json.Number(t & 0xFFFF);
    json.Key("codePage"), json.Number(t >> 16);
    json.Key("languageName"), json.String(LanguageName(std::uint16_t(t & 0xFFFF)));
    json.Key("codePageName"), json.String(CodePageName(std::uint16_t(t >> 16)));
    json.EndObject();
  }
  json.EndArray();
}

// The same content as the text, for scripts: the members after "file".
void WriteJson(const TFileReport& report, TJsonWriter& json) {
  const TVersionBlockRead& read = report.read;
  // The caller has the JSON object open, so only members are written here. Those about the source,
  // note, package and fixed info are left out when the read has nothing for them.
  if (read.Source) json.Key("Resource"), WriteResource(json, *read.Source);
  // Resource directories belong to PE files; for those the array is written even if it is empty,
  // and for other formats the member is absent.
  if (read.Format == TVersionBlockRead::TFormat::PE) {
    json.Key("OtherResources"), json.BeginArray();
    for (const TVersionResource* r : report.Others())
      WriteResource(json, *r);
    json.EndArray();
  }
  if (!read.NoteWhere.empty()) {
    json.Key("Note"), json.BeginObject();
    json.Key("where"), json.String(read.NoteWhere);
    // The owner and type are constants here and again in PrintText's "Note" line; change them
    // together.
    json.Key("owner"), json.String("VERSIONINFO");
    json.Key("type"), json.Number(16);
    json.EndObject();
  }
  if (!read.PackageMetadata.empty())
    json.Key("PackageMetadata"), json.Value(PackageJson(read.PackageMetadata));
  if (const auto& fixed = report.block.FixedFileInfo)
    json.Key("FixedFileInfo"), WriteFixed(json, *fixed);
  WriteTables(json, report.block);
  json.Key("Refresh"), json.BeginObject();
  json.Key("tables"), json.BeginArray();
  for (std::u16string_view table : kRefreshStringTables)
    json.String(table);
  json.EndArray();
  json.Key("values"), json.BeginObject();
  // Each of the refresh's value names gets a member, null where no table supplies it, so the set
  // of keys is the same for every file. `taken` and kRefreshValueNames run in parallel by index.
  for (std::size_t i = 0; i < report.taken.size(); ++i) {
    json.Key(Utf8(kRefreshValueNames[i]));
    if (report.taken[i])
      json.String(*report.taken[i]);
    else
      json.Null();
  }
  json.EndObject();
  json.EndObject();
}

void PrintText(const TFileReport& report, std::ostream& out) {
  using platform::WideToAnsi;
  const TVersionBlockRead& read = report.read;
  out << report.path << '\n';
  if (read.Source) out << "Resource           " << ResourceText(*read.Source) << '\n';
  // The count is printed only for more than one, as a single resource is told in full by its own
  // line.
  if (read.Resources.size() > 1)
    out << "Version resources  " << read.Resources.size() << " in all\n";
  for (const TVersionResource* r : report.Others())
    out << "Other resource     " << ResourceText(*r) << '\n';
  if (!read.NoteWhere.empty())
    out << "Note               owner VERSIONINFO, type 16, in " << read.NoteWhere << '\n';
  if (!read.PackageMetadata.empty()) PrintPackage(read.PackageMetadata, out);
  if (const auto& fixed = report.block.FixedFileInfo) {
    // The result starts with a blank so that it can follow the hexadecimal number directly: "
    // SYMBOL: text", " text" without a symbol, or " (unknown)".
    const auto named = [](const TVersionName& n) {
      if (n.Symbol.empty() && n.Text.empty()) return std::string(" (unknown)");
      return (n.Symbol.empty() ? "" : " " + n.Symbol + ":") + " " + n.Text;
    };
    std::string flags;
    // The first flag brings the colon and the later ones commas, so a file without flags ends its
    // line after the mask: "(mask $0000003F): A, B" against "(mask $0000003F)".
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
  // Walks the children instead of calling StringTables(), so that string tables and variables come
  // out in the order the block stores them.
  for (const formats::TVersionChild& child : report.block.Children) {
    for (const formats::TStringTable& table : child.Tables) {
      out << "String table " << WideToAnsi(Printable(table.Key)) << '\n';
      std::string note;
      if (const auto t = formats::TableTranslation(table.Key))
        note = TranslationName(t->first, t->second);
      // Gathers the values the refresh would take from this very table. The note then joins the
      // table's readable name and this list with "; ", and is left out when both are empty.
      std::string taken;
      for (std::size_t i = 0; i < report.taken.size(); ++i)
        if (report.taken[i] && SameText(Utf8(*report.taken[i]), Utf8(table.Key)))
          taken.append(taken.empty() ? "" : ", ").append(Utf8(kRefreshValueNames[i]));
      if (!taken.empty())
        note.append(note.empty() ? "" : "; ").append("the refresh takes " + taken + " here");
      if (!note.empty()) out << "  (" << note << ")\n";
      for (const formats::TVersionString& value : table.Values)
        out << "  " << Padded(WideToAnsi(Printable(value.Name)), 17) << '"'
            << WideToAnsi(Printable(value.Value)) << "\"\n";
    }
    for (const formats::TVarEntry& var : child.Vars) {
      out << Padded(WideToAnsi(Printable(var.Key)), 19);
      // Only "Translation" is known to hold language and code page pairs; other variables get
      // their digits without a reading.
      const bool translation = var.Key == u"Translation";
      for (std::uint32_t t : var.Values) {
        // The low half goes first, so 0x04E40409 prints as 040904E4, the same order as in a table
        // key, and the two can be matched by eye.
        out << ' ' << Hex(t & 0xFFFF, 4) << Hex(t >> 16, 4);
        if (translation)
          out << " (" << TranslationName(std::uint16_t(t & 0xFFFF), std::uint16_t(t >> 16)) << ")";
      }
      out << '\n';
    }
  }
  // No table at all is said once for the whole file. With at least one table, every value is
  // listed, including those found in none.
  if (!report.anyTable) {
    out << "Refresh            finds none of its string tables (" << RefreshTablesText()
        << "): it takes nothing from this file\n";
  } else {
    std::string line;
    for (std::size_t i = 0; i < report.taken.size(); ++i)
      line.append(line.empty() ? "" : ", ")
          .append(Utf8(kRefreshValueNames[i]) + (report.taken[i]
                                                     ? " from " + Printable(Utf8(*report.taken[i]))
                                                     : " from none of its tables"));
    out << "Refresh            " << line << '\n';
  }
}

// Why a file gives nothing, said after its name.
std::string FailureReason(const TVersionBlockRead& read) {
  // Version resources exist here, but not one the read could take, so the message names them
  // instead of claiming that there is no version information.
  if (read.Status == TVersionBlockRead::TStatus::None && !read.Resources.empty()) {
    // One name can occur in several languages, so each is listed once, in directory order: 2, 2
    // and "ABC" give `2, "ABC"`.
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
  bool all = false;    // with `json`: a line for each language's block
  std::string output;  // with `raw`: the file to replace (empty or "-": standard output)
};

// One file's report: of the block the system reads, or of `language`'s.
TFileRead ReadOne(const std::string& path, std::optional<std::uint16_t> language) {
  auto read =
      std::make_shared<const TVersionBlockRead>(formats::ReadVersionBlockOf(path, true, language));
  TFileRead file;
  if (read->Status != TVersionBlockRead::TStatus::Found) {
    file.Error = FailureReason(*read);
    // A distribution's binary has no version information, but may say
    // which package it comes from.
    if (!read->PackageMetadata.empty()) {
      file.Json = [read](TJsonWriter& json) {
        json.Key("PackageMetadata"), json.Value(PackageJson(read->PackageMetadata));
      };
      file.Text = [read, path](std::ostream& out) {
        out << path << '\n';
        PrintPackage(read->PackageMetadata, out);
      };
    }
    return file;
  }
  // The report refers to the read, which the printers keep.
  auto report = std::make_shared<const TFileReport>(Report(path, *read));
  file.Json = [read, report](TJsonWriter& json) { WriteJson(*report, json); };
  file.Text = [read, report](std::ostream& out) { PrintText(*report, out); };
  return file;
}

// With --all, each FILE once for each language of its version resource (the
// blocks a stamp edits), in directory order; once where it has one or none.
std::vector<std::pair<std::string, std::optional<std::uint16_t>>> EachBlock(
    const std::vector<std::string>& files, bool all) {
  std::vector<std::pair<std::string, std::optional<std::uint16_t>>> blocks;
  for (const std::string& path : files) {
    std::vector<std::uint16_t> languages;
    if (all)
      for (const formats::TVersionResource& r : formats::ReadVersionBlockOf(path, true).Resources)
        if (r.Id == 1 && r.Name.empty() &&
            std::find(languages.begin(), languages.end(), r.Language) == languages.end())
          languages.push_back(r.Language);
    if (languages.size() < 2) blocks.emplace_back(path, std::nullopt);
    for (const std::uint16_t language :
         languages.size() < 2 ? std::vector<std::uint16_t>() : languages)
      blocks.emplace_back(path, language);
  }
  return blocks;
}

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
  if (options.raw) {
    const std::string& path = options.files.front();
    const TVersionBlockRead read = formats::ReadVersionBlockOf(path);
    if (read.Status != TVersionBlockRead::TStatus::Found) {
      io.err << "aafident: " + path + ": " + FailureReason(read) + '\n';
      return Failure;
    }
    // As the file stores it: the resource's own size, not the zeros the
    // system's copy reads on in.
    std::string bytes(reinterpret_cast<const char*>(read.Block.data()), read.Block.size());
    if (read.Source && read.Source->Size < bytes.size()) bytes.resize(read.Source->Size);
    if (options.output.empty() || options.output == "-") io.binaryOut = true;
    return WriteOutput(options.output, bytes, io.out, io.err) ? Success : Failure;
  }
  const auto blocks = EachBlock(options.files, options.all);
  std::vector<std::string> paths;
  for (const auto& block : blocks)
    paths.push_back(block.first);
  // PrintEachFile reads the paths in turn: the n-th read is the n-th block's.
  std::size_t next = 0;
  return PrintEachFile(paths, options.json, io, [&](const std::string& path) {
    return ReadOne(path, blocks[next++].second);
  });
}

}  // namespace

TCommand AddVersionInfoCommand(CLI::App& app) {
  auto options = std::make_shared<TVersionInfoOptions>();
  CLI::App* versioninfo = app.add_subcommand(
      "versioninfo", "print the version information that each FILE carries, in one process");
  versioninfo->footer(
      "Exit status: 0 when every FILE was read; 1 when a FILE cannot be opened, is no PE or\n"
      "ELF executable, or carries no (or malformed) version information (the other FILEs are\n"
      "read all the same), or the output cannot be written; 2 for bad usage.\n");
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
      ->add_flag("--all", options->all,
                 "with --json: a line for each language's version resource (name 1) of a PE "
                 "FILE, each with its \"Resource\", so that stamp --from applies each to its "
                 "own; one line where it has one")
      ->needs(json);
  versioninfo
      ->add_option("--output", options->output,
                   "with --raw: replace FILE with the block (-: standard output)")
      ->type_name("FILE")
      ->needs(raw);
  return {versioninfo, [options](TCommandIO& io) { return PrintVersionInfo(*options, io); }};
}

}  // namespace aafpack
