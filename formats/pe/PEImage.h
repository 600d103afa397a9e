// A PE image (PE32 or PE32+) as the system reads it: its headers, sections
// and data directories, addresses in the loaded image and where the file
// holds them, and the resource tree. The one reader of the format, for the
// version lookups and the stamp alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/ByteReader.h"

namespace aafpack::formats {

/// One entry of the section table.
struct TPESection {
  std::uint64_t HeaderAt = 0;  ///< where its header stands in the file
  std::array<char, 8> Name{};
  std::uint32_t VirtualSize = 0, VirtualAddress = 0, SizeOfRawData = 0, PointerToRawData = 0;
  /// The bytes the loaded image gives the section: its raw data, then zeros.
  std::uint32_t Extent() const { return std::max(VirtualSize, SizeOfRawData); }
  /// The address after the section in the loaded image.
  std::uint64_t End() const { return std::uint64_t{VirtualAddress} + Extent(); }
  /// The offset after its raw data in the file.
  std::uint64_t RawEnd() const { return std::uint64_t{PointerToRawData} + SizeOfRawData; }
};

/// The headers of a PE image, read once.
class TPEImage {
 public:
  /// The image in `file`, or nothing when it is no PE image whose headers
  /// read (file.PastEnd() then says whether it was cut short).
  static std::optional<TPEImage> Read(TByteReader& file);

  TByteReader& File() const { return *file_; }
  /// The file's bytes up to the end of its section table.
  const std::vector<std::byte>& Headers() const { return headers_; }
  std::uint64_t FileHeaderAt() const { return optional_at_ - 20; }
  std::uint64_t OptionalAt() const { return optional_at_; }
  std::uint64_t SectionTableAt() const { return table_at_; }
  std::uint64_t SectionTableEnd() const { return headers_.size(); }
  /// A 32-bit field of the optional header, at the same offset in both forms.
  std::uint32_t Optional32(std::size_t field) const;
  /// The number of data directories that the optional header holds.
  std::uint32_t DirectoryCount() const { return directory_count_; }
  /// Where data directory `index` stands in the file; it must be below DirectoryCount().
  std::uint64_t DirectoryAt(std::size_t index) const;
  /// Data directory `index`: an address (a file offset for the certificate
  /// table) and a size; zeros where the header holds no such directory.
  std::pair<std::uint32_t, std::uint32_t> Directory(std::size_t index) const;
  const std::vector<TPESection>& Sections() const { return sections_; }
  /// The end of the image in the file: the headers and every section's raw data.
  std::uint64_t ImageEnd() const;

  /// The section that maps `rva`: the loader maps them in order, so where
  /// they overlap the image holds the last one that covers it.
  const TPESection* SectionOf(std::uint32_t rva) const;
  /// Where the file holds the `size` bytes of the loaded image at `rva`, all
  /// within one section's raw data; nothing otherwise.
  std::optional<std::uint64_t> FileOffset(std::uint32_t rva, std::uint32_t size) const;
  /// `size` bytes of the loaded image at `rva`, within one section: what the
  /// file holds of its raw data, zeros after it. A size that runs past the
  /// section gives what the section holds, as the system copies it.
  std::optional<std::vector<std::byte>> ReadImage(std::uint32_t rva, std::uint32_t size) const;

 private:
  TByteReader* file_ = nullptr;
  std::vector<std::byte> headers_;
  std::uint64_t optional_at_ = 0, table_at_ = 0;
  std::uint64_t directories_at_ = 0;
  std::uint32_t directory_count_ = 0;
  std::vector<TPESection> sections_;
};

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
  /// The entry with ID `id`, looked up after the named ones as the system
  /// does (a count of named entries that is too large hides them), by its
  /// low 16 bits; nothing where there is none.
  std::optional<TResourceEntry> FindId(std::uint32_t id) const;
};

/// IMAGE_RESOURCE_DATA_ENTRY.
struct TResourceData {
  std::uint32_t Rva = 0, Size = 0, CodePage = 0, Reserved = 0;
};

/// One entry of a version resource's language directory (type 16, name 1).
struct TVersionLanguage {
  TResourceEntry Entry;
  std::uint16_t Language = 0;  ///< the entry's ID, its low 16 bits
  bool AfterNamed = false;     ///< past the directory's count of named entries
  /// Its data entry; nothing where the entry holds a directory or its data
  /// entry does not read.
  std::optional<TResourceData> Data;
};

/// The resource tree of an image, read as the system reads it: from the
/// section that holds the resource directory, within that section's raw data.
class TResourceTree {
 public:
  /// The tree of `image`; nothing where it has none that the system reads.
  static std::optional<TResourceTree> Read(const TPEImage& image);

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
