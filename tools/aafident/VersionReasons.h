// Why an executable gives no version information to read, as aafident's
// messages say it.
#pragma once

#include <optional>
#include <string>

#include "formats/version/VersionInfo.h"

namespace aafpack {

/// Why a read of version information found none, said after the file's name:
/// the system's reason it cannot be opened, "not a regular file", "not a PE
/// or ELF executable", "a DOS or 16-bit executable, not PE or ELF", what runs
/// past the end of the file, "no version information", "malformed version
/// information".
std::string VersionReadReason(const formats::TVersionBlockRead& read);

/// Why `exe`, given with --exe, gives the refresh nothing to read: it cannot
/// be opened, or carries no (or malformed) version information; nothing when
/// it does, or when `exe` is empty.
std::optional<std::string> ExeNote(const std::string& exe);

}  // namespace aafpack
