// The PE stamp, one stage a function: prepare (the checks, the signature,
// the overlay), the new blocks, where each goes (in its place, in the
// resource section's room, in the grown section, or in a new one), the
// headers, and the pieces of the file.
#include <algorithm>
#include <cstring>

#include "platform/ExecutableFormats.h"
#include "platform/PEImage.h"
#include "platform/ResourceLayout.h"
#include "platform/StampPieces.h"
#include "platform/VersionInfo.h"
#include "platform/VersionStamp.h"

namespace aafpack::platform {
namespace {

constexpr std::uint64_t kDataAlignment = 8;

// A write over the file, at an offset of the original (past the image's end
// for what a grown section appends): new bytes, or bytes of the original.
struct TWrite {
  std::uint64_t At = 0;
  TStampPiece Piece;
};

// One version block that changes.
struct TChange {
  std::uint16_t Language = 0;
  std::vector<TLayoutEntry*> Leaves;   // in the layout, where the tree is rebuilt
  std::optional<std::uint32_t> Entry;  // its data entry, where the tree stays
  TResourceData Old, New;
  Bytes Block;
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
  std::vector<TWrite> Writes;
  std::uint64_t Grown = 0;               // bytes the own section's raw data grows by,
  std::uint64_t Split = 0;               // at this offset of the original
  std::uint32_t RelocationsMovedBy = 0;  // in memory, behind the grown section
  Bytes NewSection;                      // a new section's content
  std::uint32_t NewSectionRva = 0;
  std::uint32_t TreeRva = 0, TreeSize = 0;
};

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

// The addresses the tree takes: its directories, names and data entries, and
// the data.
std::vector<TRange> Parts(const TStamp& s) {
  std::vector<TRange> parts = s.Layout->Structures;
  for (TRange& p : parts)
    p.Begin += s.TreeRva, p.End += s.TreeRva;
  for (const TLayoutEntry* leaf : s.Layout->Leaves())
    parts.push_back({leaf->Data.Rva, std::uint64_t{leaf->Data.Rva} + leaf->Data.Size});
  return parts;
}

// Whether `r`, one of `parts`, shares its bytes with no other.
bool Alone(const std::vector<TRange>& parts, const TRange& r) {
  return std::count_if(parts.begin(), parts.end(),
                       [&](const TRange& p) { return p.Overlaps(r); }) <= 1;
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
    for (const TLayoutEntry& e : dirs[dir].Entries)
      if (!e.Named && (e.Id & 0xFFFF) == id && e.Directory >= 0) return std::size_t(e.Directory);
    return std::nullopt;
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
    Bytes old = VersionBlockOf(s.Image, *l.Data);
    old.resize(std::min<std::size_t>(old.size(), l.Data->Size));
    Bytes block = edit(l.Language, old);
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
    for (const TLayoutEntry& e : s.Layout->Directories[dir].Entries)
      if (!e.Named && (e.Id & 0xFFFF) == id) return &e;
    return nullptr;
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

// The section that holds the tree and nothing else: the last that maps the
// tree's address, where the tree starts it, no other section shares its
// addresses, and the file holds its raw data.
std::optional<std::string> FindOwnSection(TStamp& s) {
  if (!s.Tree) return std::nullopt;
  const TPESection* own = s.Image.SectionOf(s.TreeRva);
  if (!own || own->VirtualAddress != s.TreeRva) return std::nullopt;
  const auto index = static_cast<std::size_t>(own - s.Image.Sections().data());
  for (std::size_t i = 0; i < s.Sections.size(); ++i)
    if (i != index && s.Sections[i].VirtualAddress < own->End() &&
        own->VirtualAddress < s.Sections[i].End())
      return std::nullopt;
  if (own->RawEnd() > s.File.Size()) return "its resource section runs past the end of the file";
  s.Own = index;
  return std::nullopt;
}

// The ranges of the own section that the tree takes, from its start: the
// directories, names and data entries, and the data that lies there.
std::vector<TRange> UsedRanges(const TStamp& s) {
  const TPESection& own = s.Sections[*s.Own];
  std::vector<TRange> used;
  for (const TRange& p : Parts(s))
    if (p.Begin >= own.VirtualAddress && p.Begin - own.VirtualAddress < own.Extent())
      used.push_back({p.Begin - own.VirtualAddress, p.End - own.VirtualAddress});
  std::sort(used.begin(), used.end(),
            [](const TRange& a, const TRange& b) { return a.Begin < b.Begin; });
  return used;
}

// The own section's room in memory: up to the next section's address.
std::uint64_t MemoryRoom(const TStamp& s, const TPESection& own) {
  std::uint64_t room = 0xFFFFFFFFu - own.VirtualAddress;
  for (const TPESection& o : s.Sections)
    if (o.VirtualAddress > own.VirtualAddress)
      room = std::min<std::uint64_t>(room, o.VirtualAddress - own.VirtualAddress);
  return room;
}

// Whether `section` is last in memory and in the file.
bool IsLast(const TStamp& s, const TPESection& section) {
  return std::all_of(s.Sections.begin(), s.Sections.end(), [&](const TPESection& o) {
    return &o == &section ||
           (o.VirtualAddress < section.VirtualAddress && o.RawEnd() <= section.RawEnd());
  });
}

// The section of base relocations, where it alone follows `own` in memory
// and in the file and nothing else points into it: it can move behind the
// grown section.
std::optional<std::size_t> MovableRelocations(const TStamp& s, const TPESection& own) {
  const auto [rva, size] = s.Image.Directory(pe::kDirectoryEntryBaseReloc);
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < s.Sections.size(); ++i) {
    const TPESection& o = s.Sections[i];
    if (&o == &own || (o.VirtualAddress < own.VirtualAddress && o.RawEnd() <= own.RawEnd()))
      continue;
    if (found || o.VirtualAddress < own.End() || o.PointerToRawData < own.RawEnd()) return {};
    found = i;
  }
  if (!found || !size) return {};
  const TPESection& r = s.Sections[*found];
  const auto inside = [&](std::uint64_t at) { return at >= r.VirtualAddress && at < r.End(); };
  if (!inside(rva) || std::uint64_t{rva} + size > r.End()) return {};
  for (std::size_t d = 0; d < s.Image.DirectoryCount(); ++d) {
    const auto [drva, dsize] = s.Image.Directory(d);
    if (d != pe::kDirectoryEntryBaseReloc && d != pe::kDirectoryEntrySecurity && dsize &&
        inside(drva))
      return {};
  }
  if (inside(s.Image.Optional32(pe::kAddressOfEntryPoint))) return {};
  return found;
}

// Grows the own section's raw data to hold `end` bytes, where it is the last
// section or only the base relocations follow it (which move behind it).
bool Grow(TStamp& s, std::uint64_t end) {
  TPESection& own = s.Sections[*s.Own];
  if (!s.Aligned) return false;
  const bool last = IsLast(s, own);
  const auto relocations = last ? std::nullopt : MovableRelocations(s, own);
  if (!last && !relocations) return false;
  const std::uint64_t raw =
      std::max<std::uint64_t>(own.SizeOfRawData, AlignUp(end, s.FileAlignment));
  const std::uint64_t limit = 0xFFFFFFFFu - s.SectionAlignment;
  if (std::uint64_t{own.VirtualAddress} + raw >= limit) return false;
  std::uint64_t moved_to = 0;
  if (relocations) {
    const TPESection& r = s.Sections[*relocations];
    const std::uint64_t va = AlignUp(
        own.VirtualAddress + std::max<std::uint64_t>(own.VirtualSize, end), s.SectionAlignment);
    if (va > r.VirtualAddress) moved_to = va;
    if (moved_to + r.Extent() >= limit) return false;
  }
  s.Split = own.RawEnd();
  s.Grown = raw - own.SizeOfRawData;
  own.SizeOfRawData = static_cast<std::uint32_t>(raw);
  for (TPESection& o : s.Sections)
    if (&o != &own && o.SizeOfRawData && o.PointerToRawData >= s.Split)
      o.PointerToRawData += static_cast<std::uint32_t>(s.Grown);
  s.Result.Notes.push_back("the section holding the resources grew by " + std::to_string(s.Grown) +
                           " bytes");
  if (moved_to) {
    TPESection& r = s.Sections[*relocations];
    s.RelocationsMovedBy = static_cast<std::uint32_t>(moved_to - r.VirtualAddress);
    r.VirtualAddress = static_cast<std::uint32_t>(moved_to);
    s.Result.Notes.push_back("the base relocations moved behind it");
  }
  return true;
}

Bytes DataEntryField(const TResourceData& data) {
  Bytes field(8);
  Put(field, 0, data.Rva, 4), Put(field, 4, data.Size, 4);
  return field;
}

// Places every change in the own section, in its place where it fits there,
// else after everything the tree takes, the section grown where it must;
// false where the section cannot hold them.
bool PlaceInOwn(TStamp& s) {
  TPESection& own = s.Sections[*s.Own];
  const std::vector<TRange> used = UsedRanges(s);
  const std::uint64_t room = MemoryRoom(s, own);
  const std::uint64_t raw_at = own.PointerToRawData;
  // The rebuilt directories start the section; data they cover moves.
  const TRange region{0, s.Rebuilt ? s.Layout->Write().size() : 0};
  std::uint64_t cursor = region.End;
  for (const TRange& r : used)
    cursor = std::max(cursor, r.End);
  cursor = AlignUp(cursor, kDataAlignment);
  std::uint64_t end = region.End;  // of what is written
  // Data that the tree places past the raw data (in the zeros the loader
  // gives) stays zeros; a file is not grown by more than a little of them.
  constexpr std::uint64_t kMostZeros = std::uint64_t{1} << 20;
  const bool too_far = cursor > std::uint64_t{own.SizeOfRawData} + kMostZeros;
  bool appended = false;
  std::vector<TWrite> writes;
  const auto append = [&](TStampPiece piece) {
    appended = true;
    const std::uint64_t at = cursor;
    cursor = AlignUp(at + piece.Size, kDataAlignment);
    end = std::max(end, at + piece.Size);
    writes.push_back({raw_at + at, std::move(piece)});
    return own.VirtualAddress + at;
  };
  // Whether `r` is the tree's alone: inside the raw data, shared with nothing.
  const auto alone = [&](const TRange& r) {
    return r.End <= own.SizeOfRawData && !r.Overlaps(region) &&
           std::count_if(used.begin(), used.end(),
                         [&](const TRange& u) { return u.Overlaps(r); }) <= 1;
  };
  // Applied once the section is known to hold everything.
  std::vector<std::pair<TLayoutEntry*, std::uint64_t>> moves;
  if (s.Rebuilt)
    for (TLayoutEntry* leaf : s.Layout->Leaves()) {
      const std::uint64_t at = leaf->Data.Rva - std::uint64_t{own.VirtualAddress};
      if (leaf->Data.Rva < own.VirtualAddress || !TRange{at, at + leaf->Data.Size}.Overlaps(region))
        continue;
      const auto from = s.Image.FileOffset(leaf->Data.Rva, leaf->Data.Size);
      if (!from) return false;
      moves.emplace_back(leaf, append({*from, leaf->Data.Size, {}}));
    }
  for (TChange& c : s.Changes) {
    const TRange old{c.Old.Rva - std::uint64_t{own.VirtualAddress},
                     c.Old.Rva - std::uint64_t{own.VirtualAddress} + c.Old.Size};
    const bool here = c.Old.Size && c.Old.Rva >= own.VirtualAddress && alone(old);
    std::uint64_t slot = std::min<std::uint64_t>(own.SizeOfRawData, room);
    for (const TRange& u : used)
      if (u.Begin >= old.End && !(u.Begin == old.Begin && u.End == old.End))
        slot = std::min(slot, u.Begin);
    c.New = {0, static_cast<std::uint32_t>(c.Block.size()), c.Old.CodePage, c.Old.Reserved};
    if (here && old.Begin + c.Block.size() <= slot) {
      c.New.Rva = c.Old.Rva;
      Bytes block = c.Block;
      block.resize(std::max<std::size_t>(block.size(), c.Old.Size));
      end = std::max(end, old.Begin + block.size());
      writes.push_back({raw_at + old.Begin, {0, block.size(), std::move(block)}});
      continue;
    }
    if (here) writes.push_back({raw_at + old.Begin, {0, c.Old.Size, Bytes(c.Old.Size)}});
    Bytes block = c.Block;
    c.New.Rva = static_cast<std::uint32_t>(append({0, block.size(), std::move(block)}));
  }
  if (appended && too_far) return false;
  if (end > std::min<std::uint64_t>(own.SizeOfRawData, room) && !Grow(s, end)) return false;
  for (const auto& [leaf, rva] : moves)
    leaf->Data.Rva = static_cast<std::uint32_t>(rva);
  own.VirtualSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(own.VirtualSize, end));
  for (TChange& c : s.Changes)
    if (s.Rebuilt)
      for (TLayoutEntry* leaf : c.Leaves)
        leaf->Data = c.New;
    else
      writes.push_back({s.Tree->FileOffset() + *c.Entry, {0, 8, DataEntryField(c.New)}});
  if (s.Rebuilt) {
    Bytes tree = s.Layout->Write();
    writes.push_back({raw_at, {0, tree.size(), std::move(tree)}});
  }
  s.TreeSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(s.TreeSize, end));
  s.Writes = std::move(writes);
  return true;
}

