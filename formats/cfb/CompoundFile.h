// A compound file (structured storage) read from its own sectors: the
// header, the DIFAT, the FAT, the directory, the mini FAT and the mini
// stream. Only the sectors that a lookup or a stream needs are read, when
// they are needed: a FAT sector when a chain runs through it, a directory
// sector when one of its entries is asked for. Sizes and offsets are 64-bit;
// a version 3 file keeps a stream's size in its low 32 bits. The same on
// every system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ByteReader.h"
#include "formats/cfb/CFBFormat.h"

namespace aafpack::formats {

/// A compound file whose structure does not read: the message names the part
/// at fault ("the FAT chain from sector 7 loops").
class ECompoundFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A directory entry.
struct TDirectoryEntry {
  enum class TType : std::uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };
  /// The units before the first NUL within the name's length field.
  std::u16string Name;
  /// The name's length field disagrees with the name: odd, over 64 bytes, or
  /// not the name's units and its NUL. Readers differ on such a name (some
  /// take the field's length, some the units to the NUL).
  bool NameDamaged = false;
  TType Type = TType::Unused;
  std::uint32_t Left = 0, Right = 0, Child = 0;
  std::array<std::byte, 16> ClassID{};
  std::uint32_t Start = 0;
  std::uint64_t Size = 0;
};

/// The entry whose 128 bytes are `bytes`, in a file of version `major` (3
/// keeps a size in 32 bits; some writers leave other bytes above them).
TDirectoryEntry DecodeEntry(std::span<const std::byte> bytes, std::uint16_t major);
/// Writes `name` and its length field into the entry's bytes; the name must
/// be 1 to 31 units.
void EncodeName(std::span<std::byte> bytes, std::u16string_view name);

/// Compares two names as the format orders a storage's children: the
/// shorter first, then unit by unit, each upper-cased; less than, equal to
/// or greater than 0.
int CompareNames(std::u16string_view a, std::u16string_view b);

/// A compound file, read through `file`, which must outlive it.
class TCompoundFile {
 public:
  /// Sector numbers with a meaning of their own.
  static constexpr std::uint32_t kEndOfChain = cfb::kEndOfChain, kFree = cfb::kFree,
                                 kNoStream = cfb::kNoStream, kMaxSector = cfb::kMaxSector;

  /// The compound file in `file`; nothing when it does not start with the
  /// format's signature. Raises ECompoundFileError where the header does not
  /// read (a file cut short within it, a sector size of neither 512 nor 4096).
  static std::optional<TCompoundFile> Open(TByteReader& file);

  std::uint32_t SectorSize() const { return sector_size_; }
  std::uint16_t MajorVersion() const { return major_; }
  /// The header's class ID, its 16 bytes as stored.
  const std::array<std::byte, 16>& HeaderClassID() const { return header_class_; }

  /// Directory entry `id` (0 is the root); raises where it lies past the
  /// directory or does not read.
  const TDirectoryEntry& Entry(std::uint32_t id);
  /// The child of the storage `storage` named `name`, the names compared as
  /// the format orders them (length, then the units upper-cased); nothing
  /// where there is none. Raises where the sibling tree loops.
  std::optional<std::uint32_t> Child(std::uint32_t storage, std::u16string_view name);
  /// The children of the storage `storage`, in the order of their tree.
  /// Raises where the sibling tree loops.
  std::vector<std::uint32_t> Children(std::uint32_t storage);
  /// The whole stream of entry `id`; raises where it holds more than `limit`
  /// bytes, or its chain or the mini stream is shorter than its size.
  std::vector<std::byte> Stream(std::uint32_t id, std::uint64_t limit);
  /// The stream of entry `id` handed to `part` in order and in pieces (a
  /// mini sector, or up to a MiB of sectors that follow one another), for
  /// streams of any size; raises as Stream does.
  void ReadStream(std::uint32_t id, const std::function<void(std::span<const std::byte>)>& part);

  // What a writer of a change reads of the file as it stands.

