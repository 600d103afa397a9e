// Numbers in bytes, as the file formats store them: read and written at an
// offset, little-endian unless asked otherwise, and offsets aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace aafpack::formats {

using TByteVector = std::vector<std::byte>;

/// The `size`-byte number at `at` of `b`, little-endian unless `big`.
inline std::uint64_t Get(std::span<const std::byte> b, std::size_t at, int size, bool big = false) {
  std::uint64_t v = 0;
  for (int i = 0; i < size; ++i)
    v |= std::to_integer<std::uint64_t>(b[at + std::size_t(i)]) << (8 * (big ? size - 1 - i : i));
  return v;
}
inline std::uint16_t U16(std::span<const std::byte> b, std::size_t at) {
  return static_cast<std::uint16_t>(Get(b, at, 2));
}
inline std::uint32_t U32(std::span<const std::byte> b, std::size_t at) {
  return static_cast<std::uint32_t>(Get(b, at, 4));
}

/// Writes `v` as `size` bytes at `at` of `b`, little-endian unless `big`.
inline void Put(std::span<std::byte> b, std::size_t at, std::uint64_t v, int size,
                bool big = false) {
  for (int i = 0; i < size; ++i)
    b[at + std::size_t(i)] = std::byte((v >> (8 * (big ? size - 1 - i : i))) & 0xFF);
}
/// `v` rounded up to a multiple of `a` (as it stands where `a` is 0 or 1).
inline std::uint64_t AlignUp(std::uint64_t v, std::uint64_t a) {
  return a > 1 ? (v + a - 1) / a * a : v;
}

}  // namespace aafpack::formats