// The content of a new section at `rva`: what does not fit where it stands,
// or the whole rebuilt directories with the new block; the rest is written
// in place.
void NewSectionContent(TStamp& s, std::uint64_t rva) {
  Bytes& content = s.NewSection;
  const auto append = [&](std::span<const std::byte> bytes) {
    content.resize(AlignUp(content.size(), kDataAlignment));
    const std::uint64_t at = content.size();
    content.insert(content.end(), bytes.begin(), bytes.end());
    return static_cast<std::uint32_t>(rva + at);
  };
  s.Writes.clear();
  const std::vector<TRange> parts = Parts(s);
  if (s.Rebuilt) {
    content.resize(s.Layout->Write().size());
    for (TChange& c : s.Changes)
      for (TLayoutEntry* leaf : c.Leaves)
        leaf->Data = c.New = {append(c.Block), static_cast<std::uint32_t>(c.Block.size()),
                              c.Old.CodePage, c.Old.Reserved};
    const Bytes tree = s.Layout->Write();
    std::copy(tree.begin(), tree.end(), content.begin());
    s.TreeRva = static_cast<std::uint32_t>(rva);
    s.TreeSize = static_cast<std::uint32_t>(content.size());
    return;
  }
  for (TChange& c : s.Changes) {
    const auto at = s.Image.FileOffset(c.Old.Rva, c.Old.Size);
    c.New = {c.Old.Rva, static_cast<std::uint32_t>(c.Block.size()), c.Old.CodePage, c.Old.Reserved};
    if (at && c.Block.size() <= c.Old.Size &&
        Alone(parts, {c.Old.Rva, std::uint64_t{c.Old.Rva} + c.Old.Size})) {
      Bytes block = c.Block;
      block.resize(c.Old.Size);
      s.Writes.push_back({*at, {0, block.size(), std::move(block)}});
    } else {
      c.New.Rva = append(c.Block);
    }
    s.Writes.push_back({s.Tree->FileOffset() + *c.Entry, {0, 8, DataEntryField(c.New)}});
  }
}