  /// Owners of the chains that are no stream's.
  static constexpr std::uint32_t kDirectoryChain = 0xFFFFFFF0, kMiniFATChain = 0xFFFFFFF1,
                                 kMiniStreamChain = 0xFFFFFFF2;
  /// The sectors the file holds after its header.
  std::uint64_t SectorCount() const { return sector_count_; }
  /// A stream shorter than this is kept in the mini stream.
  std::uint32_t MiniCutoff() const { return mini_cutoff_; }
  std::uint64_t FileSize() const { return file_->Size(); }
  /// The header's 512 bytes as Open read them.
  const std::vector<std::byte>& HeaderBytes() const { return header_; }
  std::uint32_t DirectoryStart() const { return directory_.Sectors.front(); }
  std::uint32_t MiniFATStart() const { return mini_fat_.Sectors.front(); }
  /// The FAT's sectors by index, from the header and the whole DIFAT; raises
  /// where the DIFAT is shorter than the header's count of FAT sectors.
  const std::vector<std::uint32_t>& FATSectors();
  /// The DIFAT's sectors, in its chain (FATSectors follows it).
  const std::vector<std::uint32_t>& DIFATSectors();
  /// The FAT's entry for `sector`; kFree past the FAT.
  std::uint32_t FATEntry(std::uint32_t sector);
  /// Sector `sector`'s bytes, read once.
  const std::vector<std::byte>& Sector(std::uint32_t sector) { return CachedSector(sector, "a"); }
  /// The whole chain from `start`, each sector claimed for `owner` (an
  /// entry, or one of the chains above); raises as a stream's chain does.
  std::vector<std::uint32_t> Chain(std::uint32_t start, std::uint32_t owner, const char* what);
  /// The owner of the chain that `sector` was found in, of those followed.
  std::optional<std::uint32_t> SectorOwner(std::uint32_t sector) const;
  /// Whether entry `id` stands in a storage's tree that was walked.
  bool InTree(std::uint32_t id) const { return owners_.count(id) != 0; }

 private:
  // The sectors of a chain, found as far as they are asked for.
  struct TChain {
    std::vector<std::uint32_t> Sectors;
    std::set<std::uint32_t> Seen;  // a sector met twice is a loop
    bool Ended = false;
    std::uint32_t Owner = 0;  // a stream's entry, or one of the structures' above
  };

  explicit TCompoundFile(TByteReader& file) : file_(&file) {}
  void CheckSector(std::uint32_t sector, const char* what) const;
  std::vector<std::byte> ReadSector(std::uint32_t sector, const char* what);
  // The 4-byte number at `at` of `sector`.
  std::uint32_t Word(std::uint32_t sector, std::uint32_t at, const char* what);
  const std::vector<std::byte>& CachedSector(std::uint32_t sector, const char* what);
  std::uint32_t FATSector(std::uint32_t index);
  std::uint32_t Next(std::uint32_t sector, const char* what);
  std::uint32_t MiniNext(std::uint32_t sector);
  std::optional<std::uint32_t> ChainAt(TChain& chain, std::uint64_t position, const char* what);
  void Claim(std::map<std::uint32_t, std::uint32_t>& owners, std::uint32_t sector,
             std::uint32_t owner, const char* what);

  TByteReader* file_;
  std::uint32_t sector_size_ = 512;
  std::uint16_t major_ = 3;
  std::array<std::byte, 16> header_class_{};
  std::uint64_t sector_count_ = 0;  // sectors the file holds after its header
  std::uint32_t fat_sectors_ = 0, mini_cutoff_ = 4096;
  std::vector<std::byte> header_;
  std::vector<std::uint32_t> difat_;          // the header's FAT sector numbers
  std::vector<std::uint32_t> fat_;            // FATSectors', once they are asked for
  std::vector<std::uint32_t> difat_sectors_;  // the DIFAT's chain, as far as it is followed
  std::map<std::uint32_t, std::uint32_t> fat_sectors_found_;  // index -> FAT sector, from it
  std::uint32_t next_difat_ = kEndOfChain, difat_count_ = 0;
  // The FAT's, the DIFAT's, the directory's, the mini FAT's and the mini stream's sectors
  // read, by number; a sector has one of these roles only.
  std::map<std::uint32_t, std::vector<std::byte>> sectors_;
  TChain directory_, mini_fat_, mini_stream_;
  std::map<std::uint32_t, TDirectoryEntry> entries_;
  std::map<std::uint32_t, std::uint32_t> owners_;  // entry -> the storage whose tree holds it
  // Each sector and mini sector of a chain followed, and the chain's owner:
  // one that stands in two chains is damage, and is never written over.
  std::map<std::uint32_t, std::uint32_t> sector_owners_, mini_owners_;
};

}  // namespace aafpack::formats
