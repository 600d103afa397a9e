// The files aafident reads and writes: a description, standard input and
// output, and an output file replaced once it is whole.
#pragma once

#include <exception>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace aafpack {

/// The whole content of the file at `path` (`-`: standard input), or nothing
/// with the system's reason.
std::optional<std::string> ReadFile(const std::string& path, std::string& reason,
                                    std::istream* in = nullptr);

/// Writes `bytes` to standard output (`out`) when `output` is empty or "-",
/// else replaces the file `output` with them (ReplaceFileContents; a new
/// file takes the mode of `modeOf` where it is given); false, with
/// "aafident: FILE: reason" on `err`, when that fails.
bool WriteOutput(const std::string& output, std::string_view bytes, std::ostream& out,
                 std::ostream& err);
/// WriteOutput with bytes handed over in blocks; `beforeRename` as
/// ReplaceFileContents takes it.
bool WriteOutput(const std::string& output, const platform::TByteSource& bytes, std::ostream& out,
                 std::ostream& err, const std::string& modeOf = {},
                 const std::function<void()>& beforeRename = {});

/// How messages name a description: its file, "<stdin>" for `-`, "Unit1.dfm"
/// for the built-in one (`file` empty).
std::string DescriptionName(const std::string& file);

/// The stored description in `file` (`-`: standard input), or the test
/// window's own when `file` is empty; nothing, with "aafident: FILE: reason"
/// on `err`, when the file cannot be read.
std::optional<std::string> DescriptionText(const std::string& file, std::ostream& err,
                                           std::istream* in = nullptr);

/// The line for a description that failed to read: "aafident:
/// FILE:LINE:COLUMN: reason", or "aafident: FILE: message" without a place.
std::string ReadErrorText(const std::string& file, const std::exception& e);

}  // namespace aafpack
