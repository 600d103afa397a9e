// The PE stamp, one stage a function: prepare (the checks, the signature,
// the overlay), the new blocks, where each goes, and the file's pieces.
#include <algorithm>

#include "formats/VersionStamp.h"
#include "formats/pe/PEFormat.h"
#include "formats/pe/PEStampPlan.h"
#include "formats/version/VersionInfo.h"

namespace aafpack::formats {
namespace pestamp {

std::vector<TRange> Parts(const TResourceLayout& layout, std::uint32_t tree_rva) {
  std::vector<TRange> parts = layout.Structures;
  for (TRange& p : parts)
    p.Begin += tree_rva, p.End += tree_rva;
  for (const TLeaf& leaf : layout.Leaves()) {
    const TResourceData& data = layout.At(leaf).Data;
    parts.push_back({data.Rva, std::uint64_t{data.Rva} + data.Size});
  }
  return parts;
}

bool Alone(const std::vector<TRange>& parts, const TRange& r) {
  return std::count_if(parts.begin(), parts.end(),
                       [&](const TRange& p) { return p.Overlaps(r); }) <= 1;
}

TByteVector DataEntryField(const TResourceData& data) {
  TByteVector field(8);
  Put(field, 0, data.Rva, 4), Put(field, 4, data.Size, 4);
  return field;
}

TResourceData NewData(const TChange& c, std::uint32_t rva) {
  return {rva, static_cast<std::uint32_t>(c.Block.size()), c.Old.CodePage, c.Old.Reserved};
}

namespace {

// A file whose data lies past its end was cut short: stamping it would
// write a file that still is.
std::optional<std::string> Damage(const TPEImage& image) {
  const std::uint64_t size = image.File().Size();
  for (const TPESection& s : image.Sections())
    if (s.SizeOfRawData && s.RawEnd() > size)
      return "its section " + image.SectionName(s) + " runs past the end of the file";
  const TDataDirectory cert = image.Header().Directory(TDirectory::Security);
  if (cert.Size && std::uint64_t{cert.VirtualAddress} + cert.Size > size)
    return "its certificate table runs past the end of the file";
  for (std::size_t d = 0; d < image.Header().Directories.size(); ++d) {
    const TDataDirectory dir = image.Header().Directories[d];
    const TPESection* s = image.SectionOf(dir.VirtualAddress);
    if (d == std::size_t(TDirectory::Security) || !dir.Size || !s) continue;
    const std::uint64_t into = dir.VirtualAddress - s->VirtualAddress;
    if (into < s->SizeOfRawData &&
        s->PointerToRawData + into + std::min<std::uint64_t>(dir.Size, s->SizeOfRawData - into) >
            size)
      return "its data directory " + std::to_string(d) + " runs past the end of the file";
  }
  return std::nullopt;
}

TReadResult<TPrepared> Prepare(const TPEImage& image, bool strip) {
  using R = TReadResult<TPrepared>;
  if (!image.Header().Holds(TDirectory::Resource))
    return R::Failed("its optional header has no resource directory");
  // The headers are rewritten: they must lie before every section's data.
  for (const TPESection& section : image.Sections())
    if (section.SizeOfRawData && section.PointerToRawData < image.SectionTableEnd())
      return R::Failed("its section table overlaps the data of its sections");
  if (auto damage = Damage(image)) return R::Failed(*damage);
  TPrepared prepared;
  prepared.ImageEnd = image.ImageEnd();
  prepared.OverlayEnd = image.File().Size();
  // Growing the image or adding to it takes valid alignments: powers of two,
  // the file's up to 64 KiB, the sections' no smaller and up to 1 GiB.
  const std::uint32_t file = image.Header().FileAlignment;
  const std::uint32_t section = image.Header().SectionAlignment;
  const auto power_of_two = [](std::uint32_t v) { return v && !(v & (v - 1)); };
  prepared.Aligned = power_of_two(file) && file <= 0x10000 && power_of_two(section) &&
                     section >= file && section <= 0x40000000;
  const TDataDirectory cert = image.Header().Directory(TDirectory::Security);
  prepared.Strip = strip && cert.Size;
  // The certificate table stands at the end of the file, in the overlay.
  if (prepared.Strip && cert.VirtualAddress >= prepared.ImageEnd &&
      std::uint64_t{cert.VirtualAddress} + cert.Size >= image.File().Size())
    prepared.OverlayEnd = cert.VirtualAddress;
  return prepared;
}

// The tree as values; an empty one where the file has none.
TReadResult<TEdited> ReadLayout(const TPEImage& image) {
  using R = TReadResult<TEdited>;
  TEdited edited;
  const TDataDirectory dir = image.Header().Directory(TDirectory::Resource);
  if (!dir.VirtualAddress || !dir.Size) {
    edited.Layout.Directories.emplace_back();
    return edited;
  }
  auto tree = TResourceTree::Read(image);
  auto layout = tree ? TResourceLayout::Read(*tree) : std::nullopt;
  if (!layout) return R::Failed(tree ? "its resource directory does not read" : tree.Why());
  edited.Tree = std::move(*tree);
  edited.Layout = std::move(*layout);
  return edited;
}

// Whether a data entry that changes is not the version resource's alone:
// another entry names it, or it overlaps another part of the tree.
bool SharedEntries(const TEdited& edited, std::uint32_t tree_rva) {
  const std::vector<TRange> parts = Parts(edited.Layout, tree_rva);
  return std::any_of(edited.Changes.begin(), edited.Changes.end(), [&](const TChange& c) {
    const std::uint64_t at = tree_rva + std::uint64_t{*c.Entry};
    return !Alone(parts, {at, at + pe::kResourceDataEntrySize});
  });
}

// The tree written anew, each language that changes with a data entry of its own.
std::optional<std::string> Rebuild(TEdited& edited) {
  edited.Rebuilt = true;
  const auto languages = edited.Layout.VersionLanguages();
  if (!languages) return "its version resource does not read";
  const auto& entries = edited.Layout.Directories[*languages].Entries;
  for (TChange& c : edited.Changes)
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].Directory < 0 && entries[i].Entry == *c.Entry)
        c.Leaves.push_back({*languages, i});
  return std::nullopt;
}

// The change of one language's block; nothing where the edit leaves it.
TReadResult<std::optional<TChange>> EditLanguage(const TPEImage& image, const TVersionLanguage& l,
                                                 const TBlockEdit& edit) {
  using R = TReadResult<std::optional<TChange>>;
  if (!l.Data) return R::Failed("its version resource's language entry is no data");
  if (l.Data->Size > kMaxVersionBlock)
    return R::Failed("its version resource is larger than any version block");
  const auto stored = image.ReadImage(l.Data->Rva, l.Data->Size);
  if (!stored || stored->size() != l.Data->Size)
    return R::Failed("its version resource's data lies outside its sections");
  // As the system reads it, up to the resource's own size.
  TByteVector old = VersionBlockOf(image, *l.Data);
  old.resize(std::min<std::size_t>(old.size(), l.Data->Size));
  TByteVector block = edit(l.Language, old);
  if (block == *stored) return std::optional<TChange>();
  return std::optional<TChange>(TChange{l.Language, {}, l.Entry.Target, *l.Data, std::move(block)});
}

// The new block of each language edited, and the tree rebuilt where one is
// new: a file without version information, or a language asked for that it
// lacks.
TReadResult<TEdited> EditBlocks(const TPEImage& image, const TBlockEdit& edit,
                                const TStampSettings& settings) {
  using R = TReadResult<TEdited>;
  auto edited = ReadLayout(image);
  if (!edited) return edited;
  const auto languages = edited->Tree ? edited->Tree->VersionLanguages() : std::nullopt;
  bool found = false;
  for (const TVersionLanguage& l : languages.value_or(std::vector<TVersionLanguage>())) {
    if (settings.Language && l.Language != *settings.Language) continue;
    found = true;
    auto change = EditLanguage(image, l, edit);
    if (!change) return R::Failed(change.Why());
    std::vector<TChange>& changes = edited->Changes;
    // Two languages that share one data entry change once.
    if (*change && std::none_of(changes.begin(), changes.end(),
                                [&](const TChange& c) { return c.Entry == (*change)->Entry; }))
      changes.push_back(std::move(**change));
  }
  if (found) {
    if (SharedEntries(*edited, image.Header().Directory(TDirectory::Resource).VirtualAddress))
      if (auto refused = Rebuild(*edited)) return R::Failed(*refused);
    return edited;
  }
  // A version resource made anew: the directories on its way are written anew.
  if (auto damage = edited->Layout.VersionPathDamage()) return R::Failed(*damage);
  const std::uint16_t language = settings.Language.value_or(pe::kLangEnglishUS);
  edited->Rebuilt = true;
  const TLeaf leaf = edited->Layout.VersionLanguage(language);
  if (edited->Layout.At(leaf).Entry)
    return R::Failed("its version resource's language entry is no data");
  edited->Changes.push_back({language, {leaf}, std::nullopt, {}, edit(language, {})});
  return edited;
}

TStampResult Unchanged(const TByteReader& file) {
  TStampResult unchanged;
  unchanged.Unchanged = true;
  unchanged.Pieces.push_back({0, file.Size(), {}});
  return unchanged;
}

}  // namespace
}  // namespace pestamp

