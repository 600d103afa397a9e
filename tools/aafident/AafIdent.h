// aafident: the test window without a screen.
#pragma once

#include <iosfwd>

namespace aafpack {

/// aafident's own version: the project's.
const char* AafIdentVersion();

/// Runs aafident with the command line `argv` (argv[0] the program name),
/// printing to `out` and `err`; `outIsTerminal` says that `out` is a terminal.
/// Returns the exit status (TExitStatus): 0 when everything went through, 1
/// when a file cannot be read or written or carries nothing to read, 2 for bad
/// usage, 3 when a write or click was refused. `notes`, where given, says
/// what the program needs to know to write `out` and give the status. `in`,
/// where given, is what a file named `-` reads instead of the standard input.
struct TOutputNotes {
  bool binary = false;      ///< what went to `out` is bytes to write as they stand
  bool wroteFiles = false;  ///< the run changed a file (a failed write of `out` is status 4)
};
int AafIdentMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 bool outIsTerminal = false, TOutputNotes* notes = nullptr,
                 std::istream* in = nullptr);

}  // namespace aafpack
