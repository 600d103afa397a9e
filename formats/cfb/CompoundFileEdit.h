// A change to a compound file, planned over its reader and written as
// copy-on-write: every sector whose contents change (a stream's, the mini
// stream's, the mini FAT's, the directory's, the FAT's and the DIFAT's) is
// written anew into a sector that the file does not use, free in its FAT or
// past its end, and the sectors it replaces are marked free in the new FAT.
// Only the header, written last, makes the change: until it is written the
// file reads as it was, and once its first 512 bytes are written it reads as
// changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/cfb/CompoundFile.h"

namespace aafpack::formats {

/// A change that the compound file cannot take (a name taken, no room).
class ECompoundFileRefusal : public ECompoundFileError {
 public:
  using ECompoundFileError::ECompoundFileError;
};

/// Bytes to write at an offset of the file.
struct TSectorWrite {
  std::uint64_t Offset = 0;
  std::vector<std::byte> Bytes;
};

/// What a planned change writes: sectors that the file does not use, in any
/// order; then, once they are on the disk, the header.
struct TCompoundFileChange {
  std::vector<TSectorWrite> Sectors;
  std::vector<std::byte> Header;  ///< the first 512 bytes of the file
  std::uint64_t Size = 0;         ///< the file's size once it is written
};

/// A change to the compound file that `file` reads, which must outlive it.
/// Each call checks what it is given and raises ECompoundFileRefusal where
/// the file cannot take it, ECompoundFileError where it does not read; nothing is written until
/// Plan's writes are.
class TCompoundFileEdit {
 public:
  explicit TCompoundFileEdit(TCompoundFile& file);

  /// Adds an empty storage or stream named `name` to the storage `storage`,
  /// in its tree of children as the format orders them (kept a red-black
  /// tree), and returns its entry. Raises where the name is taken or is
  /// longer than 31 units.
  std::uint32_t Add(std::uint32_t storage, std::u16string_view name, TDirectoryEntry::TType type,
                    const std::array<std::byte, 16>& classID = {});
  /// Makes `bytes` the contents of the stream `id`: in the mini stream when
  /// they are shorter than the cutoff, else in sectors of their own.
  void SetStream(std::uint32_t id, std::span<const std::byte> bytes);

  /// The writes that make the change. Call once, after the edits.
  TCompoundFileChange Plan();
  /// Reads the file as `change` makes it (the bytes that `file` read with
  /// the change laid over them, in memory) and raises ECompoundFileRefusal,
  /// naming what differs, unless it reads with no sector that the file uses
  /// written, every entry and every stream in the storages' trees as it was
  /// but for those this edit replaced or added, and no FAT entry changed but
  /// of a sector that was free or that the change frees. `file` is the
  /// reader the edit was made over; `after` is handed the changed file's
  /// reader, for the caller's own reading of it.
  void Prove(const TCompoundFileChange& change, TByteReader& file,
             const std::function<void(TCompoundFile& after)>& after);

 private:
  // A structure kept in a chain of sectors (the directory, the mini FAT,
  // the mini stream): its old chain, and the contents of each sector that
  // changes or is added, by its place in the chain.
  struct TChainEdit {
    std::vector<std::uint32_t> Old;
    std::map<std::uint32_t, std::vector<std::byte>> Changed;
    std::uint32_t Length = 0;
    std::byte Fill{};  // the bytes of a sector added
  };

  std::vector<std::byte>& Content(TChainEdit& chain, std::uint32_t place);
  std::uint32_t OldFAT(std::uint32_t sector);
  std::uint32_t FAT(std::uint32_t sector);
  void SetFAT(std::uint32_t sector, std::uint32_t value);
  bool Unused(std::uint32_t sector);
  std::uint32_t Allocate();
  std::uint32_t MiniFAT(std::uint32_t mini);
  void SetMiniFAT(std::uint32_t mini, std::uint32_t value);
  void FreeChain(std::uint32_t id, const TDirectoryEntry& entry);
  void PutSize(std::span<std::byte> entry, std::uint64_t size) const;
  std::span<std::byte> Raw(std::uint32_t id);
  std::u16string NameOf(std::uint32_t id);
  void CheckName(std::uint32_t storage, std::u16string_view name);
  std::uint32_t NewEntry();
  void Insert(std::uint32_t storage, std::uint32_t id);
  std::uint32_t CommitChain(TChainEdit& chain, TCompoundFileChange& change);
  std::uint32_t FATLocation(std::uint32_t index);
  void PlanTables(TCompoundFileChange& change);
  void ProveSectors(const TCompoundFileChange& change);
  void ProveEntries(TCompoundFile& after);
  void ProveFAT(TCompoundFile& after);

  TCompoundFile& file_;
  std::uint32_t ss_, per_;
  std::map<std::uint32_t, std::uint32_t> fat_;  // the FAT's changed entries
  std::set<std::uint32_t> dirty_fat_;           // the FAT sectors they lie in
  std::set<std::uint32_t> allocated_;
  std::set<std::uint32_t> structural_;              // the old FAT's and DIFAT's sectors
  std::map<std::uint32_t, std::uint32_t> scanned_;  // FAT sector -> first entry not yet tried
  std::uint32_t tail_ = 0;                          // the first sector past the file not tried
  TChainEdit directory_, mini_fat_, mini_stream_;
  std::uint64_t mini_size_ = 0;       // the mini stream's size, as it grows
  std::set<std::uint32_t> added_;     // entries this change adds
  std::set<std::uint32_t> replaced_;  // entries whose stream this change replaces
  std::map<std::uint32_t, std::vector<std::u16string>> added_names_;  // by storage
  std::vector<std::uint32_t> free_entries_;
  bool free_entries_found_ = false;
  std::map<std::uint32_t, std::vector<std::byte>> streams_;  // written in sectors of their own
  // The FAT and the DIFAT as they become.
  std::uint32_t fat_count_ = 0;
  std::map<std::uint32_t, std::uint32_t> fat_locations_;  // FAT sector index -> its new sector
  std::vector<std::uint32_t> old_fat_;                    // the FAT's sectors, by index
  std::vector<std::uint32_t> old_difat_;                  // the DIFAT's sectors
  std::map<std::uint32_t, std::uint32_t> difat_locations_;
};

}  // namespace aafpack::formats
