#include "tools/aafident/AAFCommand.h"

#include <aafpack/AAFFile.h>
#include <aafpack/AAFPack.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "platform/Platform.h"
#include "tools/aafident/EachFile.h"
#include "tools/aafident/IdentificationPrint.h"
#include "tools/aafident/Json.h"
#include "tools/aafident/Printable.h"
#include "tools/aafident/TestWindow.h"
#include "tools/aafident/VersionNames.h"
#include "tools/aafident/VersionReasons.h"

namespace aafpack {
namespace {

struct TAAFOptions {
  std::vector<std::string> files;
  bool json = false;  // one JSON object a line (JSON Lines), each with its "file"
  bool last = false;  // the last identification only
  // --append: a component made from scratch with the identification's own
  // options, or the test window's (--description, --set) as show makes it.
  bool append = false, dry_run = false, verbose = false;
  TWindowOptions window;
  std::vector<TAction> identification;  // --company-name ... in the order given
  bool company = false, product = false;
};

void PrintText(const std::string& path, const TAAFFile& file, bool last, std::ostream& out) {
  out << path << '\n';
  Line(out, "Sector size", std::to_string(file.SectorSize));
  const TAAFHeader& h = file.Header;
  if (h.ByteOrder) {
    char text[40];
    std::snprintf(text, sizeof text, "0x%04X%s", unsigned{*h.ByteOrder},
                  *h.ByteOrder == 0x4949   ? " (little-endian)"
                  : *h.ByteOrder == 0x4D4D ? " (big-endian)"
                                           : "");
    Line(out, "Byte order", text);
  }
  if (h.LastModified)
    Line(out, "Last modified", DateText(*h.LastModified, TDateFraction::Hundredths));
  if (h.VersionMajor)
    Line(out, "Version",
         std::to_string(unsigned{*h.VersionMajor}) + "." +
             std::to_string(unsigned{*h.VersionMinor}));
  if (h.ObjectModelVersion) Line(out, "Object model", std::to_string(*h.ObjectModelVersion));
  if (h.OperationalPattern) Line(out, "Operational pattern", UIDText(*h.OperationalPattern));
  const std::size_t count = file.Identifications.size();
  for (std::size_t i = last && count ? count - 1 : 0; i < count; ++i) {
    out << "Identification " << i + 1 << " of " << count
        << (i + 1 == count ? " (the last: GetLastIdentification)" : "") << '\n';
    PrintIdentification(file.Identifications[i], out);
  }
}

}  // namespace

void WriteAAFFileJson(const TAAFFile& file, bool last, TJsonWriter& json) {
  json.Key("SectorSize"), json.Number(file.SectorSize);
  const TAAFHeader& h = file.Header;
  json.Key("Header"), json.BeginObject();
  if (h.ByteOrder) json.Key("ByteOrder"), json.Number(*h.ByteOrder);
  if (h.LastModified)
    json.Key("LastModified"), WriteDate(json, *h.LastModified, TDateFraction::Hundredths);
  if (h.VersionMajor) {
    json.Key("Version"), json.BeginObject();
    json.Key("major"), json.Number(*h.VersionMajor);
    json.Key("minor"), json.Number(*h.VersionMinor);
    json.EndObject();
  }
  if (h.ObjectModelVersion) json.Key("ObjectModelVersion"), json.Number(*h.ObjectModelVersion);
  if (h.OperationalPattern)
    json.Key("OperationalPattern"), json.String(UIDText(*h.OperationalPattern));
  json.EndObject();
  json.Key("Identifications"), json.BeginArray();
  const std::size_t count = file.Identifications.size();
  for (std::size_t i = last && count ? count - 1 : 0; i < count; ++i)
    WriteIdentification(json, file.Identifications[i]);
  json.EndArray();
}

void WriteAppendedJson(const TAAFAppended& appended, bool dry_run, TJsonWriter& json) {
  json.Key("dryRun"), json.Bool(dry_run);
  json.Key("Storage"), json.String(appended.Storage);
  json.Key("Count"), json.Number(appended.Count);
  json.Key("SectorsWritten"), json.Number(appended.SectorsWritten);
  json.Key("SizeBefore"), json.Number(appended.SizeBefore);
  json.Key("SizeAfter"), json.Number(appended.SizeAfter);
  json.Key("Identification"), WriteIdentification(json, appended.Identification);
}

namespace {

TExitStatus PrintAAF(const TAAFOptions& options, TCommandIO& io) {
  const bool last = options.last;
  return PrintEachRead<EAAFFileError>(
      options.files, options.json, io, [](const std::string& path) { return ReadAAFFile(path); },
      [last](const std::string& path, const TAAFFile& file, std::ostream& out) {
        PrintText(path, file, last, out);
      },
      [last](const TAAFFile& file, TJsonWriter& json) { WriteAAFFileJson(file, last, json); });
}

// Appends `ident`'s identification to each file in turn; a file that fails
// is said and the others go on. A file named again, by any path, is
// appended to once.
TExitStatus AppendEach(const TAAFOptions& options, TCommandIO& io, const TAAFProductIdent& ident) {
  std::vector<std::pair<platform::TFileIdentity, std::string>> seen;
  const TExitStatus status =
      PrintEachFile(options.files, options.json, io, [&](const std::string& path) {
        TFileRead read;
        if (const auto identity = platform::FileIdentity(path)) {
          const auto same = std::find_if(seen.begin(), seen.end(),
                                         [&](const auto& s) { return s.first == *identity; });
          if (same != seen.end()) {
            const std::string first = same->second;
            read.Json = [first](TJsonWriter& json) { json.Key("sameAs"), json.String(first); };
            if (options.verbose || options.dry_run)
              read.Text = [path, first](std::ostream& out) {
                out << path << ": the same file as " << first << ", appended to once\n";
              };
            return read;
          }
          seen.emplace_back(*identity, path);
        }
        try {
          const auto appended = std::make_shared<const TAAFAppended>(AppendAAFIdentification(
              path, ident, TAAFAppendOptions{options.dry_run, std::nullopt}));
          if (!options.dry_run) io.wroteFiles = true;
          const bool dry = options.dry_run;
          read.Json = [appended, dry](TJsonWriter& json) {
            WriteAppendedJson(*appended, dry, json);
          };
          if (options.verbose || options.dry_run)
            read.Text = [appended, dry, path](std::ostream& out) {
              out << path << ": " << (dry ? "would append" : "appended") << " identification "
                  << appended->Count << " of " << appended->Count << " as " << appended->Storage
                  << ", " << appended->SectorsWritten
                  << (dry ? " sectors to write, " : " sectors written, ") << appended->SizeBefore
                  << " -> " << appended->SizeAfter << " bytes\n";
              PrintIdentification(appended->Identification, out);
            };
        } catch (const EAAFFileError& e) {
          read.Error = e.what();
        }
        return read;
      });
  return status;
}

// The component made from scratch, as an application makes its own: the
// refresh from --exe first, then the options in the order given. Nothing is
// appended where any is refused.
bool MakeOwn(const std::vector<TAction>& actions, const std::string& exe, TAAFProductIdent& ident,
             std::ostream& err) {
  if (const auto note = ExeNote(exe)) err << "aafident: --exe " << exe << ": " << *note << '\n';
  const TExecutableNameScope scope(exe);
  if (!exe.empty()) {
    ident.SetUseExeName(true);
    ident.SetUseExeVersionString(true);  // which refreshes at run time
    ident.SetUseExeVersionString(false);
    ident.SetUseExeName(false);
  }
  return !ApplyActions(actions, ident, nullptr, true, err);
}

TExitStatus AppendOwn(const TAAFOptions& options, TCommandIO& io) {
  TAAFProductIdent ident(nullptr);
  if (!MakeOwn(options.identification, options.window.exe, ident, io.err))
    return TExitStatus::Refused;
  return AppendEach(options, io, ident);
}

TExitStatus Append(const TAAFOptions& options, TCommandIO& io) {
  if (options.window.description_file.empty() && !(options.company && options.product))
    throw EUsageError("--append needs --company-name and --product-name, or --description FILE");
  if (options.window.description_file.empty()) return AppendOwn(options, io);
  return WithTestWindow(
      options.window, io.err,
      [](const TTestForm& form) -> std::optional<std::string> {
        if (form.AAFProductIdent1) return std::nullopt;
        return "AAFProductIdent1: --append needs the test window's component";
      },
      [&](TTestForm& form) { return AppendEach(options, io, *form.AAFProductIdent1); });
}

// An option of the identification: a write of `property` with `text`, taken
// as it stands where `literal` (a name, a UID), else read as --set reads it
// (a release type by name or number).
TAction IdentificationAction(const std::string& option, const char* property,
                             const std::string& text, bool literal) {
  const std::string assignment = std::string(property) + "=" + (literal ? "" : text);
  TAction action;
  try {
    action = ParseSet(assignment);
  } catch (const EUsageError& e) {
    // ParseSet's message after its "--set NAME=VALUE", under this option's name.
    const std::size_t said = std::string_view("--set ").size() + assignment.size();
    throw EUsageError(option + " " + text + std::string(e.what()).substr(said));
  }
  action.option = option + " " + text;
  if (std::holds_alternative<std::string>(action.value)) action.value = text;
  if (literal && std::holds_alternative<std::u16string>(action.value)) {
    std::u16string units;
    if (!platform::Utf8ToUtf16(text, units))
      throw EUsageError(action.option + ": the text is not UTF-8");
    action.value = units;
  }
  return action;
}

}  // namespace

const TIdentificationOption kIdentificationOptions[5] = {
    {"--company-name", "AAFCompanyName", "TEXT", "the company's name", true},
    {"--product-name", "AAFProductName", "TEXT", "the product's name", true},
    {"--version", "AAFVersionString", "TEXT",
     "the product's version as text (ProductVersionString); its first three numbers, as the "
     "component reads them, are the ProductVersion's (\"2.5.1\": 2.5.1.0)",
     true},
    {"--release", "AAFProductRelease", "TYPE",
     "the release type: kAAFVersionUnknown, kAAFVersionReleased, kAAFVersionDebug, "
     "kAAFVersionPatched, kAAFVersionBeta, kAAFVersionPrivateBuild, or its number",
     false},
    {"--product-id", "AAFProductUIDString", "GUID",
     "the product's UID, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} (the nil UID when not given)",
     true},
};

bool MakeIdentification(const std::vector<std::pair<std::string, std::string>>& options,
                        const std::string& exe, TAAFProductIdent& ident, std::ostream& err) {
  std::vector<TAction> actions;
  for (const auto& given : options) {
    const std::string& name = given.first;  // a lambda cannot take a structured binding
    const auto option =
        std::find_if(std::begin(kIdentificationOptions), std::end(kIdentificationOptions),
                     [&](const auto& o) { return name == o.Name; });
    if (option == std::end(kIdentificationOptions))
      throw EUsageError(name + ": no such option of the identification");
    actions.push_back(
        IdentificationAction(option->Name, option->Property, given.second, option->Literal));
  }
  return MakeOwn(actions, exe, ident, err);
}

TCommand AddAAFCommand(CLI::App& app) {
  auto options = std::make_shared<TAAFOptions>();
  CLI::App* aaf = app.add_subcommand(
      "aaf", "print who wrote each AAF FILE: its Header and its identification list");
  aaf->footer(
      "With --append, the identification is your product's: --company-name and\n"
      "--product-name (with --version, --release, --product-id, --exe as you need them), or\n"
      "the test window's component, as show makes it, with --description (and --set).\n"
      "Every option, value and FILE is checked before the first write: a run that refuses\n"
      "anything writes nothing, and a FILE named twice (by any path) is appended to once.\n"
      "\n"
      "Exit status: 0 when every FILE was read (with --append: written, or with --dry-run\n"
      "checked); 1 when a FILE cannot be opened, is no AAF file, is damaged or (--append)\n"
      "cannot take the identification or its write fails (the other FILEs go on all the\n"
      "same), or when the description fails to read; 2 for bad usage;\n"
      "3 when a --set was refused or passed over, or a value of --version or --product-id\n"
      "(nothing is written);\n"
      "4 when --append wrote every FILE it was to but what it printed could not be written\n"
      "(the FILEs hold the identification: do not append again).\n");
  aaf->add_option("FILE", options->files, "an AAF file")->required();
  aaf->add_flag("--json", options->json,
                "one JSON object a line for each FILE, with the standard's property names (with "
                "--append: the identification written, its storage, sectors and sizes)");
  CLI::Option* last =
      aaf->add_flag("--last", options->last,
                    "the last identification only, the one GetLastIdentification returns");
  CLI::Option* append = aaf->add_flag(
      "--append", options->append,
      "append an identification to each FILE, in place, as the AAF SDK does when a program "
      "saves a file it opened to modify");
  append->excludes(last);
  const auto with_append = [&](CLI::Option* option) { return option->needs(append); };
  std::vector<CLI::Option*> own;
  for (const TIdentificationOption& o : kIdentificationOptions) {
    std::vector<TAction>& actions = options->identification;
    const std::string_view name = o.Name;
    bool* given = name == "--company-name"   ? &options->company
                  : name == "--product-name" ? &options->product
                                             : nullptr;
    CLI::Option* option =
        aaf->add_option_function<std::string>(
               o.Name,
               [&actions, &o, given](const std::string& text) {
                 actions.push_back(IdentificationAction(o.Name, o.Property, text, o.Literal));
                 if (given) *given = true;
               },
               std::string("with --append: ") + o.Help)
            ->type_name(o.Type)
            ->trigger_on_parse();
    own.push_back(with_append(option));
  }
  CLI::Option* description = with_append(
      aaf->add_option("--description", options->window.description_file,
                      "with --append: the test window's component instead, its window read "
                      "from this stored description (-: standard input)")
          ->type_name("FILE"));
  for (CLI::Option* option : own)
    option->excludes(description);
  with_append(aaf->add_option("--exe", options->window.exe,
                              "with --append: take the version information from this file, as "
                              "if it were the executable (the component's refresh: its company, "
                              "product and version, before the options that set them)")
                  ->type_name("PATH"));
  TWindowOptions& window = options->window;
  window.strict = true;
  with_append(aaf->add_option_function<std::string>(
                     "--set",
                     [&window](const std::string& s) { window.actions.push_back(ParseSet(s)); },
                     "with --description: " + SetHelp(false))
                  ->type_name("NAME=VALUE")
                  ->trigger_on_parse()
                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll))
      ->needs(description);
  with_append(aaf->add_flag("--dry-run", options->dry_run,
                            "with --append: check everything and say on standard output what "
                            "would be written, and write nothing"));
  with_append(aaf->add_flag("--verbose", options->verbose,
                            "with --append: say on standard output what was written"));
  return {aaf, [options](TCommandIO& io) {
            return options->append ? Append(*options, io) : PrintAAF(*options, io);
          }};
}

}  // namespace aafpack
