// The PE stamp's stages and the values they hand on: prepare (PEStamp.cpp)
// gives the image's bounds, edit the blocks that change, place (PEStampPlace
// .cpp, PEStampSection.cpp) where each goes and what the sections become,
// emit (PEStampEmit.cpp) the headers and the pieces of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/StampPieces.h"
#include "formats/pe/PEImage.h"
#include "formats/pe/ResourceLayout.h"

namespace aafpack::formats::pestamp {

/// Resource data starts on 8 bytes, as linkers place it.
inline constexpr std::uint64_t kDataAlignment = 8;

/// What Prepare finds of the image.
struct TPrepared {
  /// The end of the image in the file, and of the bytes after it that the
  /// stamped file keeps (appended archives, debug data; not a signature
  /// that is stripped).
  std::uint64_t ImageEnd = 0, OverlayEnd = 0;
  /// The file's and sections' alignments allow growing the image.
  bool Aligned = false;
  /// The signature is removed.
  bool Strip = false;
};

/// One version block that changes.
struct TChange {
  std::uint16_t Language = 0;
  std::vector<TLeaf> Leaves;           ///< in the layout, where the tree is rebuilt
  std::optional<std::uint32_t> Entry;  ///< its data entry, where the tree stays
  TResourceData Old;                   ///< its data entry as it was; zeros for a new one
  TByteVector Block;
};

/// What the edit of the blocks gives.
struct TEdited {
  std::optional<TResourceTree> Tree;  ///< the file's, where it has one
  TResourceLayout Layout;
  /// The directories are written anew: an entry is added, or a data entry
  /// that changes is shared.
  bool Rebuilt = false;
  std::vector<TChange> Changes;
};

/// A write over the file, at an offset of the original (past the image's end
/// for what a grown section appends): new bytes, or bytes of the original.
struct TFileWrite {
  std::uint64_t At = 0;
  TStampPiece Piece;
};

/// Where the changes go, and what the sections and headers become.
struct TPlaced {
  std::vector<TPESection> Sections;  ///< as they will be written
  std::vector<TFileWrite> Writes;
  /// The own section's raw data grows by `Grown` bytes at the original's
  /// offset `Split`; the base relocations behind it move in memory.
  std::uint64_t Split = 0, Grown = 0;
  std::uint32_t RelocationsMovedBy = 0;
  TByteVector NewSection;  ///< a new section's content, the last of Sections
  TDataDirectory Tree;     ///< the resource directory
  std::vector<std::string> Notes;
};

/// The addresses the tree takes (its directories, names and data entries,
/// and the data) for a tree at `tree_rva`.
std::vector<TRange> Parts(const TResourceLayout& layout, std::uint32_t tree_rva);
/// Whether `r`, one of `parts`, shares its bytes with no other.
bool Alone(const std::vector<TRange>& parts, const TRange& r);
/// A data entry's OffsetToData and Size.
TByteVector DataEntryField(const TResourceData& data);
/// The data entry that `c` now has.
TResourceData NewData(const TChange& c, std::uint32_t rva);

/// Grows the raw data of section `own` of `placed` to hold `end` bytes, where
/// it is the last section or only the base relocations follow it (which move
/// behind it); false where it cannot.
bool GrowOwnSection(const TPEImage& image, const TPrepared& prepared, std::size_t own,
                    std::uint64_t end, TPlaced& placed);

/// The placement in the section that is the tree's alone, grown where it
/// may; nothing where there is no such section or it cannot hold the changes.
std::optional<TPlaced> PlaceInOwnSection(const TPEImage& image, const TPrepared& prepared,
                                         const TEdited& edited);
/// The last resort: what does not fit where it stands in a new section
/// after every other; the reason where there can be none.
TReadResult<TPlaced> PlaceInNewSection(const TPEImage& image, const TPrepared& prepared,
                                       const TEdited& edited);

/// The stamped file's pieces from the placement.
TStampResult Emit(const TPEImage& image, const TPrepared& prepared, TPlaced placed);

}  // namespace aafpack::formats::pestamp
