#include "tools/aafident/StampCommand.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "platform/Platform.h"
#include "platform/VersionInfo.h"
#include "platform/VersionStamp.h"
#include "tools/aafident/Json.h"
#include "tools/aafident/Values.h"
#include "tools/aafident/VersionNames.h"

namespace aafpack {
namespace {

using platform::TFixedFileInfo;
using platform::TVersionBlock;

// The room a note that objcopy makes keeps for later stamps, as resnote's.
constexpr std::size_t kNoteReserve = 1024;

// One edit of a string value, in the order given.
struct TStringEdit {
  bool Remove = false;
  std::u16string Name, Value;
  std::string Option;  // as given, for messages
};

struct TStampOptions {
  std::string file;
  std::vector<TStringEdit> edits;
  std::string table;
  std::string file_version, product_version, flags, file_os, file_type, file_subtype;
  std::string from;
  std::string language = "0409";
  std::string output;
  bool dry_run = false, verbose = false, strip_signature = false;
};

// A string of --from's JSON, as JsonParse reads it.
std::u16string JsonWide(const nlohmann::json& value, const std::string& option) {
  const auto wide = JsonText16(value.get<std::string>());
  if (!wide) throw EUsageError(option + ": a string is not UTF-8 text");
  return *wide;
}

std::u16string Wide(const std::string& text, const std::string& option) {
  std::u16string wide;
  if (!platform::Utf8ToUtf16(text, wide))
    throw EUsageError(option + ": the value is not UTF-8 text");
  return wide;
}

// "A.B.C.D" as the fixed file info's two numbers.
std::pair<std::uint32_t, std::uint32_t> VersionNumbers(const std::string& text,
                                                       const std::string& option) {
  std::uint32_t parts[4];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    const auto [next, error] = std::from_chars(p, end, parts[i]);
    if (error != std::errc() || next == p || parts[i] > 0xFFFF ||
        (i < 3 && (next == end || *next != '.')) || (i == 3 && next != end))
      throw EUsageError(option + " " + text + ": a version is four numbers 0 to 65535, as 1.2.3.4");
    p = next + 1;
  }
  return {parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

// The block's fixed file info, made as a new block has it where it has none.
TFixedFileInfo& FixedOf(TVersionBlock& block) {
  if (!block.FixedFileInfo) block.FixedFileInfo = TVersionBlock::New(0x0409, 1200).FixedFileInfo;
  return *block.FixedFileInfo;
}

std::uint32_t Named(std::optional<std::uint32_t> value, const std::string& option,
                    const std::string& text) {
  if (!value) throw EUsageError(option + " " + text + ": not a name that versioninfo prints");
  return *value;
}

// The object that versioninfo --json prints, applied to `block`: its fixed
// file info's numbers, its string tables (the block's become exactly these)
// and its translations.
void ApplyJson(TVersionBlock& block, const std::string& path) {
  std::string reason;
  const auto text = ReadFile(path, reason);
  if (!text) throw EUsageError("--from " + path + ": " + reason);
  nlohmann::json json;
  try {
    json = JsonParse(*text);
  } catch (const nlohmann::json::exception& e) {
    throw EUsageError("--from " + path + ": not JSON: " + e.what());
  }
  try {
    if (json.contains("FixedFileInfo")) {
      const auto& f = json["FixedFileInfo"];
      TFixedFileInfo& fixed = FixedOf(block);
      for (auto [name, field] : {std::pair{"FileVersionMS", &fixed.FileVersionMS},
                                 {"FileVersionLS", &fixed.FileVersionLS},
                                 {"ProductVersionMS", &fixed.ProductVersionMS},
                                 {"ProductVersionLS", &fixed.ProductVersionLS},
                                 {"FileFlagsMask", &fixed.FileFlagsMask},
                                 {"FileFlags", &fixed.FileFlags},
                                 {"FileOS", &fixed.FileOS},
                                 {"FileType", &fixed.FileType},
                                 {"FileSubtype", &fixed.FileSubtype}})
        if (f.contains(name)) *field = f[name].get<std::uint32_t>();
    }
    if (json.contains("StringTables")) {
      std::vector<std::u16string> keys;
      for (const auto& t : json["StringTables"]) {
        keys.push_back(JsonWide(t["key"], "--from " + path));
        platform::TStringTable& table = block.Table(keys.back());
        table.Values.clear();
        for (const auto& v : t["values"])
          table.Values.push_back(
              {JsonWide(v["name"], "--from " + path), JsonWide(v["value"], "--from " + path)});
      }
      for (platform::TVersionChild& child : block.Children)
        std::erase_if(child.Tables, [&](const platform::TStringTable& t) {
          return std::find(keys.begin(), keys.end(), t.Key) == keys.end();
        });
    }
    if (json.contains("Translations")) {
      std::vector<std::uint32_t> translations;
      for (const auto& t : json["Translations"])
        translations.push_back(t["language"].get<std::uint32_t>() |
                               t["codePage"].get<std::uint32_t>() << 16);
      for (platform::TVersionChild& child : block.Children)
        for (platform::TVarEntry& var : child.Vars)
          if (var.Key == u"Translation") var.Values = translations;
    }
  } catch (const nlohmann::json::exception& e) {
    throw EUsageError("--from " + path + ": not what versioninfo --json prints: " + e.what());
  }
}

// The changes from `before` to `after`, one line each, old → new.
std::vector<std::string> Changes(const std::optional<TVersionBlock>& before,
                                 const TVersionBlock& after) {
  std::vector<std::string> lines;
  const auto utf8 = [](std::u16string_view s) { return platform::Utf16ToUtf8(s); };
  if (!before) lines.push_back("new version information");
  const TFixedFileInfo none{};
  const TFixedFileInfo& a = before && before->FixedFileInfo ? *before->FixedFileInfo : none;
  if (after.FixedFileInfo) {
    const TFixedFileInfo& b = *after.FixedFileInfo;
    if (a.FileVersionMS != b.FileVersionMS || a.FileVersionLS != b.FileVersionLS)
      lines.push_back("File version: " + VersionText(a.FileVersionMS, a.FileVersionLS) + " -> " +
                      VersionText(b.FileVersionMS, b.FileVersionLS));
    if (a.ProductVersionMS != b.ProductVersionMS || a.ProductVersionLS != b.ProductVersionLS)
      lines.push_back("Product version: " + VersionText(a.ProductVersionMS, a.ProductVersionLS) +
                      " -> " + VersionText(b.ProductVersionMS, b.ProductVersionLS));
    for (auto [name, x, y] : {std::tuple{"Flags", a.FileFlags, b.FileFlags},
                              {"Flags mask", a.FileFlagsMask, b.FileFlagsMask},
                              {"OS", a.FileOS, b.FileOS},
                              {"Type", a.FileType, b.FileType},
                              {"Subtype", a.FileSubtype, b.FileSubtype}})
      if (x != y)
        lines.push_back(std::string(name) + ": " + std::to_string(x) + " -> " + std::to_string(y));
  }
  std::vector<const platform::TStringTable*> old_tables;
  if (before) old_tables = before->StringTables();
  for (const platform::TStringTable* t : after.StringTables()) {
    const platform::TStringTable* o = nullptr;
    for (const auto* candidate : old_tables)
      if (candidate->Key == t->Key) o = candidate;
    if (!o) lines.push_back("String table " + utf8(t->Key) + ": new");
    for (const platform::TVersionString& v : t->Values) {
      const platform::TVersionString* old = nullptr;
      if (o)
        for (const auto& ov : o->Values)
          if (ov.Name == v.Name) old = &ov;
      if (!old || old->Value != v.Value)
        lines.push_back(utf8(t->Key) + " " + utf8(v.Name) + ": " +
                        (old ? "\"" + utf8(old->Value) + "\"" : std::string("(none)")) + " -> \"" +
                        utf8(v.Value) + "\"");
    }
    if (o)
      for (const auto& ov : o->Values)
        if (std::none_of(t->Values.begin(), t->Values.end(),
                         [&](const platform::TVersionString& v) { return v.Name == ov.Name; }))
          lines.push_back(utf8(t->Key) + " " + utf8(ov.Name) + ": \"" + utf8(ov.Value) +
                          "\" -> (removed)");
  }
  return lines;
}

// A temporary folder, removed with everything in it when this goes.
struct TFolderRemoval {
  std::optional<std::string> Path;
  TFolderRemoval() = default;
  TFolderRemoval(const TFolderRemoval&) = delete;
  TFolderRemoval& operator=(const TFolderRemoval&) = delete;
  ~TFolderRemoval() {
    std::error_code ignored;
    if (Path) std::filesystem::remove_all(*Path, ignored);
  }
};

// The ELF file `path` with a new version note made by objcopy, where it has
// none or its note has no room for the new block: the path of objcopy's
// output in `folder`, or nothing with the reason. A note too small is removed
// and added anew (objcopy cannot grow a section that a segment holds), with
// room for later stamps as resnote links it.
std::optional<std::string> NoteByObjcopy(const std::string& path, std::span<const std::byte> file,
                                         std::span<const std::byte> block,
                                         const std::string& folder, std::string& reason) {
  const std::string note = folder + "/note", out = folder + "/out";
  std::vector<std::byte> reserved(block.begin(), block.end());
  reserved.resize(block.size() + kNoteReserve);
  const auto note_bytes = platform::VersionNoteFor(file, reserved);
  if (auto failed = platform::ReplaceFileContents(
          note,
          std::string_view(reinterpret_cast<const char*>(note_bytes.data()), note_bytes.size()))) {
    reason = *failed;
    return std::nullopt;
  }
  const std::string section = std::string(".note.versioninfo=") + note;
  std::vector<std::string> argv{"objcopy"};
  argv.insert(argv.end(), {"--remove-section", ".note.versioninfo", "--add-section", section,
                           "--set-section-flags", ".note.versioninfo=alloc,readonly"});
  // "--" keeps a FILE that starts with "-" a file.
  argv.insert(argv.end(), {"--", path, out});
  if (auto said = platform::RunProgram(argv)) {
    reason = "objcopy: " + *said;
    return std::nullopt;
  }
  return out;
}

TExitStatus Stamp(const TStampOptions& options, TCommandIO& io) {
  using enum TExitStatus;
  const auto fail = [&](const std::string& reason) {
    io.err << "aafident: " << options.file << ": " << reason << '\n';
    return Failure;
  };
  std::uint32_t language = 0;
  {
    const auto [end, error] = std::from_chars(
        options.language.data(), options.language.data() + options.language.size(), language, 16);
    if (error != std::errc() || end != options.language.data() + options.language.size() ||
        language > 0xFFFF)
      throw EUsageError("--language " + options.language +
                        ": a language is a LANGID in hexadecimal, as 0409");
  }
  // The file is mapped and read where the stamp looks, and copied in blocks:
  // a large one is never held whole.
  platform::TReadFile original(options.file);
  if (!original.IsOpen()) return fail(original.ErrorText());
  const std::span<const std::byte> file = original.Map();
  if (original.Size() && file.empty()) return fail(std::strerror(errno ? errno : ENOMEM));
  const platform::TVersionBlockRead read = platform::ReadVersionBlockOf(options.file);
  using F = platform::TVersionBlockRead::TFormat;
  if (read.Format != F::PE && read.Format != F::ELF) return fail(VersionReadReason(read));
  if (read.Status == platform::TVersionBlockRead::TStatus::Malformed)
    return fail("malformed version information");
  std::optional<TVersionBlock> before;
  if (read.Status == platform::TVersionBlockRead::TStatus::Found) {
    // As the file stores it: a PE resource's own size.
    std::vector<std::byte> stored = read.Block;
    if (read.Source && read.Source->Size < stored.size()) stored.resize(read.Source->Size);
    before = TVersionBlock::Parse(stored);
  }
  TVersionBlock block =
      before ? *before : TVersionBlock::New(static_cast<std::uint16_t>(language), 1200);

  if (!options.from.empty()) ApplyJson(block, options.from);
  const std::optional<std::u16string> table =
      options.table.empty() ? std::nullopt
                            : std::optional<std::u16string>(Wide(options.table, "--table"));
  for (const TStringEdit& edit : options.edits)
    if (edit.Remove) {
      if (!block.RemoveString(edit.Name, table))
        io.err << "aafident: " << edit.Option << ": no string table holds it\n";
    } else {
      block.SetString(edit.Name, edit.Value, table);
    }
  TFixedFileInfo& fixed = FixedOf(block);
  if (!options.file_version.empty()) {
    std::tie(fixed.FileVersionMS, fixed.FileVersionLS) =
        VersionNumbers(options.file_version, "--file-version");
    block.SetString(u"FileVersion", Wide(options.file_version, "--file-version"), table);
  }
  if (!options.product_version.empty()) {
    std::tie(fixed.ProductVersionMS, fixed.ProductVersionLS) =
        VersionNumbers(options.product_version, "--product-version");
    block.SetString(u"ProductVersion", Wide(options.product_version, "--product-version"), table);
  }
  if (!options.flags.empty()) {
    std::uint32_t flags = 0;
    for (std::size_t at = 0; at <= options.flags.size();) {
      const std::size_t comma = std::min(options.flags.find(',', at), options.flags.size());
      const std::string name = options.flags.substr(at, comma - at);
      if (!name.empty() && name != "none") flags |= Named(FileFlagFromName(name), "--flags", name);
      at = comma + 1;
    }
    fixed.FileFlags = flags;
    fixed.FileFlagsMask |= flags;
  }
  if (!options.file_os.empty())
    fixed.FileOS = Named(FileOSFromName(options.file_os), "--file-os", options.file_os);
  if (!options.file_type.empty())
    fixed.FileType = Named(FileTypeFromName(options.file_type), "--file-type", options.file_type);
  if (!options.file_subtype.empty())
    fixed.FileSubtype = Named(FileSubtypeFromName(fixed.FileType, options.file_subtype),
                              "--file-subtype", options.file_subtype);

  const std::vector<std::string> changes = Changes(before, block);
  if (options.verbose || options.dry_run)
    for (const std::string& line : changes)
      io.err << "aafident: " << options.file << ": " << line << '\n';
  const std::vector<std::byte> bytes = block.Serialize();
  platform::TStampResult stamped;
  // Where objcopy gives the note room, its output is what is written; its
  // folder goes once that is closed (declared after, so closed first).
  TFolderRemoval folder;
  std::optional<platform::TReadFile> rewritten;
  if (read.Format == F::PE) {
    stamped = platform::StampPE(file, bytes,
                                {static_cast<std::uint16_t>(language), options.strip_signature});
  } else {
    stamped = platform::StampELFInPlace(file, bytes);
    if (stamped.Refused && options.dry_run) {
      stamped = {std::nullopt, {}, std::nullopt, {"objcopy would make the note anew"}};
    } else if (stamped.Refused) {
      std::string reason;
      folder.Path = platform::MakeTemporaryFolder(reason);
      const auto out = folder.Path ? NoteByObjcopy(options.file, file, bytes, *folder.Path, reason)
                                   : std::nullopt;
      if (out) rewritten.emplace(*out);
      if (!out || !rewritten->IsOpen()) {
        if (out) reason = rewritten->ErrorText();
        return fail(*stamped.Refused + ", and objcopy could not give it room: " + reason);
      }
      stamped = {std::nullopt,
                 {{0, rewritten->Size(), {}}},
                 std::nullopt,
                 {before ? "objcopy made the note anew, with room for the new block"
                         : "objcopy added the note"}};
    }
  }
  if (stamped.Refused) return fail(*stamped.Refused);
  for (const std::string& note : stamped.Notes)
    io.err << "aafident: " << options.file << ": " << note << '\n';
  if (options.dry_run) return Success;
  const platform::TReadFile& source = rewritten ? *rewritten : original;
  // FILE itself is replaced unless --output says otherwise (- : standard output).
  return WriteOutput(
             options.output.empty() ? options.file : options.output,
             [&](const platform::TByteSink& write) { return stamped.Write(source, write); }, io.out,
             io.err)
             ? Success
             : Failure;
}

}  // namespace

TCommand AddStampCommand(CLI::App& app) {
  auto options = std::make_shared<TStampOptions>();
  CLI::App* stamp = app.add_subcommand(
      "stamp", "set the version information of a PE or ELF file, losing nothing else of it");
  stamp->add_option("FILE", options->file, "the executable (PE or ELF) to stamp")->required();
  const auto edit = [&](const char* name, bool remove, const char* type, const char* help) {
    stamp
        ->add_option_function<std::string>(
            name,
            [options, remove, name](const std::string& s) {
              const std::string option = std::string(name) + " " + s;
              const std::size_t eq = remove ? s.size() : s.find('=');
              if (eq == std::string::npos || eq == 0)
                throw EUsageError(option + ": expected NAME=VALUE");
              options->edits.push_back({remove, Wide(s.substr(0, eq), option),
                                        remove ? u"" : Wide(s.substr(eq + 1), option), option});
            },
            help)
        ->type_name(type)
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  edit("--set", false, "NAME=VALUE",
       "set the string value NAME (CompanyName, ProductName, ... or any other) in every string "
       "table, or in --table's");
  edit("--remove", true, "NAME", "remove the string value NAME");
  stamp
      ->add_option("--table", options->table,
                   "the one string table to edit (as 040904B0), made with its translation when "
                   "missing")
      ->type_name("KEY");
  stamp
      ->add_option("--file-version", options->file_version,
                   "the fixed file version and the FileVersion string")
      ->type_name("A.B.C.D");
  stamp
      ->add_option("--product-version", options->product_version,
                   "the fixed product version and the ProductVersion string")
      ->type_name("A.B.C.D");
  stamp
      ->add_option("--flags", options->flags,
                   "the file flags by the names versioninfo prints (debug, prerelease, patched, "
                   "private build, info inferred, special build; none)")
      ->type_name("NAME,...");
  stamp->add_option("--file-os", options->file_os, "the OS, as VOS_NT_WINDOWS32")
      ->type_name("NAME");
  stamp->add_option("--file-type", options->file_type, "the file type, as VFT_APP")
      ->type_name("NAME");
  stamp->add_option("--file-subtype", options->file_subtype, "a driver's or font's subtype")
      ->type_name("NAME");
  stamp
      ->add_option("--from", options->from,
                   "apply the object that versioninfo --json prints (its numbers, string tables "
                   "and translations)")
      ->type_name("FILE.json");
  stamp
      ->add_option("--language", options->language,
                   "the language of version information the file does not have yet (default "
                   "0409)")
      ->type_name("LANGID");
  stamp
      ->add_option("--output", options->output,
                   "write the stamped file here instead of replacing FILE (-: standard output)")
      ->type_name("OUT");
  stamp->add_flag("--dry-run", options->dry_run, "say what would change, and write nothing");
  stamp->add_flag("--verbose", options->verbose, "say each change, old -> new");
  stamp->add_flag("--strip-signature", options->strip_signature,
                  "remove a PE file's signature, which a change would break");
  return {stamp, [options](TCommandIO& io) { return Stamp(*options, io); }};
}

}  // namespace aafpack
