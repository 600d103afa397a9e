// The loop of the subcommands that read FILE... in turn: each file's text
// (a blank line between files) or its one line of JSON, and a file that
// fails said on standard error and, in JSON, as {"file", "error"}.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/aafident/Command.h"

namespace aafpack {

class TJsonWriter;

/// What one file gave.
struct TFileRead {
  /// Why the file failed; nothing where it read.
  std::optional<std::string> Error;
  /// The members of the JSON object that follow "file" (or, for a file that
  /// failed, that follow "error").
  std::function<void(TJsonWriter&)> Json;
  /// The file's text; for a file that failed, what it still has to say (may
  /// be empty).
  std::function<void(std::ostream&)> Text;
};

/// Reads each of `files` with `read` and prints what it gave, as text or, with
/// `json`, one object a line; Failure when any file failed, else Success.
TExitStatus PrintEachFile(const std::vector<std::string>& files, bool json, TCommandIO& io,
                          const std::function<TFileRead(const std::string& path)>& read);

/// PrintEachFile over a reader that gives a file's value or raises `E` with
/// the reason: `text(path, value, out)` and `json(value, writer)` print it.
template <class E, class Read, class Text, class Json>
TExitStatus PrintEachRead(const std::vector<std::string>& files, bool json, TCommandIO& io,
                          Read read, Text text, Json writeJson) {
  return PrintEachFile(files, json, io, [&](const std::string& path) {
    TFileRead file;
    try {
      auto value = std::make_shared<const decltype(read(path))>(read(path));
      file.Json = [value, writeJson](TJsonWriter& writer) { writeJson(*value, writer); };
      file.Text = [value, text, path](std::ostream& out) { text(path, *value, out); };
    } catch (const E& e) {
      file.Error = e.what();
    }
    return file;
  });
}

}  // namespace aafpack
