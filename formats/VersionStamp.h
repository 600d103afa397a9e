// Writing version information into executables: a PE file's RT_VERSION
// resources, an ELF file's version note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/ByteReader.h"

namespace aafpack::formats {

/// How a stamp goes about a file.
struct TStampSettings {
  /// The one language of a PE file's version resource to edit, made where
  /// the file lacks it; without it, every language the file has is edited,
  /// and a file without version information gets one in English (US).
  std::optional<std::uint16_t> Language;
  /// Remove a PE file's signature (its certificate table) instead of refusing
  /// a change that would break it.
  bool StripSignature = false;
};

/// What a stamp writes as the version block of `language`, given the block
/// the file holds there (empty where it holds none yet).
using TBlockEdit =
    std::function<std::vector<std::byte>(std::uint16_t language, std::span<const std::byte> old)>;

/// A part of a stamped file: `Size` bytes of the original from `Offset`, or,
/// where `Bytes` is not empty, those bytes.
struct TStampPiece {
  std::uint64_t Offset = 0, Size = 0;
  std::vector<std::byte> NewBytes;
};

/// What a stamp made of a file: its new bytes, as pieces of the original and
/// new bytes, so that a large file is copied in blocks and never held whole;
/// or why it refused.
struct TStampResult {
  /// Why the file was not stamped; there are then no pieces.
  std::optional<std::string> Refused;
  /// The stamped file, in order.
  std::vector<TStampPiece> Pieces;
  /// Where the stamped file's PE checksum goes, in its first piece: it is
  /// summed over the whole file as it is written.
  std::optional<std::size_t> ChecksumAt;
  /// What else the stamp did, said to the user ("the section .rsrc grew by
  /// 512 bytes", "the signature was removed").
  std::vector<std::string> Notes;
  /// No byte of the file changes: the pieces are the original whole.
  bool Unchanged = false;

  /// Hands the stamped file to `write` in blocks of at most 1 MiB, the
  /// original's bytes read from `original`; false (errno set) when a read or
  /// a write failed. The file is read twice where its checksum is summed.
  bool Write(const TByteReader& original, const platform::TByteSink& write) const;
  /// The stamped file whole, from the original's bytes.
  std::vector<std::byte> Assemble(std::span<const std::byte> original) const;
};

/// The PE file `file` (PE32 or PE32+) with each version resource (type 16,
/// name 1) of the languages `settings` names as `edit` makes it; a file
/// without one gets one. Every other resource keeps its bytes and, where the
/// tree still fits, its place: a block that fits where the old one stood
/// goes there, others after the tree in its section's room; the section
/// grows when it is the last, or when only the base relocations follow it
/// (they move behind it); a new section holding what moved is the last
/// resort. The headers' sizes, the section table, the data directories, the
/// checksum (where the file has one) and what points into the bytes that
/// move (the COFF symbol table, debug data) are kept valid; the bytes after
/// the last section (the overlay) follow the image unchanged. A block the
/// edit leaves as it was changes nothing. A signed file is refused unless
/// `settings.StripSignature`.
TStampResult StampPE(TByteReader& file, const TBlockEdit& edit, const TStampSettings& settings);
/// StampPE with `block` for every language edited.
TStampResult StampPE(std::span<const std::byte> file, std::span<const std::byte> block,
                     const TStampSettings& settings = {});

/// The ELF file `file` with the version note's descriptor as `edit` makes it
/// (language 0: a note names none), written in place where the note has room;
/// refused (with the reason) when the file has no such note or the block does
/// not fit.
TStampResult StampELFInPlace(TByteReader& file, const TBlockEdit& edit);

/// The PE checksum of `file`, as the system's image help library computes it
/// (the checksum field itself counts as zero).
std::uint32_t PEChecksum(std::span<const std::byte> file);

}  // namespace aafpack::formats
