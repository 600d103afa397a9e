#include "tools/aafident/StampCommand.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>

#include "formats/ByteReader.h"
#include "formats/VersionStamp.h"
#include "formats/elf/ELFFile.h"
#include "formats/pe/ResourceTree.h"
#include "formats/version/VersionInfo.h"
#include "platform/Platform.h"
#include "tools/aafident/Files.h"
#include "tools/aafident/Printable.h"
#include "tools/aafident/StampNote.h"
#include "tools/aafident/VersionEdits.h"
#include "tools/aafident/VersionNames.h"
#include "tools/aafident/VersionReasons.h"

namespace aafpack {
namespace {

using formats::TVersionBlock;
using TFormat = formats::TVersionBlockRead::TFormat;

struct TStampOptions : TEditOptions {
  std::vector<std::string> files;
  std::string file;  // the one being stamped
  std::optional<std::string> output;
  bool dry_run = false, verbose = false, strip_signature = false;
};

// A block too long for its 16-bit lengths.
struct ETooLong {
  // The serialized size in bytes, quoted in the message that StampBytes makes.
  std::size_t Size;
};

// What a stamp said about each block it edited, for --verbose and --dry-run.
struct TLog {
  // Each edited block's language and its change lines, in the order edited. A block whose edit
  // changed nothing still has an entry with no lines, so the size counts the blocks that were read
  // and edited.
  std::vector<std::pair<std::uint16_t, std::vector<std::string>>> Blocks;
  std::map<std::string, std::size_t> Missing;  // a --remove's option: the blocks without it
  std::vector<std::byte> Last;                 // the last block written
};

// The component's refresh reads only its own tables: a block edited without
// one is said with --verbose.
std::string NoRefreshTableLine() {
  return "the component's refresh finds none of its string tables (" + RefreshTablesText() + ")";
}

// `model`: the block that readers read now, which a block made anew copies.
formats::TBlockEdit EditOf(const TVersionEdits& edits, TLog& log,
                           std::span<const std::byte> model) {
  return [&edits, &log, model](std::uint16_t language, std::span<const std::byte> old) {
    TEditNotes notes;
    const std::optional<TVersionBlock> block = edits.Apply(language, old, notes, model);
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

// A note of the stamp as a dry run says it: what would be done.
std::string Planned(std::string note) {
  constexpr std::pair<std::string_view, std::string_view> kTenses[] = {
      {" now holds ", " would hold "},
      {" grew by ", " would grow by "},
      {" moved behind it", " would move behind it"},
      {"the signature was removed", "the signature would be removed"}};
  for (const auto& [done, planned] : kTenses)
    if (const std::size_t at = note.find(done); at != std::string::npos)
      note.replace(at, done.size(), planned);
  return note;
}

// Says what changed: each block's lines, its language before them where the
// file has several.
void SayChanges(const TStampOptions& options, const TLog& log, std::ostream& out) {
  // Counts edited blocks, not lines: with two blocks of which one changed, its lines still carry
  // their language.
  const bool several = log.Blocks.size() > 1;
  for (const auto& [language, lines] : log.Blocks)
    for (const std::string& line : lines) {
      out << options.file << ": ";
      if (several) out << "language " << Hex(language, 4) << ": ";
      out << line << '\n';
    }
}

// Who reads the block of `language` once it is written, where that is not
// every reader: the system's version library reads the block of the user's
// UI language, else the neutral one, then English (US), then the first.
std::optional<std::string> ReaderNote(formats::TByteReader& bytes, std::uint16_t language) {
  const auto image = formats::TPEImage::Read(bytes);
  if (!image) return std::nullopt;
  const auto tree = formats::TResourceTree::Read(*image);
  const auto languages = tree ? tree->VersionLanguages() : std::nullopt;
  if (!languages) return std::nullopt;
  const formats::TVersionLanguage* before = formats::ChosenLanguage(*languages);
  const auto chosen = formats::ChosenLanguageWith(*languages, language);
  if (!chosen) return std::nullopt;
  if (*chosen != language)
    return "read where the user's UI language is " + Hex(language, 4) +
           "; other readers read language " + Hex(*chosen, 4) + "'s";
  if (before && before->Language != language)
    return "now read in place of language " + Hex(before->Language, 4) +
           "'s by every reader whose UI language has no block of its own";
  return std::nullopt;
}

// What a stamp made of a file and said about it.
struct TStamped {
  TLog Log;
  formats::TStampResult Result;
  // Owns objcopy's output file and its folder, so it has to live until WriteAndSay has copied from
  // it.
  TRewrittenNote Rewritten;
};

// The stamp of the file read as `bytes` into `stamped`; the reason where it fails.
std::optional<std::string> StampBytes(const TStampOptions& options, const TVersionEdits& edits,
                                      formats::TByteReader& bytes,
                                      const formats::TVersionBlockRead& read, TStamped& stamped) {
  TLog& log = stamped.Log;
  formats::TStampResult& result = stamped.Result;
  try {
    const formats::TBlockEdit edit = EditOf(edits, log, read.Block);
    if (read.Format == TFormat::PE) {
      const std::optional<std::uint16_t> only = edits.Only;
      result = formats::StampPE(bytes, edit, {only, options.strip_signature});
      if (only && !result.Refused && !result.Unchanged)
        if (auto note = ReaderNote(bytes, *only)) {
          result.Notes.push_back("language " + Hex(*only, 4) + ": " + *note);
          for (auto& [language, lines] : log.Blocks)
            if (language == *only) lines.push_back(*note);
        }
    } else {
      result = formats::StampELFInPlace(bytes, edit);
      if (result.Refused) {
        if (log.Blocks.empty()) edit(0, {});
        if (auto failed = NoteAnew(options.file, options.dry_run, bytes, read, log.Last,
                                   stamped.Rewritten, result))
          return failed;
      }
    }
  } catch (const ETooLong& e) {
    return "the version information would be " + std::to_string(e.Size) +
           " bytes, more than the 65535 that its lengths can say";
  }
  return result.Refused;
}

// Writes the stamped file where it goes, and says what was done once it is
// done (with --dry-run, what would be; nothing is written).
TExitStatus WriteAndSay(const TStampOptions& options, TStamped& stamped,
                        const formats::TByteReader& original,
                        const std::function<void()>& closeOriginal, TCommandIO& io) {
  const TLog& log = stamped.Log;
  const formats::TStampResult& result = stamped.Result;
  for (const auto& [option, count] : log.Missing)
    if (count == log.Blocks.size())
      io.err << "aafident: " << Printable(option) << ": no string table holds it\n";
  std::ostream& said = options.output == "-" ? io.err : io.out;
  const auto say = [&] {
    if (options.verbose || options.dry_run) SayChanges(options, log, said);
    for (const std::string& note : result.Notes)
      io.err << "aafident: " << options.file << ": "
             << Printable(options.dry_run ? Planned(note) : note) << '\n';
    if (result.Unchanged && (options.verbose || options.dry_run))
      said << options.file << ": no change\n";
    return TExitStatus::Success;
  };
  // Nothing to write where nothing changes in place.
  if (options.dry_run || (result.Unchanged && !options.output)) return say();
  const formats::TByteReader& source =
      stamped.Rewritten.Reader ? *stamped.Rewritten.Reader : original;
  if (options.output == "-") io.binaryOut = true;
  // FILE itself is replaced unless --output says otherwise (- : standard
  // output); a new file takes FILE's mode.
  if (!WriteOutput(
          options.output.value_or(options.file),
          [&](const platform::TByteSink& write) { return result.Write(source, write); }, io.out,
          io.err, options.file, closeOriginal))
    return TExitStatus::Failure;
  if (options.output != "-") io.wroteFiles = true;
  return say();
}

// Stamps one file, `options.file`.
TExitStatus StampOne(const TStampOptions& options, const TVersionEdits& edits, TCommandIO& io) {
  const auto fail = [&](const std::string& reason) {
    io.err << "aafident: " << options.file << ": " << Printable(reason) << '\n';
    return TExitStatus::Failure;
  };
  platform::TReadFile original(options.file);
  if (!original.IsOpen()) return fail(original.ErrorText());
  formats::TByteReader bytes(original);
  const formats::TVersionBlockRead read = formats::ReadVersionBlockOf(bytes);
  if ((read.Format != TFormat::PE && read.Format != TFormat::ELF) ||
      read.Status == formats::TVersionBlockRead::TStatus::Truncated)
    return fail(VersionReadReason(read));
  if (read.Status == formats::TVersionBlockRead::TStatus::Malformed)
    return fail("malformed version information");
  TStamped stamped;
  if (auto failed = StampBytes(options, edits, bytes, read, stamped)) return fail(*failed);
  return WriteAndSay(
      options, stamped, bytes, [&] { original.Close(); }, io);
}

// Each FILE with the same edits, each standing alone: a failed one is said
// and the others are stamped all the same.
TExitStatus Stamp(const TStampOptions& options, TCommandIO& io) {
  const TVersionEdits edits = ReadEdits(options);
  if (options.output && options.output->empty())
    throw EUsageError("--output: the file name is empty");
  if (options.output && options.files.size() > 1) throw EUsageError("--output takes one FILE");
  // The stamped file is binary, as versioninfo --raw's block is.
  if (options.output == "-" && io.outIsTerminal) {
    io.err << "aafident: stamp --output -: binary data is not written to a terminal\n";
    return TExitStatus::Failure;
  }
  TExitStatus status = TExitStatus::Success;
  for (const std::string& file : options.files) {
    TStampOptions one = options;
    one.file = file;
    if (StampOne(one, edits, io) != TExitStatus::Success) status = TExitStatus::Failure;
  }
  return status;
}

using TOptions = std::shared_ptr<TStampOptions>;

// --set or --remove, kept in the order given.
void AddEditOption(CLI::App& stamp, const TOptions& options, const char* name, bool remove,
                   const char* type, const char* help) {
  // trigger_on_parse runs the callback at each occurrence and not after the whole parse. That lets
  // --set, --remove and the version options append to one list in command-line order.
  stamp
      .add_option_function<std::string>(
          name,
          [options, remove, name](const std::string& s) {
            const std::string option = std::string(name) + " '" + s + "'";
            // For --remove the whole text is the name, so only an empty one fails. For --set the
            // first `=` splits: `Comments=a=b` sets Comments to `a=b`, `Comments=` sets an empty
            // text, and `=x` has its `=` at 0 and is refused.
            const std::size_t eq = remove ? s.size() : s.find('=');
            if (eq == std::string::npos || eq == 0)
              throw EUsageError(option + (remove ? ": a NAME is needed" : ": expected NAME=VALUE"));
            // The option as typed goes along with the edit, so that a later message can name it.
            options->edits.push_back({remove, Wide(s.substr(0, eq), option),
                                      remove ? u"" : Wide(s.substr(eq + 1), option), option});
          },
          help)
      ->type_name(type)
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// An option given once, its value kept even where it is empty.
void AddOnceOption(CLI::App& stamp, const TOptions& options, const char* name,
                   std::optional<std::string> TStampOptions::*field, const char* type,
                   const char* help) {
  // The callback stores through a pointer to member, so one helper serves each plain text option.
  // An optional tells an option not given from one given empty.
  stamp
      .add_option_function<std::string>(
          name, [options, field](const std::string& s) { (*options).*field = s; }, help)
      ->type_name(type);
}

// A version's numbers, and its text as a string edit in the order given, so
// that a later --set of the same value wins over it, and it over an earlier one.
void AddVersionOption(CLI::App& stamp, const TOptions& options, const char* name,
                      std::optional<std::string> TStampOptions::*field, const char16_t* value,
                      const char* help) {
  stamp
      .add_option_function<std::string>(
          name,
          [options, field, name, value](const std::string& s) {
            const std::string option = std::string(name) + " '" + s + "'";
            // The callback runs at each occurrence, so a second one finds the field already set
            // and is refused here instead of quietly replacing the first.
            if ((*options).*field) throw EUsageError(std::string(name) + " may be given once");
            (*options).*field = s;
            options->edits.push_back({false, value, Wide(s, option), option});
          },
          help)
      ->type_name("A.B.C.D")
      ->trigger_on_parse();
}

}  // namespace

TCommand AddStampCommand(CLI::App& app) {
  auto options = std::make_shared<TStampOptions>();
  CLI::App* stamp = app.add_subcommand(
      "stamp", "set the version information of a PE or ELF file, losing nothing else of it");
  stamp->footer(
      "Each FILE is stamped with the same edits, each standing alone: one that fails is said\n"
      "and the others are stamped all the same.\n"
      "\n"
      "Exit status: 0 when every FILE was stamped, needed no change, or (--dry-run) was read;\n"
      "1 when a FILE cannot be opened, is no PE or ELF executable, is damaged, cannot take the\n"
      "block, or the output cannot be written (that FILE is then as it was); 2 for bad usage,\n"
      "a --from file that does not read, or a VALUE that does not fit its field; 4 when the\n"
      "files were written but what was to be printed on standard output could not be.\n");
  stamp->add_option("FILE", options->files, "the executables (PE or ELF) to stamp, in turn")
      ->required();
  AddEditOption(*stamp, options, "--set", false, "NAME=VALUE",
                "set the string value NAME (CompanyName, ProductName, ... or any other) in every "
                "string table, or in --table's");
  AddEditOption(*stamp, options, "--remove", true, "NAME", "remove the string value NAME");
  AddOnceOption(*stamp, options, "--table", &TStampOptions::table, "KEY",
                "the one string table to edit (as 040904E4), made with its translation when "
                "missing");
  AddVersionOption(*stamp, options, "--file-version", &TStampOptions::file_version, u"FileVersion",
                   "the fixed file version and the FileVersion string");
  AddVersionOption(*stamp, options, "--product-version", &TStampOptions::product_version,
                   u"ProductVersion", "the fixed product version and the ProductVersion string");
  AddOnceOption(*stamp, options, "--flags", &TStampOptions::flags, "NAME,...",
                "the file flags by the names versioninfo prints (debug, prerelease, patched, "
                "private build, info inferred, special build; none)");
  AddOnceOption(*stamp, options, "--file-os", &TStampOptions::file_os, "NAME",
                "the OS, as VOS_NT_WINDOWS32");
  AddOnceOption(*stamp, options, "--file-type", &TStampOptions::file_type, "NAME",
                "the file type, as VFT_APP");
  AddOnceOption(*stamp, options, "--file-subtype", &TStampOptions::file_subtype, "NAME",
                "a driver's or font's subtype");
  AddOnceOption(*stamp, options, "--from", &TStampOptions::from, "FILE.json",
                "apply the object that versioninfo --json prints (its numbers, its string "
                "tables, which become the file's, and its translations)");
  AddOnceOption(*stamp, options, "--language", &TStampOptions::language, "LANGID",
                "edit only the version resource of this language, in decimal (1033) or after "
                "0x (0x0409), made where the file lacks it; without it every language is "
                "edited, and new version information is 0409's");
  AddOnceOption(*stamp, options, "--output", &TStampOptions::output, "OUT",
                "write the stamped file here instead of replacing FILE (-: standard output, not "
                "a terminal)");
  stamp->add_flag("--dry-run", options->dry_run,
                  "say on standard output what would change, and write nothing");
  stamp->add_flag("--verbose", options->verbose, "say each change on standard output, old -> new");
  stamp->add_flag("--strip-signature", options->strip_signature,
                  "remove a PE file's signature, which a change would break");
  return {stamp, [options](TCommandIO& io) { return Stamp(*options, io); }};
}

}  // namespace aafpack
