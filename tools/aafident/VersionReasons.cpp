#include "tools/aafident/VersionReasons.h"

namespace aafpack {

std::string VersionReadReason(const formats::TVersionBlockRead& read) {
  using S = formats::TVersionBlockRead::TStatus;
  switch (read.Status) {
    case S::CannotOpen:
    case S::Truncated:
      return read.Reason;
    case S::NotExecutable:
      return read.Format == formats::TVersionBlockRead::TFormat::DOS
                 ? "a DOS or 16-bit executable, not PE or ELF"
                 : "not a PE or ELF executable";
    case S::None:
      return read.Reason.empty() ? "no version information"
                                 : "no version information: " + read.Reason;
    case S::Malformed:
      return "malformed version information";
    case S::Found:
      break;
  }
  return {};
}

std::optional<std::string> ExeNote(const std::string& exe) {
  if (exe.empty()) return std::nullopt;
  const formats::TVersionBlockRead read = formats::ReadVersionBlockOf(exe);
  // Found has to leave here: VersionReadReason gives an empty string for it, which would come back
  // as a note without text.
  if (read.Status == formats::TVersionBlockRead::TStatus::Found) return std::nullopt;
  return VersionReadReason(read);
}

}  // namespace aafpack
