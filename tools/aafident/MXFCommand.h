// aafident mxf: who wrote and who modified an MXF file.
#pragma once

#include "tools/aafident/Command.h"

namespace aafpack {

class TJsonWriter;
struct TMXFFile;

/// The members of `mxf --json`'s object after "file"; the last
/// identification only with `last`.
void WriteMXFFileJson(const TMXFFile& file, bool last, TJsonWriter& json);

/// Adds `mxf FILE...`: for each MXF file in turn, its operational pattern,
/// its partitions (those with header metadata marked), the copy of the
/// header metadata it reads and the Preface's LastModifiedDate, and each
/// identification in the Preface's order, the first the creator and the last
/// the latest modifier; only the last with --last. As JSON Lines with
/// --json. A file that fails gives "aafident: FILE: reason" on standard error
/// (and its own line with --json) and the others go on; the command then
/// ends with Failure.
TCommand AddMXFCommand(CLI::App& app);

}  // namespace aafpack