using namespace pestamp;

TStampResult StampPE(TByteReader& file, const TBlockEdit& edit, const TStampSettings& settings) {
  const auto image = TPEImage::Read(file);
  if (!image) return Refuse(image.Why());
  const auto prepared = Prepare(*image, settings.StripSignature);
  if (!prepared) return Refuse(prepared.Why());
  const auto edited = EditBlocks(*image, edit, settings);
  if (!edited) return Refuse(edited.Why());
  const bool signed_ = image->Header().Directory(TDirectory::Security).Size;
  // --strip-signature alone removes the signature.
  if (edited->Changes.empty() && !prepared->Strip) return Unchanged(file);
  if (signed_ && !prepared->Strip)
    return Refuse(
        "it is signed, and a change would break its signature (--strip-signature removes the "
        "signature)");
  std::optional<TPlaced> placed;
  if (edited->Changes.empty())
    placed = TPlaced{
        image->Sections(), {}, 0, 0, 0, {}, image->Header().Directory(TDirectory::Resource), {}};
  else
    placed = PlaceInOwnSection(*image, *prepared, *edited);
  if (!placed) {
    auto added = PlaceInNewSection(*image, *prepared, *edited);
    if (!added) return Refuse(added.Why());
    placed = std::move(*added);
  }
  if (prepared->Strip) placed->Notes.insert(placed->Notes.begin(), "the signature was removed");
  return Emit(*image, *prepared, std::move(*placed));
}

TStampResult StampPE(std::span<const std::byte> file, std::span<const std::byte> block,
                     const TStampSettings& settings) {
  TByteReader bytes(file);
  return StampPE(
      bytes,
      [&](std::uint16_t, std::span<const std::byte>) {
        return TByteVector(block.begin(), block.end());
      },
      settings);
}

}  // namespace aafpack::formats