// The last resort: a new section after every other, where the headers have
// room for its header.
std::optional<std::string> PlaceInNewSection(TStamp& s) {
  const std::uint64_t headers = s.Image.Optional32(pe::kSizeOfHeaders);
  // After the headers and every section, where the loader maps nothing yet.
  std::uint64_t end = std::max<std::uint64_t>(headers, 1);
  for (const TPESection& o : s.Sections)
    end = std::max(end, o.End());
  const std::uint64_t rva = AlignUp(end, s.SectionAlignment);
  NewSectionContent(s, rva);
  if (s.NewSection.empty()) return std::nullopt;  // every block fits where it stands
  if (!s.Aligned) return "its file and section alignments are not valid";
  const std::uint64_t table_end = s.Image.SectionTableEnd();
  const std::uint64_t header_end = table_end + pe::kSectionHeaderSize;
  std::uint64_t first_raw = headers;
  for (const TPESection& o : s.Image.Sections())
    if (o.SizeOfRawData) first_raw = std::min<std::uint64_t>(first_raw, o.PointerToRawData);
  // The room must be the headers' own, and empty: nothing else stands there.
  const auto room = header_end <= first_raw && header_end <= headers
                        ? s.File.Read(table_end, pe::kSectionHeaderSize)
                        : std::nullopt;
  if (!room ||
      std::any_of(room->begin(), room->end(), [](std::byte b) { return b != std::byte{0}; }))
    return "its headers have no room for another section header";
  if (rva + (std::uint64_t{1} << 20) > 0xFFFFFFFFu)
    return "its image has no room for another section";
  const bool named = std::any_of(s.Sections.begin(), s.Sections.end(), [](const TPESection& o) {
    return std::string_view(o.Name.data(), o.Name.size()) == std::string_view(".rsrc\0\0\0", 8);
  });
  TPESection added;
  added.HeaderAt = table_end;
  std::memcpy(added.Name.data(), named ? ".rsrc2" : ".rsrc", named ? 6 : 5);
  added.VirtualSize = static_cast<std::uint32_t>(s.NewSection.size());
  added.VirtualAddress = static_cast<std::uint32_t>(rva);
  added.SizeOfRawData = static_cast<std::uint32_t>(AlignUp(s.NewSection.size(), s.FileAlignment));
  added.PointerToRawData =
      static_cast<std::uint32_t>(AlignUp(std::max(s.ImageEnd, header_end), s.FileAlignment));
  s.Sections.push_back(added);
  s.Result.Notes.push_back("a section " + std::string(named ? ".rsrc2" : ".rsrc") + " now holds " +
                           (s.Rebuilt ? "the resources" : "the version resources"));
  return std::nullopt;
}

