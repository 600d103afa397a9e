// Writing version information into executables: a PE file's RT_VERSION
// resource, an ELF file's version note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace aafpack::platform {

/// How a stamp goes about a file.
struct TStampSettings {
  /// The language of a version resource that a PE file does not have yet.
  std::uint16_t Language = 0x0409;
  /// Remove a PE file's signature (its certificate table) instead of refusing
  /// a change that would break it.
  bool StripSignature = false;
};

/// A part of a stamped file: `Size` bytes of the original from `Offset`, or,
/// where `Bytes` is not empty, those bytes.
struct TStampPiece {
  std::uint64_t Offset = 0, Size = 0;
  std::vector<std::byte> Bytes;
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

  /// Hands the stamped file to `write` in blocks of at most 1 MiB, the
  /// original's bytes read from `original`; false (errno set) when a read or
  /// a write failed. The file is read twice where its checksum is summed.
  bool Write(const TReadFile& original, const TByteSink& write) const;
  /// The stamped file whole, from the original's bytes.
  std::vector<std::byte> Assemble(std::span<const std::byte> original) const;
};

/// The PE file `file` (PE32 or PE32+) with `block` as its version resource:
/// type 16, name 1, the language of the one the system's version library
/// reads, or `settings.Language` when there is none. The resource tree is
/// rebuilt with every other resource as it was (type, name, language, code
/// page, bytes), ordered as the format requires and its data aligned to 8;
/// it goes in place when it fits in its section, else the section grows when
/// it is the last, else a new section holds it. The headers' sizes, the
/// section table, the data directory and (where the file has one) the
/// checksum are kept valid; the bytes after the last section (the overlay)
/// follow the image unchanged. A signed file is refused unless
/// `settings.StripSignature`; a file whose headers have no room for another
/// section header, when one is needed, is refused.
TStampResult StampPE(std::span<const std::byte> file, std::span<const std::byte> block,
                     const TStampSettings& settings);

/// The ELF file `file` with `block` as the descriptor of its version note
/// (section .note.versioninfo, owner VERSIONINFO, type 16), written in place
/// where the note's section has room; refused (with the reason) when the file
/// has no such note or the block does not fit.
TStampResult StampELFInPlace(std::span<const std::byte> file, std::span<const std::byte> block);

/// A note section's content that carries `block`: the note header, the owner
/// "VERSIONINFO" and the block, each padded to 4 bytes, in the byte order of
/// the ELF file `file`.
std::vector<std::byte> VersionNoteFor(std::span<const std::byte> file,
                                      std::span<const std::byte> block);

/// The PE checksum of `file`, as the system's image help library computes it
/// (the checksum field itself counts as zero).
std::uint32_t PEChecksum(std::span<const std::byte> file);

}  // namespace aafpack::platform
