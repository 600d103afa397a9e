// Bytes read where they are asked for, from a regular file or from memory:
// what the readers of the executable formats read through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/Platform.h"

namespace aafpack::formats {

/// Bytes laid over a reader's at an offset.
struct TBytePatch {
  std::uint64_t Offset = 0;
  std::span<const std::byte> Bytes;
};

/// A regular file's bytes, read with one positioned read for each ask except
/// what a window read ahead already holds; bytes in memory; or another
/// reader's bytes with patches laid over them, as a file will read once they
/// are written. The file, the bytes or the reader and patches must outlive it.
class TByteReader {
 public:
  /// The largest read a format reader asks for: a section table of 65535
  /// entries is 2.6 MB, a version block at most 64 KiB.
  static constexpr std::uint64_t kMaxRead = std::uint64_t{64} << 20;

  explicit TByteReader(const platform::TReadFile& file) : file_(&file), size_(file.Size()) {}
  explicit TByteReader(std::span<const std::byte> bytes) : bytes_(bytes), size_(bytes.size()) {}
  /// `base`'s bytes with `patches` laid over them, the later over the
  /// earlier, `size` bytes long: zeros where neither holds a byte.
  TByteReader(const TByteReader& base, std::vector<TBytePatch> patches, std::uint64_t size)
      : base_(&base), patches_(std::move(patches)), size_(size) {}

  std::uint64_t Size() const { return size_; }
  /// Reads up to `n` bytes at `offset` (fewer at the end) in one read, for
  /// the asks that follow: headers, tables and directories that lie together.
  bool Window(std::uint64_t offset, std::uint64_t n);
  /// `n` bytes at `offset`; nothing when they do not all lie in the file
  /// (PastEnd then says so), are more than kMaxRead, or cannot be read.
  std::optional<std::vector<std::byte>> Read(std::uint64_t offset, std::uint64_t n) const;
  /// Whether the `n` bytes at `offset` lie in the file and are all zeros
  /// (true for none).
  bool Zeros(std::uint64_t offset, std::uint64_t n) const;
  /// Fills `out` with the bytes at `offset`, which must lie in the file;
  /// false (errno set) when they cannot be read. For copies of any size.
  bool ReadInto(std::uint64_t offset, std::span<std::byte> out) const;
  /// Whether a read asked for bytes past the end: the file was cut short.
  bool PastEnd() const { return past_end_; }

 private:
  bool Patched(std::uint64_t offset, std::span<std::byte> out) const;

  const platform::TReadFile* file_ = nullptr;
  std::span<const std::byte> bytes_;
  const TByteReader* base_ = nullptr;
  std::vector<TBytePatch> patches_;
  std::uint64_t size_ = 0;
  std::unique_ptr<std::byte[]> window_bytes_;
  std::uint64_t window_room_ = 0;
  std::span<std::byte> window_;  // the bytes read last, in window_bytes_
  std::uint64_t window_at_ = 0;
  mutable bool past_end_ = false;
};

}  // namespace aafpack::formats