std::optional<std::string> Place(TStamp& s) {
  if (auto refused = FindOwnSection(s)) return refused;
  if (s.Own && PlaceInOwn(s)) return std::nullopt;
  return PlaceInNewSection(s);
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
Bytes Head(TStamp& s, const TShift& shift) {
  const TPEImage& image = s.Image;
  Bytes head = image.Headers();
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
  Put(head, image.DirectoryAt(pe::kDirectoryEntryResource), s.TreeRva, 4);
  Put(head, image.DirectoryAt(pe::kDirectoryEntryResource) + 4, s.TreeSize, 4);
  if (s.RelocationsMovedBy)
    Put(head, image.DirectoryAt(pe::kDirectoryEntryBaseReloc),
        image.Directory(pe::kDirectoryEntryBaseReloc).first + s.RelocationsMovedBy, 4);
  if (s.Strip) {
    Put(head, image.DirectoryAt(pe::kDirectoryEntrySecurity), 0, 4);
    Put(head, image.DirectoryAt(pe::kDirectoryEntrySecurity) + 4, 0, 4);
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
// over them.
void EmitImage(TPieces& out, TStamp& s, std::uint64_t begin) {
  const std::uint64_t split = s.Grown ? s.Split : s.ImageEnd, grown = s.Grown;
  const auto source = [&](std::uint64_t p, std::uint64_t to) {
    while (p < to) {
      const std::uint64_t n = p < split           ? std::min(to, split) - p
                              : p < split + grown ? std::min(to, split + grown) - p
                                                  : to - p;
      if (p < split)
        out.Copy(p, n);
      else if (p < split + grown)
        out.Add(Bytes(n));
      else
        out.Copy(p - grown, n);
      p += n;
    }
  };
  std::sort(s.Writes.begin(), s.Writes.end(),
            [](const TWrite& a, const TWrite& b) { return a.At < b.At; });
  std::uint64_t p = begin;
  for (TWrite& w : s.Writes) {
    if (w.At < p) continue;  // nothing places two writes over each other
    source(p, w.At);
    p = w.At + w.Piece.Size;
    out.Append(std::move(w.Piece));
  }
  source(p, s.ImageEnd + grown);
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
    Bytes value(4);
    Put(value, 0, shift(data), 4);
    pieces.Patch(*at + i + pe::kDebugPointerToRawData, std::move(value));
  }
}

TStampResult Emit(TStamp& s) {
  const TShift shift = ShiftOf(s);
  Bytes head = Head(s, shift);
  const std::uint64_t head_size = head.size();
  TPieces pieces;
  pieces.Add(std::move(head));
  EmitImage(pieces, s, std::min<std::uint64_t>(head_size, s.ImageEnd));
  if (!s.NewSection.empty()) {
    const TPESection& added = s.Sections.back();
    pieces.Add(Bytes(added.PointerToRawData - s.ImageEnd));
    pieces.Add(std::move(s.NewSection), added.SizeOfRawData);
  }
  pieces.Copy(s.ImageEnd, s.OverlayEnd - s.ImageEnd);
  MoveDebugData(s, pieces, shift);
  s.Result.Pieces = pieces.Take();
  return std::move(s.Result);
}

}  // namespace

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
      [&](std::uint16_t, std::span<const std::byte>) { return Bytes(block.begin(), block.end()); },
      settings);
}

}  // namespace aafpack::platform
