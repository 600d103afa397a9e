// aafident aaf: who wrote an AAF file.
#pragma once

#include "tools/aafident/Command.h"

namespace aafpack {

/// Adds `aaf FILE...`: for each AAF file in turn, its sector size, the
/// Header's byte order, last modification, versions and operational pattern,
/// and each identification in stored order, the last one marked as the one
/// GetLastIdentification returns; only the last with --last. As JSON Lines
/// with --json. A file that fails gives "aafident: FILE: reason" on standard
/// error (and its own line with --json) and the others go on; the command
/// then ends with Failure.
TCommand AddAAFCommand(CLI::App& app);

}  // namespace aafpack
