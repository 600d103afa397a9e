// The last resort of the PE stamp: a new section after every other holding
// what does not fit where it stands, or the whole rebuilt tree.
#include <algorithm>
#include <cstring>

#include "formats/pe/PEFormat.h"
#include "formats/pe/PEStampPlan.h"

namespace aafpack::formats::pestamp {
namespace {

// The bytes of a new section at `rva`, each piece appended on kDataAlignment.
class TContent {
 public:
  explicit TContent(std::uint64_t rva) : rva_(rva) {}
  std::uint32_t Append(std::span<const std::byte> bytes) {
    bytes_.resize(AlignUp(bytes_.size(), kDataAlignment));
    const std::uint64_t at = bytes_.size();
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return static_cast<std::uint32_t>(rva_ + at);
  }
  TByteVector& Bytes() { return bytes_; }

 private:
  std::uint64_t rva_;
  TByteVector bytes_;
};

// The rebuilt tree whole at the section's start, the new blocks after it.
void WholeTree(const TEdited& edited, std::uint64_t rva, TPlaced& placed) {
  TResourceLayout layout = edited.Layout;
  TContent content(rva);
  content.Bytes().resize(layout.Write().size());
  for (const TChange& c : edited.Changes) {
    const TResourceData data = NewData(c, content.Append(c.Block));
    for (const TLeaf& leaf : c.Leaves)
      layout.At(leaf).Data = data;
  }
  const TByteVector tree = layout.Write();
  std::copy(tree.begin(), tree.end(), content.Bytes().begin());
  placed.NewSection = std::move(content.Bytes());
  placed.Tree = {static_cast<std::uint32_t>(rva),
                 static_cast<std::uint32_t>(placed.NewSection.size())};
}

// Each block where it stood where it fits there and is the tree's alone,
// else in the new section; the data entries point where each now is.
void BlocksOnly(const TPEImage& image, const TEdited& edited, std::uint64_t rva, TPlaced& placed) {
  TContent content(rva);
  const std::vector<TRange> parts = Parts(edited.Layout, edited.Tree->Rva());
  for (const TChange& c : edited.Changes) {
    const auto at = image.FileOffset(c.Old.Rva, c.Old.Size);
    TResourceData data = NewData(c, c.Old.Rva);
    if (at && c.Block.size() <= c.Old.Size &&
        Alone(parts, {c.Old.Rva, std::uint64_t{c.Old.Rva} + c.Old.Size})) {
      TByteVector block = c.Block;
      block.resize(c.Old.Size);
      placed.Writes.push_back({*at, {0, block.size(), std::move(block)}});
    } else {
      data.Rva = content.Append(c.Block);
    }
    placed.Writes.push_back({edited.Tree->FileOffset() + *c.Entry, {0, 8, DataEntryField(data)}});
  }
  placed.NewSection = std::move(content.Bytes());
  placed.Tree = image.Header().Directory(TDirectory::Resource);
}

// The header of the new section for `placed`'s content at `rva`.
TPESection NewSectionHeader(const TPEImage& image, const TPrepared& prepared, const TPlaced& placed,
                            std::uint64_t rva) {
  const bool named = std::any_of(placed.Sections.begin(), placed.Sections.end(),
                                 [](const TPESection& o) { return o.Named(".rsrc"); });
  TPESection added;
  std::memcpy(added.Name.data(), named ? ".rsrc2" : ".rsrc", named ? 6 : 5);
  added.VirtualSize = static_cast<std::uint32_t>(placed.NewSection.size());
  added.VirtualAddress = static_cast<std::uint32_t>(rva);
  const std::uint32_t alignment = image.Header().FileAlignment;
  added.SizeOfRawData = static_cast<std::uint32_t>(AlignUp(placed.NewSection.size(), alignment));
  const std::uint64_t headers_end = image.SectionTableEnd(placed.Sections.size() + 1);
  added.PointerToRawData =
      static_cast<std::uint32_t>(AlignUp(std::max(prepared.ImageEnd, headers_end), alignment));
  added.Characteristics = pe::kScnInitializedData | pe::kScnMemRead;
  return added;
}

}  // namespace

TReadResult<TPlaced> PlaceInNewSection(const TPEImage& image, const TPrepared& prepared,
                                       const TEdited& edited) {
  using R = TReadResult<TPlaced>;
  // After the headers and every section, where the loader maps nothing yet.
  std::uint64_t end = std::max<std::uint64_t>(image.Header().SizeOfHeaders, 1);
  for (const TPESection& o : image.Sections())
    end = std::max(end, o.End());
  const std::uint64_t rva = AlignUp(end, image.Header().SectionAlignment);
  TPlaced placed;
  placed.Sections = image.Sections();
  if (edited.Rebuilt)
    WholeTree(edited, rva, placed);
  else
    BlocksOnly(image, edited, rva, placed);
  if (placed.NewSection.empty()) return placed;  // every block fits where it stands
  if (!prepared.Aligned) return R::Failed("its file and section alignments are not valid");
  if (!image.RoomForSections(1))
    return R::Failed("its headers have no room for another section header");
  if (rva + (std::uint64_t{1} << 20) > 0xFFFFFFFFu)
    return R::Failed("its image has no room for another section");
  placed.Sections.push_back(NewSectionHeader(image, prepared, placed, rva));
  placed.Notes.push_back("a section " + placed.Sections.back().NameText() + " now holds " +
                         (edited.Rebuilt ? "the resources" : "the version resources"));
  return placed;
}

}  // namespace aafpack::formats::pestamp
