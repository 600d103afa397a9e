// aafident versioninfo: the version information that a file carries.
#pragma once

#include <iosfwd>
#include <string>

namespace aafpack {

/// Prints the fixed file info, each string table with its values in file
/// order, and the translations of the file at `path`; as JSON when `json`.
/// Returns 0, or 1 with the reason on `err`: the file cannot be opened, is
/// neither a PE nor an ELF executable, carries no version information, or
/// its version information is malformed.
int PrintVersionInfo(const std::string& path, bool json, std::ostream& out, std::ostream& err);

}  // namespace aafpack
