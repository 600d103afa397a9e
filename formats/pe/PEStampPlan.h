// The stages of the PE stamp and what they share: the stamp's plan, made by
// PEStamp.cpp (prepare, edit, emit) and placed by PEStampPlace.cpp.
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

// A write over the file, at an offset of the original (past the image's end
// for what a grown section appends): new bytes, or bytes of the original.
struct TFileWrite {
  std::uint64_t At = 0;
  TStampPiece Piece;
};

// One version block that changes.
struct TChange {
  std::uint16_t Language = 0;
  std::vector<TLayoutEntry*> Leaves;   // in the layout, where the tree is rebuilt
  std::optional<std::uint32_t> Entry;  // its data entry, where the tree stays
  TResourceData Old, New;
  TByteVector Block;
};

// What the stages share.
struct TStamp {
  TStamp(TByteReader& file, const TPEImage& image) : File(file), Image(image) {}
  TByteReader& File;
  const TPEImage& Image;
  TStampResult Result;
  std::vector<TPESection> Sections;  // as they will be written
  std::uint64_t ImageEnd = 0, OverlayEnd = 0;
  bool Strip = false, Aligned = false;
  std::uint32_t FileAlignment = 0, SectionAlignment = 0;
  std::optional<TResourceTree> Tree;
  std::optional<TResourceLayout> Layout;
  bool Rebuilt = false;  // the directories are written anew
  std::vector<TChange> Changes;
  // Where the resources go.
  std::optional<std::size_t> Own;  // the section that is the tree's alone
  std::vector<TFileWrite> Writes;
  std::uint64_t Grown = 0;               // bytes the own section's raw data grows by,
  std::uint64_t Split = 0;               // at this offset of the original
  std::uint32_t RelocationsMovedBy = 0;  // in memory, behind the grown section
  TByteVector NewSection;                // a new section's content
  std::uint32_t NewSectionRva = 0;
  std::uint32_t TreeRva = 0, TreeSize = 0;
};

/// The addresses the tree takes: its directories, names and data entries,
/// and the data.
std::vector<TRange> Parts(const TStamp& s);
/// Whether `r`, one of `parts`, shares its bytes with no other.
bool Alone(const std::vector<TRange>& parts, const TRange& r);
/// A data entry's OffsetToData and Size.
TByteVector DataEntryField(const TResourceData& data);

/// Where each change goes, and what the sections become: in the section
/// that is the tree's alone where it holds them (grown where it may), else
/// in a new section; the reason where neither can be.
std::optional<std::string> Place(TStamp& s);

}  // namespace aafpack::formats::pestamp
