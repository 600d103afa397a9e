#include "tools/aafident/AafIdent.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/aafident/AAFCommand.h"
#include "tools/aafident/DesignCommand.h"
#include "tools/aafident/MXFCommand.h"
#include "tools/aafident/Printable.h"
#include "tools/aafident/ShowCommand.h"
#include "tools/aafident/StampCommand.h"
#include "tools/aafident/VersionInfoCommand.h"

namespace aafpack {
namespace {

// Options as the help lists them: the name and the value's kind; what an
// option needs or excludes is said in its description.
class THelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_positional() || option->get_items_expected_min() == 0) return {};
    return " " + option->get_type_name();
  }
};

// An option of `sub` given before it, at the top.
EUsageError GivenBefore(const std::string& name, const CLI::App& sub) {
  const std::string& command = sub.get_name();
  return EUsageError(name + " was given before " + command + "; options of " + command +
                     " go after it: aafident " + command + " " + name + " ...");
}

// The subcommand given, or nothing.
CLI::App* Given(CLI::App& app) {
  const auto given = app.get_subcommands();
  return given.empty() ? nullptr : given.front();
}

// The option that a CLI11 message starts with ("--x: ..." or "--x was ...").
std::string OptionOf(const std::string& message) {
  return message.substr(0, message.find_first_of(": "));
}

// What CLI11 found, in aafident's words. `sub` is the subcommand given.
EUsageError Reworded(const CLI::ParseError& e, CLI::App& app, CLI::App* sub) {
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    // The first word that no option or operand took: at the top, or after
    // the subcommand.
    const std::vector<std::string> top = app.remaining();
    const bool at_top = !top.empty() || !sub;
    const std::string word = at_top ? top.at(0) : sub->remaining().at(0);
    if (word.size() > 1 && word[0] == '-') {
      const std::string name = word.substr(0, word.find('='));
      if (at_top && sub && sub->get_option_no_throw(name)) return GivenBefore(name, *sub);
      return EUsageError("unrecognized option '" + word + "'");
    }
    if (at_top) return EUsageError("'" + word + "' is not a command");
    return EUsageError(sub->get_name() + ": unexpected argument '" + word + "'");
  }
  const std::string name = OptionOf(what);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    if (what.find(" At Most ") != std::string::npos)
      return EUsageError(name + " may be given once");
    if (what.ends_with("disallowed flag override"))  // named without its dashes
      return EUsageError("option '--" + name + "' doesn't allow an argument");
    return EUsageError("option '" + name + "' requires an argument");
  }
  const auto other = [&](const char* verb) {
    return what.substr(what.find(verb) + std::char_traits<char>::length(verb));
  };
  if (dynamic_cast<const CLI::ExcludesError*>(&e))
    return EUsageError(name + " cannot be given with " + other(" excludes "));
  if (dynamic_cast<const CLI::RequiresError*>(&e))
    return EUsageError(name + " needs " + other(" requires "));
  if (dynamic_cast<const CLI::RequiredError*>(&e) && sub)
    return EUsageError(sub->get_name() + ": missing " + name);
  return EUsageError(what);
}

// The default subcommand's options stand at the top too: given there, they
// are show's, given once, and before no other subcommand.
void CheckTopOptions(CLI::App& app, CLI::App* sub, const CLI::App* defaulted) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() == 0 || option->get_name() == "--help") continue;
    const std::string name = option->get_name();
    if (sub == defaulted) {
      const CLI::Option* own = sub->get_option_no_throw(name);
      if (own && own->count() > 0 && option->get_items_expected_min() > 0 &&
          option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll)
        throw EUsageError(name + " may be given once");
    } else if (sub) {
      if (sub->get_option_no_throw(name)) throw GivenBefore(name, *sub);
      throw EUsageError(name + " is not an option of " + sub->get_name());
    }
  }
}

}  // namespace

const char* AafIdentVersion() {
  return AAFPACK_VERSION;
}

int AafIdentMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 bool outIsTerminal, TOutputNotes* notes, std::istream* in) {
  CLI::App app("Creates the test window without a screen and prints what its memo shows.",
               "aafident");
  app.formatter(std::make_shared<THelpFormatter>());
  // Paths such as /tmp/x are arguments, also on Windows.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("aafident ") + AafIdentVersion(),
                       "print aafident's version and exit");
  app.require_subcommand(0, 1);
  // A flag takes no value ("--json=yes" is refused).
  app.option_defaults()->disable_flag_override();
  // show is the default: its options stand at the top too.
  const std::vector<TCommand> commands = {AddShowCommand(app),        AddDesignCommand(app),
                                          AddVersionInfoCommand(app), AddStampCommand(app),
                                          AddAAFCommand(app),         AddMXFCommand(app)};
  const TCommand& defaulted = commands.front();

  TCommandIO io{out, err, outIsTerminal, false, in};
  // CLI11 reads the words from the last. "--name=" gives the option an empty
  // value, as "--name ''" does: CLI11 alone would take the next word for it.
  std::vector<std::string> args;
  for (int i = argc - 1; i > 0; --i) {
    const std::string_view arg = argv[i];
    if (arg.size() > 3 && arg.starts_with("--") && arg.ends_with('=')) {
      args.emplace_back();
      args.emplace_back(arg.substr(0, arg.size() - 1));
    } else {
      args.emplace_back(arg);
    }
  }
  CLI::App* current = &app;
  try {
    try {
      app.parse(args);
    } catch (const CLI::ParseError& e) {
      if (dynamic_cast<const CLI::CallForHelp*>(&e) || dynamic_cast<const CLI::CallForVersion*>(&e))
        throw;
      CLI::App* sub = Given(app);
      // A misuse before the subcommand is the top's, one after it the subcommand's.
      if (sub && !(dynamic_cast<const CLI::ExtrasError*>(&e) && !app.remaining().empty()))
        current = sub;
      throw Reworded(e, app, sub);
    } catch (const EUsageError&) {
      // A value that an option's own reading refused.
      if (CLI::App* sub = Given(app)) current = sub;
      throw;
    }
    CLI::App* sub = Given(app);
    if (sub) current = sub;
    CheckTopOptions(app, sub, defaulted.App);
    for (const TCommand& command : commands)
      if (command.App == (sub ? sub : defaulted.App)) {
        const TExitStatus status = command.Run(io);
        if (notes) *notes = {io.binaryOut, io.wroteFiles};
        return static_cast<int>(status);
      }
  } catch (const CLI::CallForHelp&) {
    const CLI::App* sub = Given(app);
    out << (sub ? sub->help("aafident") : app.help());
    return static_cast<int>(TExitStatus::Success);
  } catch (const CLI::CallForVersion&) {
    out << "aafident " << AafIdentVersion() << '\n';
    return static_cast<int>(TExitStatus::Success);
  } catch (const EUsageError& e) {
    err << "aafident: " << Printable(std::string(e.what())) << "\nTry 'aafident"
        << (current != &app ? " " + current->get_name() : "") << " --help' for more information.\n";
    return static_cast<int>(TExitStatus::Usage);
  } catch (const CLI::ParseError& e) {
    err << "aafident: " << Printable(std::string(e.what()))
        << "\nTry 'aafident --help' for more information.\n";
    return static_cast<int>(TExitStatus::Usage);
  }
  return static_cast<int>(TExitStatus::Usage);
}

}  // namespace aafpack
