/*
 * Turns command-line text into property values and moves whole files in and out for the tool's
 * commands. A value goes through ArgumentValue, which picks a stored form by the property's type
 * kind, then through PropertyValue, which converts it; after the write, WriteKept reads the
 * property back and compares. "-" stands for a standard stream when reading and writing, while an
 * empty name is the built-in description for DescriptionText and standard output for WriteOutput.
 * Failures come back as an empty optional, false or an EConvertError, with the reason in a string,
 * on a stream or in the exception.
 */
#include "tools/aafident/Values.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <span>

#include "classes/PropValue.h"
#include "platform/Platform.h"
#include "platform/VersionInfo.h"
#include "testapp/Unit1.h"

namespace aafpack {

// Text that is not UTF-8 is refused before the lexer sees it. For a list, `('a' 'b')` is returned
// as parsed, `'a'` becomes one line without its quotes, and `7` becomes the one line "7".
TStoredValue ArgumentValue(const TPropInfo& property, const std::string& text) {
  const TTypeKind kind = property.Type->Kind;
  const bool list = kind == TTypeKind::StringList;
  const bool textual = kind == TTypeKind::WString || kind == TTypeKind::LString || list;
  std::u16string wide;
  if (!platform::Utf8ToUtf16(text, wide)) throw EConvertError("not UTF-8 text");
  try {
    TStoredValue value = ParseStoredValue(text);
    if (list) {
      // A quoted text is the list's one line; a list of anything but texts is
      // no list of lines, but text as it stands.
      if (auto* line = value.Get<std::u16string>()) wide = std::move(*line);
      // all_of holds for no items, so an empty list is returned as a list. One item that is not a
      // text sends the whole argument, brackets included, to the fallback below.
      if (const auto* items = value.Get<TStoredList>())
        if (std::all_of(items->Items.begin(), items->Items.end(),
                        [](const TStoredValue& item) { return item.Get<std::u16string>(); }))
          return value;
    } else if (!textual || StoredKindFits(kind, value.Kind())) {
      // A property that is not textual takes whatever the lexer read; the fit with its kind is
      // left to the conversion. A textual one gets here only if StoredKindFits agrees, else its
      // text is used unparsed.
      return value;
    }
  } catch (const EReadError&) {
    // The lexer's refusal is final only for kinds that are not textual. For the others `wide`
    // still holds the whole text, and control goes on to the fallback.
    if (kind == TTypeKind::Method && text.empty()) return {TStoredIdent{"nil"}, {}};
    if (!textual) throw EConvertError("Invalid value");
  }
  // A text as it stands; for a list, its one line.
  if (!list) return {std::move(wide), {}};
  TStoredList lines;
  lines.Items.push_back({std::move(wide), {}});
  return {std::move(lines), {}};
}

std::string ValueError(const std::string& text, const std::string& name, const TPropInfo& property,
                       const std::exception& e) {
  std::u16string wide;
  // Checked again here so that bytes that are not UTF-8 are not echoed in the message.
  if (!platform::Utf8ToUtf16(text, wide)) return "the value is not UTF-8 text";
  return "\"" + text + "\" is not a value of " + name + " (" + std::string(property.Type->Name) +
         "): " + e.what();
}

TValue PropertyValue(const TPropInfo& property, const std::string& text, TComponent* root) {
  return StoredToValue(property, ArgumentValue(property, text), root);
}

bool WriteKept(const TPropInfo& property, const TObject& object, const TValue& written) {
  const TValue now = property.Get(object);
  // Different alternatives must be told apart first: std::get below would throw on a mismatch.
  if (now.index() != written.index()) return false;
  return std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Two events count as equal without being compared.
        if constexpr (std::is_same_v<T, TNotifyEvent>)
          return true;
        else
          return v == std::get<T>(written);
      },
      now);
}

bool WriteOutput(const std::string& output, std::string_view bytes, std::ostream& out,
                 std::ostream& err) {
  return WriteOutput(output, platform::SourceOf(bytes), out, err);
}

bool WriteOutput(const std::string& output, const platform::TByteSource& bytes, std::ostream& out,
                 std::ostream& err, const std::string& modeOf) {
  if (output.empty() || output == "-") {
    // A failed write on standard output is reported when it is closed.
    const bool made = bytes([&](std::span<const std::byte> block) {
      // The sink reports success whatever the stream's state, so `made` turns false only when the
      // source itself fails.
      out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
      return true;
    });
    if (!made) err << "aafident: " << std::strerror(errno) << '\n';
    return made;
  }
  if (const auto reason = platform::ReplaceFileContents(output, bytes, modeOf)) {
    err << "aafident: " << output << ": " << *reason << '\n';
    return false;
  }
  return true;
}

std::string DescriptionName(const std::string& file) {
  return file.empty() ? "Unit1.dfm" : file == "-" ? "<stdin>" : file;
}

std::optional<std::string> DescriptionText(const std::string& file, std::ostream& err) {
  if (file.empty()) return std::string(Unit1Description());
  std::string reason;
  auto text = ReadFile(file, reason);
  if (!text) err << "aafident: " << DescriptionName(file) << ": " << reason << '\n';
  return text;
}

std::string ReadErrorText(const std::string& file, const std::exception& e) {
  std::string text = "aafident: " + DescriptionName(file) + ":";
  // Only a read error with a line above zero has a place to name; the rest fall through to what().
  if (const auto* read = dynamic_cast<const EReadError*>(&e); read && read->Line() > 0)
    return text + std::to_string(read->Line()) + ":" + std::to_string(read->Column()) + ": " +
           read->Reason();
  return text + " " + e.what();
}

std::optional<std::string> ReadFile(const std::string& path, std::string& reason) {
  if (path != "-") {
    const platform::TReadFile file(path);
    if (!file.IsOpen()) {
      reason = file.ErrorText();
      return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    if (!file.ReadAt(0, std::as_writable_bytes(std::span(text)))) {
      // strerror(0) would describe no error, so a failed read that leaves errno at zero is given
      // as EIO.
      reason = std::strerror(errno ? errno : EIO);
      return std::nullopt;
    }
    return text;
  }
  std::string text;
  char buffer[65536];
  std::size_t n;
  // Standard input may be a pipe, with no size to ask for, so it is gathered in blocks. fread
  // returns 0 both at the end and on an error; ferror tells them apart afterwards.
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
    text.append(buffer, n);
  if (std::ferror(stdin)) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  return text;
}

std::string VersionReadReason(const platform::TVersionBlockRead& read) {
  using S = platform::TVersionBlockRead::TStatus;
  switch (read.Status) {
    case S::CannotOpen:
    case S::Truncated:
      return read.Reason;
    case S::NotExecutable:
      return read.Format == platform::TVersionBlockRead::TFormat::DOS
                 ? "a DOS or 16-bit executable, not PE or ELF"
                 : "not a PE or ELF executable";
    case S::None:
      return "no version information";
    case S::Malformed:
      return "malformed version information";
    case S::Found:
      // A successful read has no reason and yields the empty string.
      break;
  }
  return {};
}

std::optional<std::string> ExeNote(const std::string& exe) {
  if (exe.empty()) return std::nullopt;
  const platform::TVersionBlockRead read = platform::ReadVersionBlockOf(exe);
  if (read.Status == platform::TVersionBlockRead::TStatus::Found) return std::nullopt;
  return VersionReadReason(read);
}

}  // namespace aafpack
