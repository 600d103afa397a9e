#include "tools/aafident/AafIdent.h"

#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/aafident/AAFCommand.h"
#include "tools/aafident/DesignCommand.h"
#include "tools/aafident/ShowCommand.h"
#include "tools/aafident/StampCommand.h"
#include "tools/aafident/VersionInfoCommand.h"

namespace aafpack {
namespace {

// Said the same in the README and the manual page.
constexpr const char* kExitStatus =
    "Exit status: 0 when everything went through; 1 when the description fails to read, FILE\n"
    "cannot be opened, is no PE or ELF executable or carries no (or malformed) version\n"
    "information, or the designer's output cannot be written; 2 for bad usage, an unknown\n"
    "object, class or property, or a VALUE that does not fit its type; 3 when a --set or a\n"
    "click was refused (its message goes to standard error, and the run goes on; the designer\n"
    "then writes nothing).\n";

// Options as the help lists them: the name and the value's kind; what an
// option needs or excludes is said in its description.
class THelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_positional() || option->get_items_expected_min() == 0) return {};
    return " " + option->get_type_name();
  }
};

std::vector<CLI::App*> Subcommands(CLI::App& app) {
  return app.get_subcommands([](CLI::App*) { return true; });
}

CLI::App* SubcommandNamed(CLI::App& app, const std::string& name) {
  for (CLI::App* sub : Subcommands(app))
    if (sub->check_name(name)) return sub;
  return nullptr;
}

// An option of `sub` given before it, at the top.
EUsageError GivenBefore(const std::string& name, const CLI::App& sub) {
  const std::string& command = sub.get_name();
  return EUsageError(name + " was given before " + command + "; options of " + command +
                     " go after it: aafident " + command + " " + name + " ...");
}

// Checks the command line's shape before CLI11 reads it, so that every misuse
// is said in aafident's own words: an unknown option, a missing value, a word
// that is no command, an option given before the subcommand it belongs to.
// `current` follows the subcommand given, for the help that a message names;
// the default subcommand's options at the top count as its own.
void CheckShape(CLI::App& app, const CLI::App* defaulted, const std::vector<std::string>& args,
                CLI::App*& current) {
  current = &app;
  std::map<std::pair<const CLI::App*, std::string>, int> given;
  std::map<const CLI::App*, std::size_t> operands;
  bool operands_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!operands_only && arg == "--") {
      operands_only = true;
    } else if (!operands_only && arg.size() > 1 && arg[0] == '-') {
      const std::string name = arg.substr(0, arg.find('='));
      const CLI::Option* option = current->get_option_no_throw(name);
      if (!option) {
        if (current == &app)
          for (std::size_t j = i + 1; j < args.size(); ++j)
            if (const CLI::App* sub = SubcommandNamed(app, args[j]);
                sub && sub->get_option_no_throw(name))
              throw GivenBefore(name, *sub);
        throw EUsageError("unrecognized option '" + arg + "'");
      }
      const bool takes_value = option->get_items_expected_min() > 0;
      if (takes_value && option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll &&
          ++given[{current == &app ? defaulted : current, option->get_name()}] > 1)
        throw EUsageError(option->get_name() + " may be given once");
      if (!takes_value && name.size() < arg.size())
        throw EUsageError("option '" + name + "' doesn't allow an argument");
      if (takes_value && name.size() == arg.size() && ++i == args.size())
        throw EUsageError("option '" + name + "' requires an argument");
    } else if (CLI::App* sub = current == &app ? SubcommandNamed(app, arg) : nullptr) {
      current = sub;
    } else {
      // An operand past what the command's operands take.
      std::size_t room = 0;
      for (const CLI::Option* o :
           current->get_options([](const CLI::Option* o) { return o->get_positional(); }))
        room += static_cast<std::size_t>(std::max(o->get_items_expected_max(), 0));
      if (++operands[current] <= room) continue;
      if (current == &app) throw EUsageError("'" + arg + "' is not a command");
      throw EUsageError(current->get_name() + ": unexpected argument '" + arg + "'");
    }
  }
}

