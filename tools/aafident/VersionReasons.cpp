#include "tools/aafident/VersionReasons.h"

namespace aafpack {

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
