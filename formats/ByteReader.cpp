#include "formats/ByteReader.h"

#include <algorithm>
#include <cerrno>

namespace aafpack::formats {

bool TByteReader::Patched(std::uint64_t offset, std::span<std::byte> out) const {
  const std::uint64_t end = offset + out.size();
  std::fill(out.begin(), out.end(), std::byte{0});
  if (offset < base_->Size()) {
    const std::uint64_t n = std::min(end, base_->Size()) - offset;
    if (!base_->ReadInto(offset, out.first(static_cast<std::size_t>(n)))) return false;
  }
  for (const TBytePatch& p : patches_) {
    const std::uint64_t from = std::max(offset, p.Offset);
    const std::uint64_t to = std::min(end, p.Offset + p.Bytes.size());
    if (from < to)
      std::copy_n(p.Bytes.begin() + static_cast<std::ptrdiff_t>(from - p.Offset), to - from,
                  out.begin() + static_cast<std::ptrdiff_t>(from - offset));
  }
  return true;
}

bool TByteReader::Window(std::uint64_t offset, std::uint64_t n) {
  if (offset > size_) {
    past_end_ = true;
    return false;
  }
  if (!file_) return true;  // bytes in memory need no window
  // The window may come out shorter than asked: with size 100, offset 90 and n 64 it holds 10
  // bytes.
  n = std::min({n, size_ - offset, kMaxRead});
  // The read fills the window whole: its bytes need no zeros first.
  if (n > window_room_) {
    window_bytes_ = std::make_unique_for_overwrite<std::byte[]>(static_cast<std::size_t>(n));
    window_room_ = n;
  }
  window_ = std::span(window_bytes_.get(), static_cast<std::size_t>(n));
  window_at_ = offset;
  if (file_->ReadAt(offset, window_)) return true;
  // The failed read may have overwritten the buffer, so the earlier window cannot be kept either.
  window_ = {};
  return false;
}

std::optional<std::vector<std::byte>> TByteReader::Read(std::uint64_t offset,
                                                        std::uint64_t n) const {
  if (offset > size_ || n > size_ - offset) {
    past_end_ = true;
    return std::nullopt;
  }
  if (n > kMaxRead) return std::nullopt;
  const auto count = static_cast<std::ptrdiff_t>(n);
  if (base_) {
    std::vector<std::byte> bytes(static_cast<std::size_t>(n));
    if (!Patched(offset, bytes)) return std::nullopt;
    return bytes;
  }
  if (!file_) {
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::vector<std::byte>(begin, begin + count);
  }
  if (offset >= window_at_ && offset - window_at_ <= window_.size() &&
      n <= window_.size() - (offset - window_at_)) {
    const auto begin = window_.begin() + static_cast<std::ptrdiff_t>(offset - window_at_);
    return std::vector<std::byte>(begin, begin + count);
  }
  std::vector<std::byte> bytes(static_cast<std::size_t>(n));
  if (!file_->ReadAt(offset, bytes)) return std::nullopt;
  return bytes;
}

bool TByteReader::ReadInto(std::uint64_t offset, std::span<std::byte> out) const {
  if (offset > size_ || out.size() > size_ - offset) {
    errno = EIO;
    return false;
  }
  if (base_) return Patched(offset, out);
  if (file_) {
    errno = 0;
    if (file_->ReadAt(offset, out)) return true;
    // A file cut short while it is copied ends early, with no error of its own.
    if (!errno) errno = EIO;
    return false;
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

// False also when the range cannot be read, including one longer than kMaxRead.
bool TByteReader::Zeros(std::uint64_t offset, std::uint64_t n) const {
  if (!n) return true;
  const auto bytes = Read(offset, n);
  return bytes &&
         std::all_of(bytes->begin(), bytes->end(), [](std::byte b) { return b == std::byte{0}; });
}

}  // namespace aafpack::formats
