// The stamped PE file from its placement: the headers as the model writes
// them, the image with the writes over it and the grown section's new bytes,
// a new section, and the overlay with what points into it by file offset.
#include <algorithm>

#include "formats/pe/PEStampPlan.h"

namespace aafpack::formats::pestamp {
namespace {

// Where bytes of the original from `From` stand in the stamped file: `By` later.
struct TShift {
  std::uint64_t From = 0, By = 0;
  std::uint64_t operator()(std::uint64_t at) const { return at >= From ? at + By : at; }
};

TShift ShiftOf(const TPrepared& prepared, const TPlaced& placed) {
  if (placed.Grown) return {placed.Split, placed.Grown};
  if (!placed.NewSection.empty()) {
    const TPESection& added = placed.Sections.back();
    return {prepared.ImageEnd, added.RawEnd() - prepared.ImageEnd};
  }
  return {prepared.ImageEnd, 0};
}

// The header's fields as the stamp leaves them.
TPEHeader HeaderOf(const TPEImage& image, const TPrepared& prepared, const TPlaced& placed,
                   const TShift& shift) {
  TPEHeader header = image.Header();
  std::uint64_t image_size = header.SizeOfImage;
  for (const TPESection& o : placed.Sections)
    image_size = std::max(image_size, AlignUp(o.End(), header.SectionAlignment));
  header.SizeOfImage = static_cast<std::uint32_t>(image_size);
  header.SizeOfInitializedData += static_cast<std::uint32_t>(placed.Grown);
  if (!placed.NewSection.empty())
    header.SizeOfInitializedData += placed.Sections.back().SizeOfRawData;
  header.SetDirectory(TDirectory::Resource, placed.Tree);
  if (placed.RelocationsMovedBy) {
    TDataDirectory relocations = header.Directory(TDirectory::BaseReloc);
    relocations.VirtualAddress += placed.RelocationsMovedBy;
    header.SetDirectory(TDirectory::BaseReloc, relocations);
  }
  if (prepared.Strip) header.SetDirectory(TDirectory::Security, {});
  // The COFF symbol table, by file offset, follows the bytes it stands in.
  if (header.PointerToSymbolTable && header.PointerToSymbolTable < prepared.OverlayEnd)
    header.PointerToSymbolTable = static_cast<std::uint32_t>(shift(header.PointerToSymbolTable));
  // Summed over the written file.
  header.CheckSum = 0;
  return header;
}

// The image after the headers in the stamped file's offsets: the original's
// bytes, with the grown section's new bytes at the split, and the writes
// over them; false where two writes would cover the same bytes.
bool EmitImage(TPieces& out, const TPrepared& prepared, TPlaced& placed, std::uint64_t begin) {
  const std::uint64_t split = placed.Grown ? placed.Split : prepared.ImageEnd;
  const std::uint64_t grown = placed.Grown;
  const auto source = [&](std::uint64_t p, std::uint64_t to) {
    if (p < std::min(to, split)) out.Copy(p, std::min(to, split) - p), p = std::min(to, split);
    if (p < std::min(to, split + grown))
      out.Add(TByteVector(std::min(to, split + grown) - p)), p = std::min(to, split + grown);
    if (p < to) out.Copy(p - grown, to - p);
  };
  std::sort(placed.Writes.begin(), placed.Writes.end(),
            [](const TFileWrite& a, const TFileWrite& b) { return a.At < b.At; });
  std::uint64_t p = begin;
  for (TFileWrite& w : placed.Writes) {
    if (w.At < p) return false;  // no two writes may cover the same bytes
    source(p, w.At);
    p = w.At + w.Piece.Size;
    out.Append(std::move(w.Piece));
  }
  source(p, prepared.ImageEnd + grown);
  return true;
}

// The debug data that the debug directory locates by file offset follows the
// bytes it stands in.
void MoveDebugData(const TPEImage& image, const TPrepared& prepared, TPieces& pieces,
                   const TShift& shift) {
  if (!shift.By) return;
  for (const auto& [field, data] : image.DebugDataPointers()) {
    if (!data || data >= prepared.OverlayEnd || shift(data) == data) continue;
    TByteVector value(4);
    Put(value, 0, shift(data), 4);
    pieces.Patch(field, std::move(value));
  }
}

}  // namespace

TStampResult Emit(const TPEImage& image, const TPrepared& prepared, TPlaced placed) {
  const TShift shift = ShiftOf(prepared, placed);
  TByteVector head = image.WriteHeaders(HeaderOf(image, prepared, placed, shift), placed.Sections);
  const std::uint64_t head_size = head.size();
  TStampResult result;
  if (image.Header().CheckSum) result.ChecksumAt = image.CheckSumAt();
  TPieces pieces;
  pieces.Add(std::move(head));
  if (!EmitImage(pieces, prepared, placed, std::min<std::uint64_t>(head_size, prepared.ImageEnd)))
    return Refuse("its resources could not be laid out");
  if (!placed.NewSection.empty()) {
    const TPESection& added = placed.Sections.back();
    pieces.Add(TByteVector(added.PointerToRawData - prepared.ImageEnd));
    pieces.Add(std::move(placed.NewSection), added.SizeOfRawData);
  }
  pieces.Copy(prepared.ImageEnd, prepared.OverlayEnd - prepared.ImageEnd);
  MoveDebugData(image, prepared, pieces, shift);
  result.Pieces = pieces.Take();
  result.Notes = std::move(placed.Notes);
  return result;
}

}  // namespace aafpack::formats::pestamp
