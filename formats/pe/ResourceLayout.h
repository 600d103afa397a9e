// A PE resource tree as the stamp rewrites it: every directory, name and
// data entry read into values, the ranges of its section they take, and the
// directories written anew, each data entry pointing where its data stands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/pe/PEImage.h"

namespace aafpack::formats {

/// A range [Begin, End) of addresses.
struct TRange {
  std::uint64_t Begin = 0, End = 0;
  bool Overlaps(const TRange& o) const { return Begin < o.End && o.Begin < End; }
};

struct TLayoutEntry {
  bool Named = false;
  std::u16string Name;      ///< a named entry's text
  std::uint32_t Id = 0;     ///< an ID entry's field as stored
  int Directory = -1;       ///< the subdirectory's index, or -1 for data
  TResourceData Data;       ///< a data entry, as it will be written
  std::uint32_t Entry = 0;  ///< where the data entry stood, from the tree's start; 0 if new
  std::optional<std::uint32_t> NameAt;  ///< where a named entry's text stood
};

struct TLayoutDirectory {
  std::array<std::byte, 12> Header{};
  /// The count of named entries as stored: the entries before it are passed
  /// over where an ID is looked up, as the system does.
  std::uint16_t NamedCount = 0;
  std::vector<TLayoutEntry> Entries;
  /// Where the directory stood, from the tree's start, and how many entries
  /// it had; nothing for a new one.
  std::optional<std::uint32_t> At;
  std::size_t ReadCount = 0;
  /// The index of the entry with ID `id` that the system's lookup finds
  /// (TResourceDirectory::FindId).
  std::optional<std::size_t> FindId(std::uint32_t id) const;
};

/// The whole tree: its directories (the root first) and what it takes.
struct TResourceLayout {
  std::vector<TLayoutDirectory> Directories;
  /// The directories, names and data entries, from the tree's start.
  std::vector<TRange> Structures;

  /// The tree of `tree`, each directory read once (a directory reached
  /// twice, a loop, or more than eight levels is damage: nothing).
  static std::optional<TResourceLayout> Read(const TResourceTree& tree);
  /// The data entry of type 16, name 1, `language`, made with the
  /// directories on the way where missing, each in the format's order.
  TLayoutEntry& VersionLanguage(std::uint16_t language);
  /// Every data entry, in the order the directories are written.
  std::vector<TLayoutEntry*> Leaves();
  std::vector<const TLayoutEntry*> Leaves() const;
  /// The directories, the names and the data entries, laid out as linkers
  /// lay them, their offsets from the first byte.
  std::vector<std::byte> Write() const;

  /// TByteVector at an offset from the tree's start.
  struct TTreeWrite {
    std::uint64_t Offset = 0;
    std::vector<std::byte> NewBytes;
  };
  /// The bytes the root directory takes.
  std::uint64_t RootSize() const;
  /// The tree written over itself: the root at the start; every other
  /// directory, name and data entry where it stood, unless it grew, is new,
  /// shares its place or lies where the root now does, and then from `free`
  /// on. Every directory and data entry is written, and each name that
  /// moved. `end` is where what was placed from `free` ends.
  std::vector<TTreeWrite> WriteInPlace(std::uint64_t free, std::uint64_t& end) const;

 private:
  // Where each part is written, from the tree's start.
  struct TPlacement {
    std::vector<std::uint64_t> Directories;
    std::map<const TLayoutEntry*, std::uint64_t> Names, Entries;
  };
  // The directories' indexes breadth first from the root, as they are written.
  std::vector<std::size_t> Order() const;
  // Every directory and data entry as `at` places them, and each name (or,
  // with `moved_names_only`, each name not where it stood).
  std::vector<TTreeWrite> Writes(const TPlacement& at, bool moved_names_only) const;
};

}  // namespace aafpack::formats
