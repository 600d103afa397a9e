/*
 * Turns the list of pieces that describes a stamped file into its bytes, and computes PE
 * checksums. Patch swaps a stretch of one copied range for new bytes; Write then streams the
 * pieces to a sink, and Assemble joins them in memory. The checksum field lies in the first piece
 * yet depends on the whole file, so Write goes over the pieces twice where one is wanted. Write
 * and PEChecksum share a running sum that does not depend on how the bytes are cut into blocks.
 */
#include <cerrno>

#include "formats/StampPieces.h"
#include "formats/pe/PEFormat.h"
#include "formats/pe/PEImage.h"

namespace aafpack::formats {
namespace {

// The PE checksum's sum, fed the file in blocks: 16-bit little-endian words
// added with their carries folded back, as the system's image help library
// sums them.
class TChecksumSum {
 public:
  void Add(std::span<const std::byte> bytes) {
    std::size_t i = 0;
    // An earlier block that ended on an odd byte left the low half of a word in the sum, and this
    // block's first byte is the high half. The bytes 01 02 03 give 0x0201 + 0x0003 = 0x0204 whole
    // or cut after 01; with the length added the checksum is 0x0207.
    if (odd_ && !bytes.empty()) {
      sum_ += std::to_integer<std::uint64_t>(bytes[0]) << 8;
      odd_ = false, i = 1;
    }
    // 64-bit sums of 16-bit words fold as the word-by-word sum does; folded
    // every 2^31 words they cannot overflow.
    std::uint64_t part = 0;
    for (std::size_t n = 0; i + 1 < bytes.size(); i += 2, ++n) {
      part += std::to_integer<std::uint64_t>(bytes[i]) |
              std::to_integer<std::uint64_t>(bytes[i + 1]) << 8;
      if (n == (1u << 31)) sum_ = Fold(sum_ + part), part = 0, n = 0;
    }
    sum_ = Fold(sum_ + part);
    if (i < bytes.size()) sum_ += std::to_integer<std::uint64_t>(bytes[i]), odd_ = true;
    size_ += bytes.size();
  }
  std::uint32_t Checksum() const { return static_cast<std::uint32_t>(Fold(sum_) + size_); }

 private:
  static std::uint64_t Fold(std::uint64_t v) {
    while (v >> 16)
      v = (v & 0xFFFF) + (v >> 16);
    return v;
  }
  std::uint64_t sum_ = 0, size_ = 0;
  bool odd_ = false;
};

}  // namespace

bool TPieces::Patch(std::uint64_t from, TByteVector bytes) {
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const TStampPiece p = pieces_[i];
    // Testing `from` against the offset first keeps the subtractions from wrapping. Patching 4
    // bytes at 120 in a range of 50 from 100 leaves 20 bytes from 100, the new 4, and 26 from 124.
    if (!p.NewBytes.empty() || from < p.Offset || from - p.Offset > p.Size ||
        bytes.size() > p.Size - (from - p.Offset))
      continue;
    std::vector<TStampPiece> split;
    if (from > p.Offset) split.push_back({p.Offset, from - p.Offset, {}});
    const std::uint64_t end = from + bytes.size();
    // The size is taken before the move, as a braced list is evaluated left to right.
    split.push_back({0, bytes.size(), std::move(bytes)});
    if (end < p.Offset + p.Size) split.push_back({end, p.Offset + p.Size - end, {}});
    pieces_.erase(pieces_.begin() + std::ptrdiff_t(i));
    pieces_.insert(pieces_.begin() + std::ptrdiff_t(i), split.begin(), split.end());
    return true;
  }
  return false;
}

std::uint32_t PEChecksum(std::span<const std::byte> file) {
  TByteReader bytes(file);
  const auto image = TPEImage::Read(bytes);
  TChecksumSum sum;
  if (!image) {
    sum.Add(file);
  } else {
    const std::size_t field = image->CheckSumAt();
    const std::byte zeros[4]{};
    sum.Add(file.first(field));
    // Zeros are fed rather than the field skipped, because the sum also counts the length.
    sum.Add(zeros);
    sum.Add(file.subspan(field + 4));
  }
  return sum.Checksum();
}

bool TStampResult::Write(const TByteReader& original, const platform::TByteSink& write) const {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  TByteVector buffer;
  // Each piece in blocks; the original's read into the buffer.
  const auto each = [&](const std::vector<TStampPiece>& pieces, const platform::TByteSink& take) {
    for (const TStampPiece& p : pieces) {
      if (!p.NewBytes.empty()) {
        if (!take(p.NewBytes)) return false;
        continue;
      }
      buffer.resize(std::min<std::uint64_t>(kBlock, p.Size));
      for (std::uint64_t done = 0; done < p.Size;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, p.Size - done));
        if (!original.ReadInto(p.Offset + done, std::span(buffer).first(n))) return false;
        if (!take(std::span(buffer).first(n))) return false;
        done += n;
      }
    }
    return true;
  };
  if (!ChecksumAt) return each(Pieces, write);
  TChecksumSum sum;
  // The sum goes into a copy, as the result is const. The first piece must be new bytes that hold
  // the field, with zeros in it for this sum to equal PEChecksum's.
  std::vector<TStampPiece> pieces = Pieces;
  if (!each(pieces, [&](std::span<const std::byte> b) { return sum.Add(b), true; })) return false;
  Put(pieces.front().NewBytes, *ChecksumAt, sum.Checksum(), 4);
  return each(pieces, write);
}

std::vector<std::byte> TStampResult::Assemble(std::span<const std::byte> original) const {
  TByteVector out;
  for (const TStampPiece& p : Pieces)
    if (p.NewBytes.empty())
      out.insert(out.end(), original.begin() + std::ptrdiff_t(p.Offset),
                 original.begin() + std::ptrdiff_t(p.Offset + p.Size));
    else
      out.insert(out.end(), p.NewBytes.begin(), p.NewBytes.end());
  if (ChecksumAt) Put(out, *ChecksumAt, PEChecksum(out), 4);
  return out;
}

}  // namespace aafpack::formats
