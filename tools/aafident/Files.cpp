/*
 * Reads descriptions and writes results, through files or the standard streams, for which "-"
 * stands. DescriptionText answers an empty name from the built-in description and hands any other
 * to ReadFile, which leaves the wording of a failure to its caller. Both forms of WriteOutput end
 * in one routine, which either streams blocks to `out` or replaces the named file.
 */
#include "tools/aafident/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>
#include <span>

#include "classes/Parser.h"
#include "testapp/Unit1.h"

namespace aafpack {

bool WriteOutput(const std::string& output, std::string_view bytes, std::ostream& out,
                 std::ostream& err) {
  return WriteOutput(output, platform::SourceOf(bytes), out, err);
}

bool WriteOutput(const std::string& output, const platform::TByteSource& bytes, std::ostream& out,
                 std::ostream& err, const std::string& modeOf,
                 const std::function<void()>& beforeRename) {
  // `modeOf` and `beforeRename` have no effect on this branch; they matter only when a file is
  // replaced.
  if (output.empty() || output == "-") {
    // A failed write on standard output is reported when it is closed.
    const bool made = bytes([&](std::span<const std::byte> block) {
      out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
      return true;
    });
    // The block callback returns true every time, so false here comes from the byte source itself.
    if (!made) err << "aafident: " << std::strerror(errno) << '\n';
    return made;
  }
  if (const auto reason = platform::ReplaceFileContents(output, bytes, modeOf, beforeRename)) {
    err << "aafident: " << output << ": " << *reason << '\n';
    return false;
  }
  return true;
}

std::string DescriptionName(const std::string& file) {
  return file.empty() ? "Unit1.dfm" : file == "-" ? "<stdin>" : file;
}

std::optional<std::string> DescriptionText(const std::string& file, std::ostream& err,
                                           std::istream* in) {
  if (file.empty()) return std::string(Unit1Description());
  std::string reason;
  auto text = ReadFile(file, reason, in);
  if (!text) err << "aafident: " << DescriptionName(file) << ": " << reason << '\n';
  return text;
}

std::string ReadErrorText(const std::string& file, const std::exception& e) {
  std::string text = "aafident: " + DescriptionName(file) + ":";
  if (const auto* read = dynamic_cast<const EReadError*>(&e); read && read->Line() > 0)
    return text + std::to_string(read->Line()) + ":" + std::to_string(read->Column()) + ": " +
           read->Reason();
  return text + " " + e.what();
}

std::optional<std::string> ReadFile(const std::string& path, std::string& reason,
                                    std::istream* in) {
  // With "-" but a null `in`, control falls through to the stdin loop at the end.
  if (path == "-" && in) {
    std::string text((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
    if (in->bad()) {
      reason = std::strerror(EIO);
      return std::nullopt;
    }
    return text;
  }
  if (path != "-") {
    const platform::TReadFile file(path);
    if (!file.IsOpen()) {
      reason = file.ErrorText();
      return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    if (!file.ReadAt(0, std::as_writable_bytes(std::span(text)))) {
      // EIO stands in when errno is 0, which would otherwise be worded as success.
      reason = std::strerror(errno ? errno : EIO);
      return std::nullopt;
    }
    return text;
  }
  std::string text;
  char buffer[65536];
  std::size_t n;
  // fread returns 0 at end of input and on an error alike, so ferror must tell them apart
  // afterwards.
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
    text.append(buffer, n);
  if (std::ferror(stdin)) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  return text;
}

}  // namespace aafpack
