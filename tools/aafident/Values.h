// Values given on aafident's command line, in a property's type.
#pragma once

#include <exception>
#include <iosfwd>
#include <optional>
#include <string>

#include <aafpack/Classes.h>
#include "classes/Parser.h"
#include "platform/Platform.h"
#include "platform/VersionInfo.h"

namespace aafpack {

/// What --set takes, said the same for show and design.
inline constexpr const char* kValueSyntax =
    "VALUE as in a description: True/False, 7, $1F, kAAFVersionBeta, [akLeft, akTop], clRed, "
    "'quoted'#13#10'text', ('list' 'of' 'lines'); other text as it stands (UTF-8)";

/// The stored value that a command line's `text` gives `property`, read with
/// the description's lexer (ParseStoredValue), so that it is written as in a
/// description: `7`, `$1F`, `True`, `kAAFVersionBeta`, `[a, b]`,
/// `'It'#39's'`, `('a', 'b')`. A text (or a list's one line) that is no
/// such value is taken as it stands (UTF-8); an empty event is `nil`; a
/// quoted text is a list's one line. Raises EConvertError when the text is no
/// value of the property's kind.
TStoredValue ArgumentValue(const TPropInfo& property, const std::string& text);

/// Why `text` is no value of the property named `name`, for a message after
/// the option: "\"7x\" is not a value of AAFVersionMajor (Word): REASON", or
/// that the text is not UTF-8.
std::string ValueError(const std::string& text, const std::string& name, const TPropInfo& property,
                       const std::exception& e);

/// StoredToValue of ArgumentValue: the value that `text` gives `property`,
/// an event bound to a published method of `root`. Raises EConvertError.
TValue PropertyValue(const TPropInfo& property, const std::string& text, TComponent* root);

/// Whether a write of `written` left the property of `object` as it was
/// asked to: a write that the component's rule passes over gives back the
/// value held before.
bool WriteKept(const TPropInfo& property, const TObject& object, const TValue& written);

/// The whole content of the file at `path` (`-`: standard input), or nothing
/// with the system's reason.
std::optional<std::string> ReadFile(const std::string& path, std::string& reason);

/// Writes `bytes` to standard output (`out`) when `output` is empty or "-",
/// else replaces the file `output` with them (ReplaceFileContents; a new
/// file takes the mode of `modeOf` where it is given); false, with
/// "aafident: FILE: reason" on `err`, when that fails.
bool WriteOutput(const std::string& output, std::string_view bytes, std::ostream& out,
                 std::ostream& err);
/// WriteOutput with bytes handed over in blocks.
bool WriteOutput(const std::string& output, const platform::TByteSource& bytes, std::ostream& out,
                 std::ostream& err, const std::string& modeOf = {});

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

/// Why a read of version information found none, said after the file's name:
/// the system's reason it cannot be opened, "not a regular file", "not a PE
/// or ELF executable", "a DOS or 16-bit executable, not PE or ELF", what runs
/// past the end of the file, "no version information", "malformed version
/// information".
std::string VersionReadReason(const platform::TVersionBlockRead& read);

/// Why `exe`, given with --exe, gives the refresh nothing to read: it cannot
/// be opened, or carries no (or malformed) version information; nothing when
/// it does, or when `exe` is empty.
std::optional<std::string> ExeNote(const std::string& exe);

}  // namespace aafpack
