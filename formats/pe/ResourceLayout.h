// A PE resource tree as the stamp rewrites it: every directory, name and
// data entry read into values, the ranges of its section they take, and the
// directories written anew, each data entry pointing where its data stands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/pe/ResourceTree.h"

namespace aafpack::formats {

/// A range [Begin, End) of addresses.
struct TRange {
  std::uint64_t Begin = 0, End = 0;
  bool Overlaps(const TRange& o) const { return Begin < o.End && o.Begin < End; }
  friend bool operator==(const TRange&, const TRange&) = default;
  std::uint64_t Size() const { return End - Begin; }
};

struct TLayoutEntry {
  bool Named = false;
  std::u16string Name;      ///< a named entry's text
  std::uint32_t Id = 0;     ///< the name field as stored (an ID entry's ID)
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
  /// The index of the entry with ID `id` (FindEntryId).
  std::optional<std::size_t> FindId(std::uint32_t id) const;
};

/// A data entry of a layout: its directory's index and its own.
struct TLeaf {
  std::size_t Directory = 0, Entry = 0;
  friend bool operator==(const TLeaf&, const TLeaf&) = default;
};

/// The whole tree: its directories (the root first) and what it takes.
struct TResourceLayout {
  std::vector<TLayoutDirectory> Directories;
  /// The directories, names and data entries, from the tree's start.
  std::vector<TRange> Structures;

  /// The tree of `tree`, each directory read once (a directory reached
  /// twice, a loop, or more than eight levels is damage: nothing).
  static std::optional<TResourceLayout> Read(const TResourceTree& tree);
  /// The version resource's language directory, where kVersionPath leads to one.
  std::optional<std::size_t> VersionLanguages() const;
  /// Why no version resource can be made: an entry on kVersionPath that
  /// holds data where a directory belongs; nothing where one can.
  std::optional<std::string> VersionPathDamage() const;
  /// The data entry of `language` in the version resource, made with the
  /// directories on the way where missing, each in the format's order.
  TLeaf VersionLanguage(std::uint16_t language);
  TLayoutEntry& At(const TLeaf& leaf) { return Directories[leaf.Directory].Entries[leaf.Entry]; }
  const TLayoutEntry& At(const TLeaf& leaf) const {
    return Directories[leaf.Directory].Entries[leaf.Entry];
  }
  /// Every data entry, in the order the directories are written.
  std::vector<TLeaf> Leaves() const;
  /// The directories, the names and the data entries, laid out as linkers
  /// lay them, their offsets from the first byte.
  std::vector<std::byte> Write() const;
  /// The bytes the root directory takes.
  std::uint64_t RootSize() const;

  /// A part of the tree written over itself: the root at the start; every
  /// other directory, name and data entry where it stood (`Stays`) unless it
  /// grew, is new, shares its place or lies where the root now does.
  struct TPart {
    enum class TKind { Directory, Name, Entry } Kind;
    std::size_t Directory = 0;            ///< the directory, or the entry's
    const TLayoutEntry* Entry = nullptr;  ///< a name's or data entry's
    std::uint64_t Size = 0;
    std::optional<TRange> Stood;  ///< where it stood, as large as it was
    bool Stays = false;
  };
  std::vector<TPart> Parts() const;
  /// Where each part goes, from the tree's start.
  struct TPlacement {
    std::vector<std::uint64_t> Directories;
    std::map<const TLayoutEntry*, std::uint64_t> Names, Entries;
  };
  /// The tree over itself: each part that stays where it stood, the others
  /// where `take(size)` puts them, in order.
  TPlacement PlaceOverItself(const std::function<std::uint64_t(std::uint64_t)>& take) const;
  /// Bytes at an offset from the tree's start.
  struct TTreeWrite {
    std::uint64_t Offset = 0;
    std::vector<std::byte> NewBytes;
  };
  /// Every directory and data entry as `at` places them, and each name (or,
  /// with `moved_names_only`, each name not where it stood).
  std::vector<TTreeWrite> Writes(const TPlacement& at, bool moved_names_only) const;

 private:
  // How far kVersionPath leads: the directory reached after `Steps` IDs, and
  // whether it stopped at an entry that holds data where a directory belongs.
  struct TVersionWalk {
    std::size_t Directory = 0, Steps = 0;
    bool DataOnTheWay = false;
  };
  TVersionWalk WalkVersionPath() const;
  // The directories' indexes breadth first from the root, as they are written.
  std::vector<std::size_t> Order() const;
};

}  // namespace aafpack::formats
