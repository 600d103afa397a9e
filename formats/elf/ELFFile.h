// An ELF file's notes as the version lookups read them: through the program
// headers' PT_NOTE segments, then through the section headers. The one
// reader of the format, for the lookups and the stamp alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ByteReader.h"
#include "formats/ReadResult.h"
#include "formats/elf/ELFFormat.h"

namespace aafpack::formats {

/// A kind of note: the section that holds it, its owner (with its NUL) and type.
struct TELFNoteKind {
  std::string_view Section, Owner;
  std::uint64_t Type;
};
/// Version information: section .note.versioninfo, owner VERSIONINFO, type 16.
extern const TELFNoteKind kVersionNote;
/// The package metadata that distributions link in: .note.package, owner FDO.
extern const TELFNoteKind kPackageNote;

/// Where a note stands in the file.
struct TELFNote {
  std::uint64_t HeaderAt = 0;  ///< its namesz field; descsz follows
  std::uint64_t DescAt = 0, DescSize = 0;
  /// The bytes from the descriptor that are the note's own: its descriptor
  /// with the padding after it, within what holds it.
  std::uint64_t Room = 0;
  /// "a PT_NOTE segment", or "the section NAME".
  std::string Where;
};

/// The headers of an ELF file (32 or 64 bits, either byte order).
class TELFFile {
 public:
  /// The file in `file`, or why it is no ELF file whose header reads.
  static TReadResult<TELFFile> Read(TByteReader& file);

  bool BigEndian() const { return big_; }
  /// The first note of `kind`: in a PT_NOTE segment, else in a note section
  /// named as `kind` says, allocated or not.
  std::optional<TELFNote> FindNote(const TELFNoteKind& kind) const;
  /// The descriptor of a note found here.
  std::optional<std::vector<std::byte>> Descriptor(const TELFNote& note) const;
  /// The version block that a version note carries: its descriptor without
  /// the room it keeps for a later stamp (zeros after the block's own
  /// length); empty where the descriptor does not read.
  std::vector<std::byte> VersionBlock(const TELFNote& note) const;

 private:
  std::uint64_t Field(std::span<const std::byte> bytes, std::uint64_t base,
                      const elf::TField& field) const;
  std::optional<TELFNote> FromSegments(const TELFNoteKind& kind) const;
  std::optional<TELFNote> FromSections(const TELFNoteKind& kind) const;
  std::optional<TELFNote> FromNotes(std::uint64_t offset, std::uint64_t size, std::uint64_t align,
                                    const TELFNoteKind& kind) const;

  TByteReader* file_ = nullptr;
  std::vector<std::byte> header_;
  bool wide_ = false, big_ = false;
};

/// The room after its block that a version note keeps for a later stamp,
/// unless asked otherwise: zeros that a longer block may take in place.
constexpr std::size_t kVersionNoteReserve = 1024;
/// A version note's descriptor: `block`, then `reserve` zeros (where not 0)
/// and the zeros up to a multiple of 4.
std::vector<std::byte> VersionNoteDescriptor(std::span<const std::byte> block,
                                             std::size_t reserve = kVersionNoteReserve);

/// The note's bytes that carry `desc`: the header, `kind`'s owner and the
/// descriptor, each padded to 4 bytes, in the byte order `big` says.
std::vector<std::byte> ELFNoteFor(const TELFNoteKind& kind, std::span<const std::byte> desc,
                                  bool big);

}  // namespace aafpack::formats
