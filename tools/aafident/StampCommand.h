// aafident stamp: version information written into an executable.
#pragma once

#include "tools/aafident/Command.h"

namespace aafpack {

/// Adds `stamp FILE`: it sets string values (--set, --remove, in every
/// string table or --table's), the fixed numbers (--file-version,
/// --product-version, --flags, --file-os, --file-type, --file-subtype) or what
/// a versioninfo --json object holds (--from) in the file's version
/// information, made anew where the file has none, and writes the file back
/// (or to --output) as the designer writes its output, every other byte of it
/// kept. A PE file's resources are rebuilt; an ELF file's note is rewritten in
/// place, or added by objcopy. It ends with Success, Failure when the file
/// cannot be read, stamped or written (its reason said), Usage for a bad value.
TCommand AddStampCommand(CLI::App& app);

}  // namespace aafpack
