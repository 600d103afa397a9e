// aafident: the test window without a screen.
#pragma once

#include <iosfwd>

namespace aafpack {

/// Runs aafident with the command line `argv` (argv[0] the program name),
/// printing to `out` and `err`. Returns the exit status: 0 when everything
/// went through, 1 when the description fails to read, 2 for bad usage.
int AafIdentMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace aafpack
