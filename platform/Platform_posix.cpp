// The platform layer on Linux: /proc for the executable, libuuid for GUIDs,
// UTF-8 as the 8-bit encoding.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Platform.h"
#include "platform/VersionInfo.h"

namespace aafpack::platform {

std::string ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

TGUID NewGUID() {
  uuid_t u;
  uuid_generate_random(u);
  // uuid_t is the big-endian byte form; the first three groups are numbers.
  TGUID g;
  g.D1 = std::uint32_t{u[0]} << 24 | std::uint32_t{u[1]} << 16 | std::uint32_t{u[2]} << 8 | u[3];
  g.D2 = static_cast<std::uint16_t>(u[4] << 8 | u[5]);
  g.D3 = static_cast<std::uint16_t>(u[6] << 8 | u[7]);
  for (int i = 0; i < 8; ++i)
    g.D4[i] = u[8 + i];
  return g;
}

std::u16string GUIDToString(const TGUID& g) {
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.D1), unsigned{g.D2}, unsigned{g.D3}, unsigned{g.D4[0]},
                unsigned{g.D4[1]}, unsigned{g.D4[2]}, unsigned{g.D4[3]}, unsigned{g.D4[4]},
                unsigned{g.D4[5]}, unsigned{g.D4[6]}, unsigned{g.D4[7]});
  return {buf, buf + 38};
}

std::string WideToAnsi(std::u16string_view text) {
  return Utf16ToUtf8(text, '?');
}

std::u16string AnsiToWide(std::string_view text) {
  return Utf8ToUtf16Lossy(text);
}

TReadFile::TReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
    ::close(fd);
    return;
  }
  handle_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
}

std::string TReadFile::ErrorText() const {
  return std::generic_category().message(error_);
}

TReadFile::~TReadFile() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
}

bool TReadFile::ReadAt(std::uint64_t offset, std::span<std::byte> out) const {
  while (!out.empty()) {
    const ssize_t n =
        ::pread(static_cast<int>(handle_), out.data(), out.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out = out.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

TVersionInfo TVersionInfo::Load(const std::string& path) {
  TVersionInfo info;
  info.block_ = ReadVersionBlock(path);
  return info;
}

std::optional<std::u16string> TVersionInfo::QueryText(std::u16string_view subBlock) const {
  auto node = FindVersionNode(block_, subBlock);
  if (!node) return std::nullopt;
  return node->Text();
}

}  // namespace aafpack::platform
