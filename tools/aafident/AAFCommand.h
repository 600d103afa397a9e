// aafident aaf: who wrote an AAF file.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "tools/aafident/Command.h"

namespace aafpack {

class TAAFProductIdent;
class TJsonWriter;
struct TAAFFile;
struct TAAFAppended;

/// An option of `aaf --append` that makes the identification: the component's
/// property it writes, and whether its text is taken as it stands (a name, a
/// UID) or read as --set reads it (a release type by name or number).
struct TIdentificationOption {
  const char* Name;      ///< "--company-name"
  const char* Property;  ///< "AAFCompanyName"
  const char* Type;      ///< its value in the help: "TEXT"
  const char* Help;
  bool Literal;
};

/// The options that make an identification, in the help's order.
extern const TIdentificationOption kIdentificationOptions[5];

/// Makes `ident`, a component made from scratch, as `aaf --append` makes it:
/// the refresh from `exe` first where it is not empty, then `options` (name,
/// text) in the order given. Raises EUsageError for a name that is none of
/// kIdentificationOptions or a value that does not read; gives false where
/// the component refuses a value or passes a write over, each said on `err`.
bool MakeIdentification(const std::vector<std::pair<std::string, std::string>>& options,
                        const std::string& exe, TAAFProductIdent& ident, std::ostream& err);

/// The members of `aaf --json`'s object after "file"; the last
/// identification only with `last`.
void WriteAAFFileJson(const TAAFFile& file, bool last, TJsonWriter& json);
/// The members of `aaf --append --json`'s object after "file".
void WriteAppendedJson(const TAAFAppended& appended, bool dry_run, TJsonWriter& json);

/// Adds `aaf FILE...`: for each AAF file in turn, its sector size, the
/// Header's byte order, last modification, versions and operational pattern,
/// and each identification in stored order, the last one marked as the one
/// GetLastIdentification returns; only the last with --last. As JSON Lines
/// with --json. A file that fails gives "aafident: FILE: reason" on standard
/// error (and its own line with --json) and the others go on; the command
/// then ends with Failure.
TCommand AddAAFCommand(CLI::App& app);

}  // namespace aafpack
