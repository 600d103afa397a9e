// A PE image (PE32 or PE32+) as the system reads it: the fields of its
// headers that the loader and the stamp use, as values; its sections and
// data directories; addresses in the loaded image and where the file holds
// them. The one reader and writer of the headers, for the version lookups
// and the stamp alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ByteReader.h"
#include "formats/ReadResult.h"
#include "formats/pe/PEFormat.h"

namespace aafpack::formats {

/// One entry of the section table.
struct TPESection {
  std::array<char, 8> Name{};
  std::uint32_t VirtualSize = 0, VirtualAddress = 0, SizeOfRawData = 0, PointerToRawData = 0;
  std::uint32_t Characteristics = 0;
  /// The bytes the loaded image gives the section: its raw data, then zeros.
  std::uint32_t Extent() const { return std::max(VirtualSize, SizeOfRawData); }
  /// The address after the section in the loaded image.
  std::uint64_t End() const { return std::uint64_t{VirtualAddress} + Extent(); }
  /// The offset after its raw data in the file.
  std::uint64_t RawEnd() const { return std::uint64_t{PointerToRawData} + SizeOfRawData; }
  /// Whether its name is `name` (at most eight characters, NUL-padded).
  bool Named(std::string_view name) const;
  /// Its name, up to the first NUL.
  std::string NameText() const;
};

/// A data directory: an address in the loaded image (a file offset for the
/// certificate table) and a size.
struct TDataDirectory {
  std::uint32_t VirtualAddress = 0, Size = 0;
  friend bool operator==(const TDataDirectory&, const TDataDirectory&) = default;
};

/// The data directories by their index in the optional header.
enum class TDirectory : std::size_t {
  Resource = pe::kDirectoryEntryResource,
  Security = pe::kDirectoryEntrySecurity,  ///< the certificate table: a file offset
  BaseReloc = pe::kDirectoryEntryBaseReloc,
  Debug = pe::kDirectoryEntryDebug
};

/// The fields of the file header and the optional header that the loader
/// reads and a stamp changes, at the same place in PE32 and PE32+.
struct TPEHeader {
  std::uint32_t PointerToSymbolTable = 0;  ///< the COFF symbol table: a file offset
  std::uint32_t SizeOfInitializedData = 0, AddressOfEntryPoint = 0;
  std::uint32_t SectionAlignment = 0, FileAlignment = 0;
  std::uint32_t SizeOfImage = 0, SizeOfHeaders = 0, CheckSum = 0;
  /// As many as the optional header holds.
  std::vector<TDataDirectory> Directories;
  /// Directory `d`; zeros where the header holds no such directory.
  TDataDirectory Directory(TDirectory d) const;
  /// Sets directory `d`, which the header must hold.
  void SetDirectory(TDirectory d, TDataDirectory value);
  bool Holds(TDirectory d) const { return static_cast<std::size_t>(d) < Directories.size(); }
};

/// The headers of a PE image, read once.
class TPEImage {
 public:
  /// The image in `file`, or why it is none whose headers read.
  static TReadResult<TPEImage> Read(TByteReader& file);

  TByteReader& File() const { return *file_; }
  const TPEHeader& Header() const { return header_; }
  const std::vector<TPESection>& Sections() const { return sections_; }
  /// Where the section table ends: the headers up to there are written whole.
  std::uint64_t SectionTableEnd() const { return headers_.size(); }
  /// Where it would end with `count` sections.
  std::uint64_t SectionTableEnd(std::size_t count) const;
  /// Where the checksum field stands in the file.
  std::uint64_t CheckSumAt() const;
  /// Whether the headers have room for `count` more section headers: zeros
  /// after the table, before SizeOfHeaders and before every section's data.
  bool RoomForSections(std::size_t count) const;
  /// The debug directory's entries' PointerToRawData fields, which locate
  /// their data by file offset: where each stands in the file, and its value.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> DebugDataPointers() const;
  /// The debug directory's entries' data where the file holds it: its file
  /// offset (PointerToRawData) and size (SizeOfData).
  std::vector<std::pair<std::uint64_t, std::uint32_t>> DebugData() const;
  /// The name of `section` as tools show it: its long name where the header
  /// holds "/N", an offset into the COFF string table, and the table gives
  /// one; else the header's name.
  std::string SectionName(const TPESection& section) const;
  /// The end of the image in the file: the headers and every section's raw data.
  std::uint64_t ImageEnd() const;
  /// The headers up to the end of the section table for `sections` (which
  /// may be more than the file's: their headers take the room after it),
  /// holding `header`'s and `sections`' values; every other byte as the file
  /// holds it. `header` holds as many directories as the file's.
  std::vector<std::byte> WriteHeaders(const TPEHeader& header,
                                      const std::vector<TPESection>& sections) const;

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
  // The fields, `directories` data directories and the sections from the headers.
  void ReadFields(std::uint32_t directories);

  TByteReader* file_ = nullptr;
  std::vector<std::byte> headers_;  // up to the end of the section table
  std::uint64_t optional_at_ = 0, table_at_ = 0, directories_at_ = 0;
  TPEHeader header_;
  std::vector<TPESection> sections_;
};

}  // namespace aafpack::formats
