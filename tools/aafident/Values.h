// Values given on aafident's command line, in a property's type.
#pragma once

#include <exception>
#include <iosfwd>
#include <optional>
#include <string>

#include <aafpack/Classes.h>
#include "classes/Parser.h"
#include "platform/VersionInfo.h"

namespace aafpack {

/// The stored value that a command line's `text` gives `property`, read with
/// the description's lexer (ParseStoredValue), so that it is written as in a
/// description: `7`, `$1F`, `True`, `kAAFVersionBeta`, `[a, b]`,
/// `'It'#39's'`, `('a', 'b')`. A text (or a list's one line) that is no
/// such value is taken as it stands (UTF-8); an empty event is `nil`. Raises
/// EConvertError when the text is no value of the property's kind.
TStoredValue ArgumentValue(const TPropInfo& property, const std::string& text);

/// StoredToValue of ArgumentValue: the value that `text` gives `property`,
/// an event bound to a published method of `root`. Raises EConvertError.
TValue PropertyValue(const TPropInfo& property, const std::string& text, TComponent* root);

/// The whole content of the file at `path` (`-`: standard input), or nothing
/// with the system's reason.
std::optional<std::string> ReadFile(const std::string& path, std::string& reason);

/// How messages name a description: its file, "<stdin>" for `-`, "Unit1.dfm"
/// for the built-in one (`file` empty).
std::string DescriptionName(const std::string& file);

/// The stored description in `file` (`-`: standard input), or the test
/// window's own when `file` is empty; nothing, with "aafident: FILE: reason"
/// on `err`, when the file cannot be read.
std::optional<std::string> DescriptionText(const std::string& file, std::ostream& err);

/// The line for a description that failed to read: "aafident:
/// FILE:LINE:COLUMN: reason", or "aafident: FILE: message" without a place.
std::string ReadErrorText(const std::string& file, const std::exception& e);

/// Why a read of version information found none, as a predicate of the file:
/// the system's reason it cannot be opened, "is neither a PE nor an ELF
/// executable", "is a DOS or 16-bit executable, not PE or ELF", "carries no
/// version information", "carries malformed version information".
std::string VersionReadReason(const platform::TVersionBlockRead& read);

/// Why `exe`, given with --exe, gives the refresh nothing to read: it cannot
/// be opened, or carries no (or malformed) version information; nothing when
/// it does, or when `exe` is empty.
std::optional<std::string> ExeNote(const std::string& exe);

}  // namespace aafpack
