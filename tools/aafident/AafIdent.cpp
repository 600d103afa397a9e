#include "tools/aafident/AafIdent.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <ostream>
#include <string>

#include "platform/Platform.h"
#include "platform/VersionInfo.h"
#include "tools/aafident/Design.h"
#include "tools/aafident/Show.h"
#include "tools/aafident/VersionInfoCommand.h"

namespace aafpack {
namespace {

constexpr const char* kUsage =
    "usage: aafident [show] [--description FILE] [--exe PATH] [--design] [--json]\n"
    "                [--set NAME=VALUE]... [--click N]...\n"
    "       aafident design [--description FILE] [--exe PATH] [--add NAME[:CLASS]]...\n"
    "                       [--remove NAME]... [--set [OBJECT.]NAME=VALUE]...\n"
    "                       [--output FILE | --list [--properties]]\n"
    "       aafident versioninfo [--json | --raw [--output FILE]] FILE...\n";

// Said the same in the README.
constexpr const char* kExitStatus =
    "Exit status: 0 when everything went through; 1 when the description fails to read, FILE\n"
    "cannot be opened, is no PE or ELF executable or carries no (or malformed) version\n"
    "information, or the designer's output cannot be written; 2 for bad usage, an unknown\n"
    "object, class or property, or a VALUE that does not fit its type; 3 when a --set or a\n"
    "click was refused (its message goes to standard error, and the run goes on; the designer\n"
    "then writes nothing).";

// What --set takes, said the same for show and design.
constexpr const char* kValues =
    "VALUE as in a description: True/False, 7, $1F, kAAFVersionBeta, [akLeft, akTop], clRed, "
    "'quoted'#13#10'text', ('list' 'of' 'lines'); other text as it stands (UTF-8)";

// The program's version, from its own version information.
std::string OwnVersion() {
  const platform::TVersionBlockRead read = platform::ReadVersionBlockOf(platform::ExecutablePath());
  if (read.Status == platform::TVersionBlockRead::TStatus::Found)
    if (const auto root = platform::TVersionNode::Root(read.Block))
      if (const auto fixed = platform::ReadFixedFileInfo(root->Value()))
        return std::to_string(fixed->FileVersionMS >> 16) + '.' +
               std::to_string(fixed->FileVersionMS & 0xFFFF) + '.' +
               std::to_string(fixed->FileVersionLS >> 16) + '.' +
               std::to_string(fixed->FileVersionLS & 0xFFFF);
  return "(no version information)";
}

// --click's N: a whole number of clicks.
int Clicks(const std::string& text) {
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || n < 0)
    throw CLI::ValidationError("--click " + text, "N is a whole number of clicks, 0 or more");
  return n;
}

}  // namespace

int AafIdentMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app("Creates the test window without a screen and prints what its memo shows.",
               "aafident");
  app.footer(kExitStatus);
  // Paths such as /tmp/x are arguments, also on Windows.
  app.allow_windows_style_options(false);
  app.set_version_flag(
      "--version", [] { return "aafident " + OwnVersion(); }, "print aafident's version and exit");
  TShowOptions options;
  TVersionInfoOptions versioninfo_options;
  app.add_option("--description", options.description_file,
                 "read the window from this stored description instead of the built-in one "
                 "(-: standard input)")
      ->type_name("FILE");
  app.add_option("--exe", options.exe,
                 "take the version information from this file, as if it were the executable")
      ->type_name("PATH");
  app.add_flag("--design", options.design,
               "read the window as a form designer does: in design mode, no event handler runs");
  app.add_flag("--json", options.json,
               "print AAFProductIdent1's properties and product version as JSON instead");
  app.add_option_function<std::string>(
         "--set", [&](const std::string& s) { options.actions.push_back(ParseSet(s)); },
         std::string("write VALUE to the property NAME of AAFProductIdent1 (in order with "
                     "--click); ") +
             kValues)
      ->type_name("NAME=VALUE")
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI::Option* click =
      app.add_option_function<std::string>(
             "--click",
             [&](const std::string& s) {
               options.actions.push_back(TAction{nullptr, {}, Clicks(s), "--click " + s});
             },
             "click \"Try Version\" N times (in order with --set); N: 0, 1, 2, ...")
          ->type_name("N")
          ->trigger_on_parse()
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.get_option("--design")->excludes(click);
  CLI::App* show =
      app.add_subcommand("show", "print what the memo shows (the default)")->fallthrough();
  TDesignOptions design;
  CLI::App* designer = app.add_subcommand(
      "design", "read the description as a form designer does, edit it and write it");
  designer
      ->add_option("--description", design.description_file,
                   "the description to edit instead of the test application's own (-: standard "
                   "input)")
      ->type_name("FILE");
  designer
      ->add_option("--exe", design.exe,
                   "the executable that hosts the designer, whose version information Loaded "
                   "reads (default: aafident)")
      ->type_name("PATH");
  designer
      ->add_option_function<std::string>(
          "--add",
          [&](const std::string& s) {
            design.edits.push_back({TDesignEdit::TKind::Add, s});
          },
          "place a new component on the form (CLASS: TAAFProductIdent unless given; TLabel, "
          "TButton, TMemo)")
      ->type_name("NAME[:CLASS]")
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  designer
      ->add_option_function<std::string>(
          "--remove",
          [&](const std::string& s) {
            design.edits.push_back({TDesignEdit::TKind::Remove, s});
          },
          "remove the component NAME from the form, with what it owns")
      ->type_name("NAME")
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  designer
      ->add_option_function<std::string>(
          "--set",
          [&](const std::string& s) {
            design.edits.push_back({TDesignEdit::TKind::Set, s});
          },
          std::string("write VALUE through the property's write in design mode (OBJECT: a "
                      "component or the form, else the form's only TAAFProductIdent; NAME may "
                      "be nested: Memo.Font.Name); ") +
              kValues)
      ->type_name("[OBJECT.]NAME=VALUE")
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  designer
      ->add_option("--output", design.output,
                   "replace FILE with the description once it is whole (-: standard output)")
      ->type_name("FILE");
  CLI::Option* list = designer->add_flag(
      "--list", design.list,
      "after the edits, print the form's components with their classes instead of the "
      "description");
  designer
      ->add_flag("--properties", design.properties,
                 "with --list: every property too, with its type, its value and whether the "
                 "description stores it")
      ->needs(list);
  CLI::App* versioninfo = app.add_subcommand(
      "versioninfo", "print the version information that each FILE carries, in one process");
  versioninfo
      ->add_option("FILE", versioninfo_options.files, "executables (PE or ELF), read in turn")
      ->required();
  CLI::Option* raw_json = versioninfo->add_flag(
      "--json", versioninfo_options.json,
      "print the same content as JSON, one object a line (JSON Lines), each with its \"file\"");
  versioninfo
      ->add_flag("--raw", versioninfo_options.raw,
                 "write the version block of the one FILE as it is stored")
      ->excludes(raw_json);
  versioninfo
      ->add_option("--output", versioninfo_options.output,
                   "with --raw: replace FILE with the block (-: standard output)")
      ->type_name("FILE");
  app.require_subcommand(0, 1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // show takes the options of aafident itself.
    out << (show->parsed()
                ? app.get_formatter()->make_help(&app, "aafident", CLI::AppFormatMode::Normal)
                : app.help());
    return 0;
  } catch (const CLI::CallForVersion&) {
    out << "aafident " << OwnVersion() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "aafident: " << e.what() << '\n' << kUsage;
    return 2;
  }
  // An option of show given before another subcommand belongs after it.
  for (const CLI::App* sub : {designer, versioninfo}) {
    if (!sub->parsed()) continue;
    for (const char* name : {"--description", "--exe", "--design", "--json", "--set", "--click"})
      if (app.get_option(name)->count() > 0) {
        err << "aafident: " << name << " was given before " << sub->get_name() << "; options of "
            << sub->get_name() << " go after it: aafident " << sub->get_name() << " " << name
            << " ...\n"
            << kUsage;
        return 2;
      }
  }
  if (versioninfo->parsed()) return PrintVersionInfo(versioninfo_options, out, err);
  if (designer->parsed()) return Design(design, out, err);
  return Show(options, out, err);
}

}  // namespace aafpack
