// The PE stamp, one stage a function: prepare (the checks, the signature,
// the overlay), the new blocks, where each goes (in its place, in the
// resource section's room, in the grown section, or in a new one), the
// headers, and the pieces of the file.
#include <algorithm>
#include <cstring>

#include "formats/VersionStamp.h"
#include "formats/pe/PEFormat.h"
#include "formats/pe/PEStampPlan.h"
#include "formats/version/VersionInfo.h"

namespace aafpack::formats {
namespace pestamp {

std::vector<TRange> Parts(const TStamp& s) {
  std::vector<TRange> parts = s.Layout->Structures;
  for (TRange& p : parts)
    p.Begin += s.TreeRva, p.End += s.TreeRva;
  for (const TLayoutEntry* leaf : s.Layout->Leaves())
    parts.push_back({leaf->Data.Rva, std::uint64_t{leaf->Data.Rva} + leaf->Data.Size});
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

namespace {

std::optional<std::string> Prepare(TStamp& s) {
  const TPEImage& image = s.Image;
  if (image.DirectoryCount() <= pe::kDirectoryEntryResource)
    return "its optional header has no resource directory";
  // The headers are rewritten: they must lie before every section's data.
  for (const TPESection& section : image.Sections())
    if (section.SizeOfRawData && section.PointerToRawData < image.SectionTableEnd())
      return "its section table overlaps the data of its sections";
  s.Sections = image.Sections();
  // The bytes after the last section: appended archives, installers'
  // payloads, debug data, the signature.
  s.ImageEnd = image.ImageEnd();
  s.OverlayEnd = s.File.Size();
  s.FileAlignment = image.Optional32(pe::kFileAlignment);
  s.SectionAlignment = image.Optional32(pe::kSectionAlignment);
  // Growing the image or adding to it takes valid alignments: powers of two,
  // the file's up to 64 KiB, the sections' no smaller and up to 1 GiB.
  const auto power_of_two = [](std::uint32_t v) { return v && !(v & (v - 1)); };
  s.Aligned = power_of_two(s.FileAlignment) && s.FileAlignment <= 0x10000 &&
              power_of_two(s.SectionAlignment) && s.SectionAlignment >= s.FileAlignment &&
              s.SectionAlignment <= 0x40000000;
  return std::nullopt;
}

// A change breaks a signature: refused, or the signature removed.
std::optional<std::string> Signature(TStamp& s) {
  const auto [cert_at, cert_size] = s.Image.Directory(pe::kDirectoryEntrySecurity);
  if (!cert_size) {
    s.Strip = false;
    return std::nullopt;
  }
  if (!s.Strip)
    return "it is signed, and a change would break its signature (--strip-signature removes the "
           "signature)";
  // The certificate table stands at the end of the file, in the overlay.
  if (cert_at >= s.ImageEnd && cert_at <= s.File.Size() &&
      std::uint64_t{cert_at} + cert_size >= s.File.Size())
    s.OverlayEnd = cert_at;
  s.Result.Notes.push_back("the signature was removed");
  return std::nullopt;
}

// Whether a data entry that changes is not the version resource's alone:
// another entry names it, or it overlaps another part of the tree.
bool SharedEntries(const TStamp& s) {
  const std::vector<TRange> parts = Parts(s);
  return std::any_of(s.Changes.begin(), s.Changes.end(), [&](const TChange& c) {
    const std::uint64_t at = s.TreeRva + std::uint64_t{*c.Entry};
    return !Alone(parts, {at, at + pe::kResourceDataEntrySize});
  });
}

// The tree written anew, each language that changes with a data entry of its own.
std::optional<std::string> Rebuild(TStamp& s) {
  s.Rebuilt = true;
  // The version resource's language directory: type 16, name 1.
  auto& dirs = s.Layout->Directories;
  const auto sub = [&](std::size_t dir, std::uint32_t id) -> std::optional<std::size_t> {
    const auto found = dirs[dir].FindId(id);
    if (!found || dirs[dir].Entries[*found].Directory < 0) return std::nullopt;
    return std::size_t(dirs[dir].Entries[*found].Directory);
  };
  const auto names = sub(0, pe::kRtVersion);
  const auto languages = names ? sub(*names, pe::kVsVersionInfo) : std::nullopt;
  if (!languages) return "its version resource does not read";
  for (TChange& c : s.Changes)
    for (TLayoutEntry& leaf : dirs[*languages].Entries)
      if (leaf.Directory < 0 && leaf.Entry == *c.Entry) c.Leaves.push_back(&leaf);
  return std::nullopt;
}

// The new block of each language edited, and the tree rebuilt where one is
// new: a file without version information, or a language asked for that it
// lacks.
std::optional<std::string> EditBlocks(TStamp& s, const TBlockEdit& edit,
                                      const TStampSettings& settings) {
  const auto [rva, size] = s.Image.Directory(pe::kDirectoryEntryResource);
  s.TreeRva = rva, s.TreeSize = size;
  if (rva && size) {
    s.Tree = TResourceTree::Read(s.Image);
    if (s.Tree) s.Layout = TResourceLayout::Read(*s.Tree);
    if (!s.Layout) return "its resource directory does not read";
  } else {
    s.Layout = TResourceLayout{{TLayoutDirectory{}}, {}};
  }
  const auto languages = s.Tree ? s.Tree->VersionLanguages() : std::nullopt;
  bool found = false;
  for (const TVersionLanguage& l : languages.value_or(std::vector<TVersionLanguage>())) {
    if (settings.Language && l.Language != *settings.Language) continue;
    if (!l.Data) return "its version resource's language entry is no data";
    if (l.Data->Size > kMaxVersionBlock)
      return "its version resource is larger than any version block";
    const auto stored = s.Image.ReadImage(l.Data->Rva, l.Data->Size);
    if (!stored || stored->size() != l.Data->Size)
      return "its version resource's data lies outside its sections";
    found = true;
    // As the system reads it, up to the resource's own size.
    TByteVector old = VersionBlockOf(s.Image, *l.Data);
    old.resize(std::min<std::size_t>(old.size(), l.Data->Size));
    TByteVector block = edit(l.Language, old);
    if (block == *stored) continue;
    if (std::any_of(s.Changes.begin(), s.Changes.end(),
                    [&](const TChange& c) { return c.Entry == l.Entry.Target; }))
      continue;  // two languages that share one data entry
    s.Changes.push_back({l.Language, {}, l.Entry.Target, *l.Data, *l.Data, std::move(block)});
  }
  if (found) return SharedEntries(s) ? Rebuild(s) : std::nullopt;
  // A version resource made anew: the directories on its way are written anew.
  // An entry on the way that holds data where a directory belongs is damage.
  const auto data_with_id = [&](std::size_t dir, std::uint32_t id) -> const TLayoutEntry* {
    const auto found = s.Layout->Directories[dir].FindId(id);
    return found ? &s.Layout->Directories[dir].Entries[*found] : nullptr;
  };
  const TLayoutEntry* type = data_with_id(0, pe::kRtVersion);
  if (type && type->Directory < 0) return "its RT_VERSION entry is no directory";
  if (type)
    if (const TLayoutEntry* name = data_with_id(std::size_t(type->Directory), pe::kVsVersionInfo);
        name && name->Directory < 0)
      return "its version resource is no directory";
  const std::uint16_t language = settings.Language.value_or(pe::kLangEnglishUS);
  s.Rebuilt = true;
  TLayoutEntry& leaf = s.Layout->VersionLanguage(language);
  if (leaf.Entry) return "its version resource's language entry is no data";
  s.Changes.push_back({language, {&leaf}, std::nullopt, {}, {}, edit(language, {})});
  return std::nullopt;
}

// Where bytes of the original from `From` stand in the stamped file: `By` later.
struct TShift {
  std::uint64_t From = 0, By = 0;
  std::uint64_t operator()(std::uint64_t at) const { return at >= From ? at + By : at; }
};

TShift ShiftOf(const TStamp& s) {
  if (s.Grown) return {s.Split, s.Grown};
  if (!s.NewSection.empty()) {
    const TPESection& added = s.Sections.back();
    return {s.ImageEnd, added.PointerToRawData + std::uint64_t{added.SizeOfRawData} - s.ImageEnd};
  }
  return {s.ImageEnd, 0};
}

// The headers up to the end of the section table (and the new section's
// header), as the stamp leaves them.
TByteVector Head(TStamp& s, const TShift& shift) {
  const TPEImage& image = s.Image;
  TByteVector head = image.Headers();
  head.resize(s.Sections.back().HeaderAt + pe::kSectionHeaderSize);
  const std::uint64_t optional = image.OptionalAt();
  const auto put_optional = [&](std::size_t field, std::uint64_t v) {
    Put(head, optional + field, v, 4);
  };
  Put(head, image.FileHeaderAt() + pe::kNumberOfSections - 4, s.Sections.size(), 2);
  std::uint64_t image_size = image.Optional32(pe::kSizeOfImage);
  std::uint64_t initialized = image.Optional32(pe::kSizeOfInitializedData) + s.Grown;
  for (const TPESection& o : s.Sections) {
    for (std::size_t c = 0; c < o.Name.size(); ++c)
      head[o.HeaderAt + c] = std::byte(o.Name[c]);
    Put(head, o.HeaderAt + pe::kVirtualSize, o.VirtualSize, 4);
    Put(head, o.HeaderAt + pe::kVirtualAddress, o.VirtualAddress, 4);
    Put(head, o.HeaderAt + pe::kSizeOfRawData, o.SizeOfRawData, 4);
    Put(head, o.HeaderAt + pe::kPointerToRawData, o.PointerToRawData, 4);
    image_size = std::max(image_size, AlignUp(o.End(), s.SectionAlignment));
  }
  if (!s.NewSection.empty()) {
    Put(head, s.Sections.back().HeaderAt + pe::kCharacteristics,
        pe::kScnInitializedData | pe::kScnMemRead, 4);
    initialized += s.Sections.back().SizeOfRawData;
  }
  put_optional(pe::kSizeOfImage, image_size);
  put_optional(pe::kSizeOfInitializedData, initialized);
  const std::uint64_t resources = image.DirectoryAt(pe::kDirectoryEntryResource);
  Put(head, resources + pe::kDirectoryVirtualAddress, s.TreeRva, 4);
  Put(head, resources + pe::kDirectorySize, s.TreeSize, 4);
  if (s.RelocationsMovedBy)
    Put(head, image.DirectoryAt(pe::kDirectoryEntryBaseReloc) + pe::kDirectoryVirtualAddress,
        image.Directory(pe::kDirectoryEntryBaseReloc).first + s.RelocationsMovedBy, 4);
  if (s.Strip) {
    const std::uint64_t certificates = image.DirectoryAt(pe::kDirectoryEntrySecurity);
    Put(head, certificates + pe::kDirectoryVirtualAddress, 0, 4);
    Put(head, certificates + pe::kDirectorySize, 0, 4);
  }
  // The COFF symbol table, by file offset, follows the bytes it stands in.
  const std::uint64_t symbols = image.FileHeaderAt() + pe::kPointerToSymbolTable - 4;
  if (const std::uint32_t at = U32(head, symbols); at && at < s.OverlayEnd)
    Put(head, symbols, shift(at), 4);
  if (image.Optional32(pe::kCheckSum)) {
    put_optional(pe::kCheckSum, 0);
    s.Result.ChecksumAt = optional + pe::kCheckSum;
  }
  return head;
}

// The image after the headers in the stamped file's offsets: the original's
// bytes, with the grown section's new bytes at the split, and the writes
// over them; false where two writes would cover the same bytes.
bool EmitImage(TPieces& out, TStamp& s, std::uint64_t begin) {
  const std::uint64_t split = s.Grown ? s.Split : s.ImageEnd, grown = s.Grown;
  const auto source = [&](std::uint64_t p, std::uint64_t to) {
    while (p < to) {
      const std::uint64_t n = p < split           ? std::min(to, split) - p
                              : p < split + grown ? std::min(to, split + grown) - p
                                                  : to - p;
      if (p < split)
        out.Copy(p, n);
      else if (p < split + grown)
        out.Add(TByteVector(n));
      else
        out.Copy(p - grown, n);
      p += n;
    }
  };
  std::sort(s.Writes.begin(), s.Writes.end(),
            [](const TFileWrite& a, const TFileWrite& b) { return a.At < b.At; });
  std::uint64_t p = begin;
  for (TFileWrite& w : s.Writes) {
    if (w.At < p) return false;  // no two writes may cover the same bytes
    source(p, w.At);
    p = w.At + w.Piece.Size;
    out.Append(std::move(w.Piece));
  }
  source(p, s.ImageEnd + grown);
  return true;
}

// The debug data that the debug directory locates by file offset follows the
// bytes it stands in.
void MoveDebugData(const TStamp& s, TPieces& pieces, const TShift& shift) {
  if (!shift.By) return;
  const auto [rva, size] = s.Image.Directory(pe::kDirectoryEntryDebug);
  const auto at = size ? s.Image.FileOffset(rva, size) : std::nullopt;
  if (!at) return;
  const auto entries = s.File.Read(*at, size);
  if (!entries) return;
  for (std::size_t i = 0; i + pe::kDebugDirectorySize <= entries->size();
       i += pe::kDebugDirectorySize) {
    const std::uint32_t data = U32(*entries, i + pe::kDebugPointerToRawData);
    if (!data || data >= s.OverlayEnd || shift(data) == data) continue;
    TByteVector value(4);
    Put(value, 0, shift(data), 4);
    pieces.Patch(*at + i + pe::kDebugPointerToRawData, std::move(value));
  }
}

TStampResult Emit(TStamp& s) {
  const TShift shift = ShiftOf(s);
  TByteVector head = Head(s, shift);
  const std::uint64_t head_size = head.size();
  TPieces pieces;
  pieces.Add(std::move(head));
  if (!EmitImage(pieces, s, std::min<std::uint64_t>(head_size, s.ImageEnd)))
    return Refuse("its resources could not be laid out");
  if (!s.NewSection.empty()) {
    const TPESection& added = s.Sections.back();
    pieces.Add(TByteVector(added.PointerToRawData - s.ImageEnd));
    pieces.Add(std::move(s.NewSection), added.SizeOfRawData);
  }
  pieces.Copy(s.ImageEnd, s.OverlayEnd - s.ImageEnd);
  MoveDebugData(s, pieces, shift);
  s.Result.Pieces = pieces.Take();
  return std::move(s.Result);
}

}  // namespace
}  // namespace pestamp

using namespace pestamp;

TStampResult StampPE(TByteReader& file, const TBlockEdit& edit, const TStampSettings& settings) {
  const auto image = TPEImage::Read(file);
  if (!image) return Refuse("not a PE executable whose headers read");
  TStamp s{file, *image};
  s.Strip = settings.StripSignature;
  if (auto refused = Prepare(s)) return Refuse(*refused);
  if (auto refused = EditBlocks(s, edit, settings)) return Refuse(*refused);
  if (s.Changes.empty()) {
    TStampResult unchanged;
    unchanged.Unchanged = true;
    unchanged.Pieces.push_back({0, file.Size(), {}});
    return unchanged;
  }
  if (auto refused = Signature(s)) return Refuse(*refused);
  if (auto refused = Place(s)) return Refuse(*refused);
  return Emit(s);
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
