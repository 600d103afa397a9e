// aafident versioninfo: the version information that files carry.
#pragma once

#include "tools/aafident/Command.h"

namespace aafpack {

/// Adds `versioninfo FILE...`: for each file in turn, where its version
/// information came from (a PE file's resource, name and language, and its
/// other version resources; an ELF file's note), the fixed file info with the
/// names of its numbers, each string table with its values in file order, the
/// translations by name, and which table and values the component's refresh
/// takes. As JSON Lines with --json; the raw block of the one file with
/// --raw. A file that fails gives "aafident: FILE: reason" on standard error
/// (and its own line with --json) and the others go on; the command then ends
/// with Failure.
TCommand AddVersionInfoCommand(CLI::App& app);

}  // namespace aafpack
