// Version information of executables: the VS_VERSIONINFO block, found in a
// PE file's resources or in an ELF file's note, and looked up by sub-block
// paths such as "\StringFileInfo\080904E4\FileVersion".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/version/VersionBlock.h"

namespace aafpack::formats {

class TByteReader;
class TPEImage;
struct TResourceData;

/// The VS_VERSIONINFO block of a PE (PE32 or PE32+) or ELF file, read with
/// positioned reads of only the headers, directories and the block: as a
/// rule three or four reads. Empty when the file cannot be read, is neither,
/// or carries none.
std::vector<std::byte> ReadVersionBlock(const std::string& path);

/// A version resource (type 16) of a PE file.
struct TVersionResource {
  std::uint32_t Id = 0;  ///< the name's ID; 0 where it is named by text
  std::u16string Name;   ///< the name's text, where it has one
  std::uint16_t Language = 0;
  std::uint32_t Size = 0;
  friend bool operator==(const TVersionResource&, const TVersionResource&) = default;
};

/// What ReadVersionBlockOf found.
struct TVersionBlockRead {
  enum class TStatus {
    Found,          ///< a block whose root node reads
    CannotOpen,     ///< Reason says why, in the system's words
    NotExecutable,  ///< neither a PE nor an ELF file (Format DOS: an MZ file without a PE header)
    None,           ///< an executable without version information
    Truncated,      ///< the file ends where its headers or resources go on; Reason says which
    Malformed,      ///< a block whose root node does not read
  };
  /// Which kind of executable the file is.
  enum class TFormat { Unknown, PE, ELF, DOS };
  TStatus Status = TStatus::None;
  TFormat Format = TFormat::Unknown;
  std::vector<std::byte> Block;
  /// Why the block could not be read: for None, why resources the file
  /// names do not read (empty where it has none, or none of type 16).
  std::string Reason;
  /// PE: the resource the block was read from.
  std::optional<TVersionResource> Source;
  /// PE, with `inventory`: every version resource, in directory order.
  std::vector<TVersionResource> Resources;
  /// ELF: where the note (owner VERSIONINFO, type 16) was found: the section
  /// ".note.versioninfo", or "a PT_NOTE segment".
  std::string NoteWhere;
  /// ELF, with `inventory`: the JSON text of the package metadata note
  /// (owner FDO, type 0xcafe1a7e) that distributions link in, empty where
  /// there is none.
  std::string PackageMetadata;
};
/// ReadVersionBlock, saying why there is no block and where it came from;
/// with `inventory`, a PE file's version resources are all listed (which
/// reads the resource directories in full), and an ELF file's package
/// metadata read. With `language`, a PE file's block is that language's
/// (name 1), not the one the system reads; None where it has none.
TVersionBlockRead ReadVersionBlockOf(const std::string& path, bool inventory = false,
                                     std::optional<std::uint16_t> language = std::nullopt);
/// ReadVersionBlockOf over a file opened already, or bytes in memory.
TVersionBlockRead ReadVersionBlockOf(TByteReader& file, bool inventory = false,
                                     std::optional<std::uint16_t> language = std::nullopt);

/// The block that the system reads from a version resource's data.
std::vector<std::byte> VersionBlockOf(const TPEImage& image, const TResourceData& data);

/// The version information of a file, loaded once: on Windows through the
/// system's version library (GetFileVersionInfoSizeA, GetFileVersionInfoA),
/// elsewhere through ReadVersionBlock. Its sub-blocks are looked up with
/// VerQueryValueW's semantics. The block is released with the object.
class TVersionInfo {
 public:
  /// The version information of the file at `path`; empty when the file has
  /// none or cannot be read.
  static TVersionInfo Load(const std::string& path);
  bool Empty() const { return block_.empty(); }
  /// The text at `subBlock`, up to its first NUL and within the length the
  /// lookup gives; nothing when there is no such value.
  std::optional<std::u16string> QueryText(std::u16string_view subBlock) const;

 private:
  std::vector<std::byte> block_;
};

}  // namespace aafpack::formats
