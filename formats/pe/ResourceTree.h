// A PE image's resource tree as the system reads it: directories, their
// entries, data entries, and the way to the version resource.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/pe/PEFormat.h"
#include "formats/pe/PEImage.h"

namespace aafpack::formats {

/// The IDs on the way from the root to the version resource's languages:
/// type RT_VERSION, then name 1 (VS_VERSION_INFO, the name the system reads).
inline constexpr std::array<std::uint32_t, 2> kVersionPath{pe::kRtVersion, pe::kVsVersionInfo};

/// The index of the entry with ID `id` among `entries`, as the system looks
/// it up: after the first `named` (a count of named entries that is too large
/// hides them), by its low 16 bits, passing over named ones. `name_of` gives
/// an entry's name field as stored.
template <class Entries, class NameOf>
std::optional<std::size_t> FindEntryId(const Entries& entries, std::size_t named, std::uint32_t id,
                                       NameOf name_of) {
  for (std::size_t i = named; i < entries.size(); ++i) {
    const std::uint32_t name = name_of(entries[i]);
    if (!(name & pe::kNameIsString) && (name & 0xFFFFu) == id) return i;
  }
  return std::nullopt;
}

/// An entry of a resource directory: its name or ID field and its target
/// (a subdirectory, or a data entry) as the format stores them.
struct TResourceEntry {
  std::uint32_t Name = 0, Target = 0;
  bool Named() const;
  bool IsDirectory() const;
  std::uint32_t Id() const { return Name & 0xFFFFu; }
  std::uint32_t TargetOffset() const;
};

/// A resource directory: its header's first 12 bytes, its counts and its entries.
struct TResourceDirectory {
  std::array<std::byte, 12> Header{};
  std::uint16_t NamedCount = 0, IdCount = 0;
  std::vector<TResourceEntry> Entries;
  /// The entry with ID `id` (FindEntryId); nothing where there is none.
  std::optional<TResourceEntry> FindId(std::uint32_t id) const;
};

/// IMAGE_RESOURCE_DATA_ENTRY.
struct TResourceData {
  std::uint32_t Rva = 0, Size = 0, CodePage = 0, Reserved = 0;
};

/// One entry of a version resource's language directory.
struct TVersionLanguage {
  TResourceEntry Entry;
  std::uint16_t Language = 0;  ///< the entry's ID, its low 16 bits
  bool AfterNamed = false;     ///< past the directory's count of named entries
  /// Its data entry; nothing where the entry holds a directory or its data
  /// entry does not read.
  std::optional<TResourceData> Data;
};

/// The resource tree of an image: from the section that holds the resource
/// directory, within that section's raw data.
class TResourceTree {
 public:
  /// The tree of `image`, or why it has none that the system reads.
  static TReadResult<TResourceTree> Read(const TPEImage& image);

  std::uint32_t Rva() const { return rva_; }
  /// Where the tree starts in the file, and how much of its section follows.
  std::uint64_t FileOffset() const { return offset_; }
  std::uint32_t Room() const { return room_; }
  /// `size` bytes at `offset` from the tree's start, within its section.
  std::optional<std::vector<std::byte>> ReadAt(std::uint32_t offset, std::uint32_t size) const;
  std::optional<TResourceDirectory> Directory(std::uint32_t offset) const;
  std::optional<TResourceData> Data(std::uint32_t offset) const;
  /// The text of a named entry's name (IMAGE_RESOURCE_DIR_STRING_U).
  std::optional<std::u16string> NameText(const TResourceEntry& entry) const;
  /// The directory that kVersionPath's first `steps` IDs lead to from the
  /// root; nothing where an entry on the way is missing or no directory.
  std::optional<TResourceDirectory> VersionDirectory(std::size_t steps) const;
  /// The language entries of the version resource, in directory order;
  /// nothing where the tree has none or a directory on the way does not read.
  std::optional<std::vector<TVersionLanguage>> VersionLanguages() const;

 private:
  const TPEImage* image_ = nullptr;
  std::uint32_t rva_ = 0, room_ = 0;
  std::uint64_t offset_ = 0;
};

/// The language the system's version library reads among `languages`:
/// neutral, English (US) (each looked up by ID after the named entries), or
/// else the first; nothing where there is none or it holds no data.
const TVersionLanguage* ChosenLanguage(const std::vector<TVersionLanguage>& languages);
/// The language that ChosenLanguage picks once `language` has a block too
/// (an ID entry, in the format's order); nothing where none is picked.
std::optional<std::uint16_t> ChosenLanguageWith(std::vector<TVersionLanguage> languages,
                                                std::uint16_t language);

}  // namespace aafpack::formats
