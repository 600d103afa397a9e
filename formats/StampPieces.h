// The stamped file as it is made, in order: ranges of the original, and new
// bytes over or between them. Shared by the PE and ELF stamps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/Bytes.h"
#include "formats/VersionStamp.h"

namespace aafpack::formats {

/// A stamp refused, for `reason`.
inline TStampResult Refuse(std::string reason) {
  TStampResult result;
  result.Refused = std::move(reason);
  return result;
}

class TPieces {
 public:
  /// `size` bytes of the original from `from`.
  void Copy(std::uint64_t from, std::uint64_t size) {
    if (size) pieces_.push_back({from, size, {}});
  }
  /// New bytes, with zeros after them up to `pad_to`.
  void Add(TByteVector bytes, std::uint64_t pad_to = 0) {
    bytes.resize(std::max<std::uint64_t>(bytes.size(), pad_to));
    if (!bytes.empty()) pieces_.push_back({0, bytes.size(), std::move(bytes)});
  }
  void Append(TStampPiece piece) {
    if (piece.Size) pieces_.push_back(std::move(piece));
  }
  std::uint64_t Size() const {
    std::uint64_t size = 0;
    for (const TStampPiece& p : pieces_)
      size += p.Size;
    return size;
  }
  /// `bytes` in place of the original's at `from`, where one copied range
  /// holds them all; false where none does.
  bool Patch(std::uint64_t from, TByteVector bytes);
  std::vector<TStampPiece> Take() { return std::move(pieces_); }

 private:
  std::vector<TStampPiece> pieces_;
};

}  // namespace aafpack::formats