// What CLI11 checks after reading, said in our words.
void CheckGiven(CLI::App& app, CLI::App* sub, const CLI::App* defaulted) {
  CLI::App& command = sub ? *sub : app;
  for (CLI::Option* option : command.get_options()) {
    const std::string name = option->get_name();
    if (option->count() == 0) {
      if (option->get_required())
        throw EUsageError(command.get_name() + ": missing " + option->get_name());
      continue;
    }
    for (const CLI::Option* other : option->get_excludes())
      if (other->count() > 0)
        throw EUsageError(name + " cannot be given with " + other->get_name());
    for (const CLI::Option* needed : option->get_needs())
      if (needed->count() == 0) throw EUsageError(name + " needs " + needed->get_name());
  }
  // The default subcommand's options given at the top before another one.
  if (!sub || sub == defaulted) return;
  for (const CLI::Option* option : app.get_options())
    if (option->count() > 0 && option->get_name() != "--help") {
      const std::string name = option->get_name();
      if (sub->get_option_no_throw(name)) throw GivenBefore(name, *sub);
      throw EUsageError(name + " is not an option of " + sub->get_name());
    }
}

}  // namespace

const char* AafIdentVersion() {
  return AAFPACK_VERSION;
}

int AafIdentMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 bool outIsTerminal, bool* binaryOut) {
  CLI::App app("Creates the test window without a screen and prints what its memo shows.",
               "aafident");
  app.formatter(std::make_shared<THelpFormatter>());
  app.footer(kExitStatus);
  // Paths such as /tmp/x are arguments, also on Windows.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("aafident ") + AafIdentVersion(),
                       "print aafident's version and exit");
  app.require_subcommand(0, 1);
  // show is the default: its options stand at the top too.
  const std::vector<TCommand> commands = {AddShowCommand(app), AddDesignCommand(app),
                                          AddVersionInfoCommand(app), AddStampCommand(app),
                                          AddAAFCommand(app)};
  const TCommand& defaulted = commands.front();
  for (const TCommand& command : commands)
    command.App->footer(kExitStatus);

  TCommandIO io{out, err, outIsTerminal};
  std::vector<std::string> args(argv + 1, argv + argc);
  CLI::App* current = &app;
  CLI::App* sub = nullptr;
  try {
    CheckShape(app, defaulted.App, args, current);
    sub = current == &app ? nullptr : current;
    try {
      // "--name=" gives the option an empty value, as "--name ''" does.
      std::vector<std::string> reversed;
      for (auto arg = args.rbegin(); arg != args.rend(); ++arg)
        if (arg->size() > 3 && arg->starts_with("--") && arg->back() == '=') {
          reversed.emplace_back();
          reversed.push_back(arg->substr(0, arg->size() - 1));
        } else {
          reversed.push_back(*arg);
        }
      app.parse(reversed);
    } catch (const CLI::RequiredError&) {
    } catch (const CLI::RequiresError&) {
    } catch (const CLI::ExcludesError&) {
    }
    CheckGiven(app, sub, defaulted.App);
    for (const TCommand& command : commands)
      if (command.App == (sub ? sub : defaulted.App)) {
        const TExitStatus status = command.Run(io);
        if (binaryOut) *binaryOut = io.binaryOut;
        return static_cast<int>(status);
      }
  } catch (const CLI::CallForHelp&) {
    out << (sub ? sub->help("aafident") : app.help());
    return static_cast<int>(TExitStatus::Success);
  } catch (const CLI::CallForVersion&) {
    out << "aafident " << AafIdentVersion() << '\n';
    return static_cast<int>(TExitStatus::Success);
  } catch (const EUsageError& e) {
    err << "aafident: " << e.what() << "\nTry 'aafident"
        << (current != &app ? " " + current->get_name() : "") << " --help' for more information.\n";
    return static_cast<int>(TExitStatus::Usage);
  } catch (const CLI::ParseError& e) {
    // Whatever CLI11 finds that the shape check does not: in its words.
    err << "aafident: " << e.what() << "\nTry 'aafident --help' for more information.\n";
    return static_cast<int>(TExitStatus::Usage);
  }
  return static_cast<int>(TExitStatus::Usage);
}

}  // namespace aafpack
