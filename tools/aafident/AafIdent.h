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
/// usage, 3 when a write or click was refused. `binaryOut`, where given, is
/// set when what went to `out` is bytes to write as they stand. `in`, where
/// given, is what a file named `-` reads instead of the standard input.
int AafIdentMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 bool outIsTerminal = false, bool* binaryOut = nullptr, std::istream* in = nullptr);

}  // namespace aafpack
