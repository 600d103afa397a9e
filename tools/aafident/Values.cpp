#include "tools/aafident/Values.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "classes/PropValue.h"
#include "platform/Platform.h"
#include "platform/VersionInfo.h"
#include "testapp/Unit1.h"

namespace aafpack {

TStoredValue ArgumentValue(const TPropInfo& property, const std::string& text) {
  const TTypeKind kind = property.Type->Kind;
  const bool textual =
      kind == TTypeKind::WString || kind == TTypeKind::LString || kind == TTypeKind::StringList;
  try {
    TStoredValue value = ParseStoredValue(text);
    if (!textual || StoredKindFits(kind, value.Kind())) return value;
  } catch (const EReadError&) {
    if (kind == TTypeKind::Method && text.empty()) return {TStoredIdent{"nil"}, {}};
    if (!textual) throw EConvertError("Invalid value");
  }
  // A text as it stands; for a list, its one line.
  std::u16string wide;
  if (!platform::Utf8ToUtf16(text, wide)) throw EConvertError("Invalid value");
  if (kind != TTypeKind::StringList) return {std::move(wide), {}};
  TStoredList list;
  list.Items.push_back({std::move(wide), {}});
  return {std::move(list), {}};
}

TValue PropertyValue(const TPropInfo& property, const std::string& text, TComponent* root) {
  return StoredToValue(property, ArgumentValue(property, text), root);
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
  if (const auto* read = dynamic_cast<const EReadError*>(&e); read && read->Line() > 0)
    return text + std::to_string(read->Line()) + ":" + std::to_string(read->Column()) + ": " +
           read->Reason();
  return text + " " + e.what();
}

std::optional<std::string> ReadFile(const std::string& path, std::string& reason) {
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  if (file != stdin) std::fclose(file);
  if (failed) {
    reason = std::strerror(error);
    return std::nullopt;
  }
  return text;
}

std::string VersionReadReason(const platform::TVersionBlockRead& read) {
  using S = platform::TVersionBlockRead::TStatus;
  switch (read.Status) {
    case S::CannotOpen:
      return read.Reason;
    case S::NotExecutable:
      return read.Format == platform::TVersionBlockRead::TFormat::DOS
                 ? "is a DOS or 16-bit executable, not PE or ELF"
                 : "is neither a PE nor an ELF executable";
    case S::None:
      return "carries no version information";
    case S::Malformed:
      return "carries malformed version information";
    case S::Found:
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
