// aafident versioninfo: the version information that files carry.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace aafpack {

struct TVersionInfoOptions {
  std::vector<std::string> files;
  bool json = false;   ///< one JSON object a line (JSON Lines), each with its "file"
  bool raw = false;    ///< the block of one file as it is stored
  std::string output;  ///< with `raw`: the file to replace (empty or "-": standard output)
};

/// For each file in turn: where its version information came from (a PE
/// file's resource, name and language, and its other version resources; an
/// ELF file's note), the fixed file info with the names of its numbers, each
/// string table with its values in file order, the translations by name, and
/// which table and values the component's refresh takes. As JSON Lines with
/// `json`; the raw block of the one file with `raw`. A file that fails gives
/// its reason on `err` and the others go on. Returns 0, or 1 when any file
/// cannot be opened, is neither a PE nor an ELF executable, carries no version
/// information under name 1, or carries malformed version information (or the
/// raw block cannot be written).
int PrintVersionInfo(const TVersionInfoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace aafpack
