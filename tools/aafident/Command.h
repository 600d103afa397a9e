// What every aafident subcommand shares: its exit statuses, where it writes,
// and how it is added to the command line.
#pragma once

#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace CLI {
class App;
}

namespace aafpack {

/// aafident's exit statuses.
enum class TExitStatus : int {
  Success = 0,  ///< everything went through
  Failure = 1,  ///< a file could not be read or written, or carries nothing to read
  Usage = 2,    ///< bad usage, or a name or value that the form or its types do not have
  Refused = 3,  ///< a write or a click was refused (and the run went on)
  /// Files were changed as asked, but what the run printed could not be
  /// written: given by the program in place of 1, so that a script does not
  /// change them again.
  Unreported = 4,
};

/// Where a subcommand writes.
struct TCommandIO {
  std::ostream& out;
  std::ostream& err;
  /// True when `out` goes to a terminal, where binary data is not written.
  bool outIsTerminal = false;
  /// Set by a command whose `out` is bytes, not text: written as they stand,
  /// with no line ends of the system's.
  bool binaryOut = false;
  /// What `design --description -` reads; nothing: the process's standard input.
  std::istream* in = nullptr;
  /// Set by a command once it has changed a file.
  bool wroteFiles = false;
};

/// A subcommand as its Add…Command function declares it: the CLI11 app that
/// holds its options and help, and what it runs once they are parsed.
struct TCommand {
  CLI::App* App = nullptr;
  std::function<TExitStatus(TCommandIO&)> Run;
};

/// Bad usage, found while the command line is read: said as "aafident:
/// MESSAGE", then where the help is; exit status 2.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace aafpack
