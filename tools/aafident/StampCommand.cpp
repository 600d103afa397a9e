#include "tools/aafident/StampCommand.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>

#include <aafpack/AAFPack.h>
#include "formats/ByteReader.h"
#include "formats/VersionStamp.h"
#include "formats/elf/ELFFile.h"
#include "formats/pe/ResourceTree.h"
#include "formats/version/VersionInfo.h"
#include "platform/Platform.h"
#include "tools/aafident/Files.h"
#include "tools/aafident/VersionEdits.h"
#include "tools/aafident/VersionNames.h"
#include "tools/aafident/VersionReasons.h"

namespace aafpack {
namespace {

using formats::TVersionBlock;
using TFormat = formats::TVersionBlockRead::TFormat;

struct TStampOptions {
  std::string file;
  std::vector<TStringEdit> edits;
  std::optional<std::string> table, file_version, product_version, flags, file_os, file_type,
      file_subtype, from, language, output;
  bool dry_run = false, verbose = false, strip_signature = false;
};

std::u16string Wide(const std::string& text, const std::string& option) {
  std::u16string wide;
  if (!platform::Utf8ToUtf16(text, wide))
    throw EUsageError(option + ": the value is not UTF-8 text");
  return wide;
}

std::uint32_t Named(std::optional<std::uint32_t> value, const std::string& option,
                    const std::string& text) {
  if (!value) throw EUsageError(option + " '" + text + "': not a name that versioninfo prints");
  return *value;
}

// --language's LANGID: decimal as versioninfo --json prints it (1033), or
// hexadecimal after 0x (0x0409); a leading zero could be either, so it is
// refused.
std::uint16_t LanguageOption(const std::string& text) {
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const std::string digits = hex ? text.substr(2) : text;
  std::uint32_t language = 0;
  const char* end = digits.data() + digits.size();
  const auto [at, error] = std::from_chars(digits.data(), end, language, hex ? 16 : 10);
  if (digits.empty() || error != std::errc() || at != end || language > 0xFFFF ||
      (!hex && digits.size() > 1 && digits[0] == '0'))
    throw EUsageError("--language '" + text +
                      "': a language is a LANGID in decimal, as versioninfo --json prints it "
                      "(1033), or in hexadecimal after 0x (0x0409)");
  return static_cast<std::uint16_t>(language);
}

// The options as edits, every usage error found before the file is opened.
TVersionEdits ReadEdits(const TStampOptions& o) {
  TVersionEdits edits;
  edits.Strings = o.edits;
  if (o.language) edits.NewLanguage = LanguageOption(*o.language);
  if (o.table) {
    edits.Table = Wide(*o.table, "--table");
    const auto translation = formats::TableTranslation(*edits.Table);
    if (!translation)
      throw EUsageError("--table '" + *o.table +
                        "': a table key is eight hexadecimal digits, as 040904E4");
    std::tie(edits.NewLanguage, edits.NewCodePage) = *translation;
  }
  if (o.file_version) edits.FileVersion = VersionNumbers(*o.file_version, "--file-version");
  if (o.product_version)
    edits.ProductVersion = VersionNumbers(*o.product_version, "--product-version");
  if (o.flags) {
    edits.Flags = 0;
    for (std::size_t at = 0; at <= o.flags->size();) {
      const std::size_t comma = std::min(o.flags->find(',', at), o.flags->size());
      const std::string name = o.flags->substr(at, comma - at);
      if (name.empty())
        throw EUsageError("--flags '" + *o.flags + "': a flag's name is empty (none: no flags)");
      if (name != "none") *edits.Flags |= Named(FileFlagFromName(name), "--flags", name);
      at = comma + 1;
    }
  }
  if (o.file_os) edits.FileOS = Named(FileOSFromName(*o.file_os), "--file-os", *o.file_os);
  if (o.file_type)
    edits.FileType = Named(FileTypeFromName(*o.file_type), "--file-type", *o.file_type);
  if (o.file_subtype) {
    // A driver's or a font's, as the file type says; the file's own where
    // --file-type does not.
    const auto of = [&](std::uint32_t type) { return FileSubtypeFromName(type, *o.file_subtype); };
    if (edits.FileType ? !of(*edits.FileType) : !of(kFileTypeDriver) && !of(kFileTypeFont))
      throw EUsageError("--file-subtype '" + *o.file_subtype +
                        "': not a subtype name that versioninfo prints");
    edits.FileSubtype = *o.file_subtype;
  }
  if (o.from) edits.From = TVersionJson::Read(*o.from);
  if (o.output && o.output->empty()) throw EUsageError("--output: the file name is empty");
  return edits;
}

// A block too long for its 16-bit lengths.
struct ETooLong {
  std::size_t Size;
};

// What a stamp said about each block it edited, for --verbose and --dry-run.
struct TLog {
  std::vector<std::pair<std::uint16_t, std::vector<std::string>>> Blocks;
  std::map<std::string, std::size_t> Missing;  // a --remove's option: the blocks without it
  std::vector<std::byte> Last;                 // the last block written
};

// The component's refresh reads only its own tables: a block edited without
// one is said with --verbose.
std::string NoRefreshTableLine() {
  std::string tables;
  for (std::u16string_view key : kRefreshStringTables)
    tables.append(tables.empty() ? "" : ", ").append(platform::Utf16ToUtf8(key));
  return "the component's refresh finds none of its string tables (" + tables + ")";
}

formats::TBlockEdit EditOf(const TVersionEdits& edits, TLog& log) {
  return [&edits, &log](std::uint16_t language, std::span<const std::byte> old) {
    TEditNotes notes;
    const std::optional<TVersionBlock> block = edits.Apply(old, notes);
    // A block that does not read is left as it is.
    if (!block) return std::vector<std::byte>(old.begin(), old.end());
    std::vector<std::byte> bytes = block->Serialize();
    if (bytes.size() > formats::kMaxWrittenBlock) throw ETooLong{bytes.size()};
    for (const std::string& option : notes.Missing)
      ++log.Missing[option];
    std::vector<std::string> lines =
        ChangeLines(old.empty() ? std::nullopt : TVersionBlock::Parse(old), *block);
    if (notes.NoRefreshTable && !lines.empty()) lines.push_back(NoRefreshTableLine());
    log.Blocks.emplace_back(language, std::move(lines));
    log.Last = bytes;
    return bytes;
  };
}

// The ELF file `path` with a new version note made by objcopy, where it has
// none or its note has no room for the new block: the path of objcopy's
// output in `folder`, or nothing with the reason. The note is not loaded
// (objcopy cannot grow a section that a segment holds): it is removed and
// added anew, with room for later stamps as resnote links it, and read
// through the section headers.
std::optional<std::string> NoteByObjcopy(const std::string& path, bool big,
                                         std::span<const std::byte> block,
                                         const std::string& folder, std::string& reason) {
  const std::string note = folder + "/note", out = folder + "/out";
  const auto bytes =
      formats::ELFNoteFor(formats::kVersionNote, formats::VersionNoteDescriptor(block), big);
  if (auto failed = platform::ReplaceFileContents(
          note, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    reason = *failed;
    return std::nullopt;
  }
  const std::string section = ".note.versioninfo=" + note;
  // "--" keeps a FILE that starts with "-" a file.
  const std::vector<std::string> argv{"objcopy",
                                      "--remove-section",
                                      ".note.versioninfo",
                                      "--add-section",
                                      section,
                                      "--set-section-flags",
                                      ".note.versioninfo=noload,readonly",
                                      "--",
                                      path,
                                      out};
  if (auto said = platform::RunProgram(argv, [&] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
      })) {
    reason = "objcopy: " + *said;
    return std::nullopt;
  }
  return out;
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

// Says what changed: each block's lines, its language before them where the
// file has several.
void SayChanges(const TStampOptions& options, const TLog& log, std::ostream& out) {
  const bool several = log.Blocks.size() > 1;
  for (const auto& [language, lines] : log.Blocks)
    for (const std::string& line : lines) {
      out << options.file << ": ";
      if (several) out << "language " << Hex(language, 4) << ": ";
      out << line << '\n';
    }
}

// Where objcopy gives the note room, its output is what is written: its
// folder goes once that is closed (declared first, so gone last).
struct TRewritten {
  TFolderRemoval Folder;
  std::optional<platform::TReadFile> File;
  std::optional<formats::TByteReader> Reader;
};

// The ELF file's note made anew by objcopy, with `block`, where the note is
// missing or has no room: `stamped` copies objcopy's output whole (or, with
// --dry-run, says what objcopy would do); the reason where it cannot.
std::optional<std::string> NoteAnew(const TStampOptions& options, formats::TByteReader& bytes,
                                    const formats::TVersionBlockRead& read,
                                    std::span<const std::byte> block, TRewritten& rewritten,
                                    formats::TStampResult& stamped) {
  const std::string refused = *stamped.Refused;
  stamped = {std::nullopt, {}, std::nullopt, {}, false};
  if (options.dry_run) {
    stamped.Notes.push_back("objcopy would make the note anew");
    return std::nullopt;
  }
  std::string reason;
  rewritten.Folder.Path = platform::MakeTemporaryFolder(reason);
  const bool big = formats::TELFFile::Read(bytes)->BigEndian();
  const auto out = rewritten.Folder.Path
                       ? NoteByObjcopy(options.file, big, block, *rewritten.Folder.Path, reason)
                       : std::nullopt;
  if (out) rewritten.File.emplace(*out);
  if (!out || !rewritten.File->IsOpen()) {
    if (out) reason = rewritten.File->ErrorText();
    return refused + ", and objcopy could not give it room: " + reason;
  }
  rewritten.Reader.emplace(*rewritten.File);
  stamped.Pieces.push_back({0, rewritten.File->Size(), {}});
  stamped.Notes.push_back(read.NoteWhere.empty()
                              ? "objcopy added the note"
                              : "objcopy made the note anew, with room for the new block");
  return std::nullopt;
}

// Where --language names a block that the system's version library will not
// read (it reads neutral, then English (US), then the first), the line that
// says so.
std::optional<std::string> UnreadLanguage(formats::TByteReader& bytes, std::uint16_t language) {
  const auto image = formats::TPEImage::Read(bytes);
  if (!image) return std::nullopt;
  const auto tree = formats::TResourceTree::Read(*image);
  const auto languages = tree ? tree->VersionLanguages() : std::nullopt;
  const auto chosen = languages ? formats::ChosenLanguageWith(*languages, language) : std::nullopt;
  if (!chosen || *chosen == language) return std::nullopt;
  return "no reader reads this block; they read language " + Hex(*chosen, 4) + "'s";
}

TExitStatus Stamp(const TStampOptions& options, TCommandIO& io) {
  using enum TExitStatus;
  const TVersionEdits edits = ReadEdits(options);
  const auto fail = [&](const std::string& reason) {
    io.err << "aafident: " << options.file << ": " << reason << '\n';
    return Failure;
  };
  // The stamped file is binary, as versioninfo --raw's block is.
  if (options.output == "-" && io.outIsTerminal) {
    io.err << "aafident: stamp --output -: binary data is not written to a terminal\n";
    return Failure;
  }
  platform::TReadFile original(options.file);
  if (!original.IsOpen()) return fail(original.ErrorText());
  formats::TByteReader bytes(original);
  const formats::TVersionBlockRead read = formats::ReadVersionBlockOf(bytes);
  if ((read.Format != TFormat::PE && read.Format != TFormat::ELF) ||
      read.Status == formats::TVersionBlockRead::TStatus::Truncated)
    return fail(VersionReadReason(read));
  if (read.Status == formats::TVersionBlockRead::TStatus::Malformed)
    return fail("malformed version information");

  TLog log;
  formats::TStampResult stamped;
  TRewritten rewritten;
  try {
    const formats::TBlockEdit edit = EditOf(edits, log);
    if (read.Format == TFormat::PE) {
      std::optional<std::uint16_t> only;
      if (options.language) only = edits.NewLanguage;
      stamped = formats::StampPE(bytes, edit, {only, options.strip_signature});
      if (only && !stamped.Refused && !stamped.Unchanged)
        if (auto unread = UnreadLanguage(bytes, *only)) {
          stamped.Notes.push_back("language " + Hex(*only, 4) + ": " + *unread);
          for (auto& [language, lines] : log.Blocks)
            if (language == *only) lines.push_back(*unread);
        }
    } else {
      stamped = formats::StampELFInPlace(bytes, edit);
      if (stamped.Refused) {
        if (log.Blocks.empty()) edit(0, {});
        if (auto failed = NoteAnew(options, bytes, read, log.Last, rewritten, stamped))
          return fail(*failed);
      }
    }
  } catch (const ETooLong& e) {
    return fail("the version information would be " + std::to_string(e.Size) +
                " bytes, more than the 65535 that its lengths can say");
  }
  if (stamped.Refused) return fail(*stamped.Refused);
  const std::size_t blocks = log.Blocks.size();
  for (const auto& [option, count] : log.Missing)
    if (count == blocks) io.err << "aafident: " << option << ": no string table holds it\n";
  std::ostream& said = options.output == "-" ? io.err : io.out;
  // What was done is said once it is done; with --dry-run, what would be.
  const auto say = [&] {
    if (options.verbose || options.dry_run) SayChanges(options, log, said);
    for (const std::string& note : stamped.Notes)
      io.err << "aafident: " << options.file << ": " << note << '\n';
    if (stamped.Unchanged && (options.verbose || options.dry_run))
      said << options.file << ": no change\n";
    return Success;
  };
  // Nothing to write where nothing changes in place.
  if (options.dry_run || (stamped.Unchanged && !options.output)) return say();
  const formats::TByteReader& source = rewritten.Reader ? *rewritten.Reader : bytes;
  if (options.output == "-") io.binaryOut = true;
  // FILE itself is replaced unless --output says otherwise (- : standard
  // output); a new file takes FILE's mode.
  if (!WriteOutput(
          options.output.value_or(options.file),
          [&](const platform::TByteSink& write) { return stamped.Write(source, write); }, io.out,
          io.err, options.file))
    return Failure;
  return say();
}

}  // namespace

TCommand AddStampCommand(CLI::App& app) {
  auto options = std::make_shared<TStampOptions>();
  CLI::App* stamp = app.add_subcommand(
      "stamp", "set the version information of a PE or ELF file, losing nothing else of it");
  stamp->footer(
      "Exit status: 0 when FILE was stamped, needed no change, or (--dry-run) was read; 1 when\n"
      "FILE cannot be opened, is no PE or ELF executable, is damaged, cannot take the block,\n"
      "or the output cannot be written (FILE is then as it was); 2 for bad usage, a --from\n"
      "file that does not read, or a VALUE that does not fit its field.\n");
  stamp->add_option("FILE", options->file, "the executable (PE or ELF) to stamp")->required();
  const auto edit = [&](const char* name, bool remove, const char* type, const char* help) {
    stamp
        ->add_option_function<std::string>(
            name,
            [options, remove, name](const std::string& s) {
              const std::string option = std::string(name) + " '" + s + "'";
              const std::size_t eq = remove ? s.size() : s.find('=');
              if (eq == std::string::npos || eq == 0)
                throw EUsageError(option +
                                  (remove ? ": a NAME is needed" : ": expected NAME=VALUE"));
              options->edits.push_back({remove, Wide(s.substr(0, eq), option),
                                        remove ? u"" : Wide(s.substr(eq + 1), option), option});
            },
            help)
        ->type_name(type)
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  // An option given once, its value kept even where it is empty.
  const auto once = [&](const char* name, std::optional<std::string> TStampOptions::*field,
                        const char* type, const char* help) {
    stamp
        ->add_option_function<std::string>(
            name, [options, field](const std::string& s) { (*options).*field = s; }, help)
        ->type_name(type);
  };
  edit("--set", false, "NAME=VALUE",
       "set the string value NAME (CompanyName, ProductName, ... or any other) in every string "
       "table, or in --table's");
  edit("--remove", true, "NAME", "remove the string value NAME");
  once("--table", &TStampOptions::table, "KEY",
       "the one string table to edit (as 040904E4), made with its translation when missing");
  // A version's numbers, and its text as a string edit in the order given,
  // so that a later --set of the same value wins over it, and it over an
  // earlier one.
  const auto version = [&](const char* name, std::optional<std::string> TStampOptions::*field,
                           const char16_t* value, const char* help) {
    stamp
        ->add_option_function<std::string>(
            name,
            [options, field, name, value](const std::string& s) {
              const std::string option = std::string(name) + " '" + s + "'";
              if ((*options).*field) throw EUsageError(std::string(name) + " may be given once");
              (*options).*field = s;
              options->edits.push_back({false, value, Wide(s, option), option});
            },
            help)
        ->type_name("A.B.C.D")
        ->trigger_on_parse();
  };
  version("--file-version", &TStampOptions::file_version, u"FileVersion",
          "the fixed file version and the FileVersion string");
  version("--product-version", &TStampOptions::product_version, u"ProductVersion",
          "the fixed product version and the ProductVersion string");
  once("--flags", &TStampOptions::flags, "NAME,...",
       "the file flags by the names versioninfo prints (debug, prerelease, patched, private "
       "build, info inferred, special build; none)");
  once("--file-os", &TStampOptions::file_os, "NAME", "the OS, as VOS_NT_WINDOWS32");
  once("--file-type", &TStampOptions::file_type, "NAME", "the file type, as VFT_APP");
  once("--file-subtype", &TStampOptions::file_subtype, "NAME", "a driver's or font's subtype");
  once("--from", &TStampOptions::from, "FILE.json",
       "apply the object that versioninfo --json prints (its numbers, its string tables, which "
       "become the file's, and its translations)");
  once("--language", &TStampOptions::language, "LANGID",
       "edit only the version resource of this language (made where the file lacks it); "
       "without it every language is edited, and new version information is 0409's");
  once(
      "--output", &TStampOptions::output, "OUT",
      "write the stamped file here instead of replacing FILE (-: standard output, not a terminal)");
  stamp->add_flag("--dry-run", options->dry_run,
                  "say on standard output what would change, and write nothing");
  stamp->add_flag("--verbose", options->verbose, "say each change on standard output, old -> new");
  stamp->add_flag("--strip-signature", options->strip_signature,
                  "remove a PE file's signature, which a change would break");
  return {stamp, [options](TCommandIO& io) { return Stamp(*options, io); }};
}

}  // namespace aafpack
