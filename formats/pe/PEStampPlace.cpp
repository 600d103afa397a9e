#include <algorithm>
#include <cstring>

#include "formats/pe/PEFormat.h"
#include "formats/pe/PEStampPlan.h"

namespace aafpack::formats::pestamp {
namespace {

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
  TPESection* relocations = nullptr;
  if (!last)
    if (const auto index = MovableRelocations(s, own)) relocations = &s.Sections[*index];
  if (!last && !relocations) return false;
  const std::uint64_t raw =
      std::max<std::uint64_t>(own.SizeOfRawData, AlignUp(end, s.FileAlignment));
  const std::uint64_t limit = 0xFFFFFFFFu - s.SectionAlignment;
  if (std::uint64_t{own.VirtualAddress} + raw >= limit) return false;
  std::uint64_t moved_to = 0;
  if (relocations) {
    const TPESection& r = *relocations;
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
  if (s.Grown)
    s.Result.Notes.push_back("the section holding the resources grew by " +
                             std::to_string(s.Grown) + " bytes");
  if (moved_to) {
    TPESection& r = *relocations;
    s.RelocationsMovedBy = static_cast<std::uint32_t>(moved_to - r.VirtualAddress);
    r.VirtualAddress = static_cast<std::uint32_t>(moved_to);
    s.Result.Notes.push_back("the base relocations moved behind it");
  }
  return true;
}

// The placement of every change in the own section: in its place where it
// fits there, else after everything the tree takes.
class TOwnPlacer {
 public:
  explicit TOwnPlacer(TStamp& s)
      : s_(s), own_(s.Sections[*s.Own]), used_(UsedRanges(s)), room_(MemoryRoom(s, own_)) {
    // A rebuilt tree's root starts the section; what it now covers moves.
    region_ = {0, s.Rebuilt ? s.Layout->RootSize() : 0};
    cursor_ = region_.End;
    for (const TRange& r : used_)
      cursor_ = std::max(cursor_, r.End);
    free_ = cursor_ = AlignUp(cursor_, kDataAlignment);
    end_ = region_.End;
  }

  // Places everything; false where the section cannot hold it.
  bool Place() {
    if (!MoveCovered()) return false;
    for (TChange& c : s_.Changes)
      PlaceChange(c);
    // The rebuilt tree's new and moved parts come after the blocks.
    if (s_.Rebuilt) {
      tree_at_ = cursor_;
      std::uint64_t tree_end = cursor_;
      s_.Layout->WriteInPlace(tree_at_, tree_end);
      if (tree_end > tree_at_) {
        if (!appended_) appended_at_ = tree_at_;
        appended_ = true;
        end_ = std::max(end_, tree_end);
      }
    }
    // Data that the tree places past the raw data (in the zeros the loader
    // gives) stays zeros; a file is not grown by more than a little of them.
    constexpr std::uint64_t kMostZeros = std::uint64_t{1} << 20;
    if (appended_ && appended_at_ > std::uint64_t{own_.SizeOfRawData} + kMostZeros) return false;
    if (end_ > std::min<std::uint64_t>(own_.SizeOfRawData, room_) && !Grow(s_, end_)) return false;
    Commit();
    return true;
  }

 private:
  // `piece` after everything the tree takes: its address.
  std::uint32_t Append(TStampPiece piece) {
    if (!appended_) appended_at_ = cursor_;
    appended_ = true;
    const std::uint64_t at = cursor_;
    cursor_ = AlignUp(at + piece.Size, kDataAlignment);
    end_ = std::max(end_, at + piece.Size);
    writes_.push_back({own_.PointerToRawData + at, std::move(piece)});
    return static_cast<std::uint32_t>(own_.VirtualAddress + at);
  }
  // Whether `r` is the tree's alone: inside the raw data, shared with nothing.
  bool Alone(const TRange& r) const {
    return r.End <= own_.SizeOfRawData && !r.Overlaps(region_) && pestamp::Alone(used_, r);
  }
  // The data that the rebuilt directories cover, but a block that changes.
  bool MoveCovered() {
    if (!s_.Rebuilt) return true;
    for (TLayoutEntry* leaf : s_.Layout->Leaves()) {
      const std::uint64_t at = leaf->Data.Rva - std::uint64_t{own_.VirtualAddress};
      if (leaf->Data.Rva < own_.VirtualAddress ||
          !TRange{at, at + leaf->Data.Size}.Overlaps(region_) || Changing(leaf))
        continue;
      const auto from = s_.Image.FileOffset(leaf->Data.Rva, leaf->Data.Size);
      if (!from) return false;
      moves_.emplace_back(leaf, Append({*from, leaf->Data.Size, {}}));
    }
    return true;
  }
  bool Changing(const TLayoutEntry* leaf) const {
    return std::any_of(s_.Changes.begin(), s_.Changes.end(), [&](const TChange& c) {
      return std::find(c.Leaves.begin(), c.Leaves.end(), leaf) != c.Leaves.end();
    });
  }
  void PlaceChange(TChange& c) {
    const TRange old{c.Old.Rva - std::uint64_t{own_.VirtualAddress},
                     c.Old.Rva - std::uint64_t{own_.VirtualAddress} + c.Old.Size};
    const bool here = c.Old.Size && c.Old.Rva >= own_.VirtualAddress && Alone(old);
    // Its room: up to what the tree takes after it, and what is appended.
    std::uint64_t slot = std::min<std::uint64_t>({own_.SizeOfRawData, room_, free_});
    for (const TRange& u : used_)
      if (u.Begin >= old.End && !(u.Begin == old.Begin && u.End == old.End))
        slot = std::min(slot, u.Begin);
    c.New = {0, static_cast<std::uint32_t>(c.Block.size()), c.Old.CodePage, c.Old.Reserved};
    TByteVector block = c.Block;
    if (here && old.Begin + block.size() <= slot) {
      c.New.Rva = c.Old.Rva;
      block.resize(std::max<std::size_t>(block.size(), c.Old.Size));
      end_ = std::max(end_, old.Begin + block.size());
      writes_.push_back({own_.PointerToRawData + old.Begin, {0, block.size(), std::move(block)}});
      return;
    }
    // The old block's bytes are cleared where they are its own.
    if (here)
      writes_.push_back(
          {own_.PointerToRawData + old.Begin, {0, c.Old.Size, TByteVector(c.Old.Size)}});
    c.New.Rva = Append({0, block.size(), std::move(block)});
  }
  // What the placement decided, once the section is known to hold it.
  void Commit() {
    for (const auto& [leaf, rva] : moves_)
      leaf->Data.Rva = rva;
    own_.VirtualSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(own_.VirtualSize, end_));
    for (TChange& c : s_.Changes)
      if (s_.Rebuilt)
        for (TLayoutEntry* leaf : c.Leaves)
          leaf->Data = c.New;
      else
        writes_.push_back({s_.Tree->FileOffset() + *c.Entry, {0, 8, DataEntryField(c.New)}});
    if (s_.Rebuilt) {
      std::uint64_t tree_end = 0;
      for (auto& [offset, bytes] : s_.Layout->WriteInPlace(tree_at_, tree_end)) {
        const std::uint64_t size = bytes.size();
        writes_.push_back({own_.PointerToRawData + offset, {0, size, std::move(bytes)}});
      }
    }
    s_.TreeSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(s_.TreeSize, end_));
    s_.Writes = std::move(writes_);
  }

  TStamp& s_;
  TPESection& own_;
  const std::vector<TRange> used_;
  const std::uint64_t room_;
  TRange region_;
  std::uint64_t free_ = 0;     // where what is appended starts
  std::uint64_t tree_at_ = 0;  // where a rebuilt tree's moved parts start
  std::uint64_t cursor_ = 0, end_ = 0, appended_at_ = 0;
  bool appended_ = false;
  std::vector<TFileWrite> writes_;
  std::vector<std::pair<TLayoutEntry*, std::uint32_t>> moves_;
};

// The content of a new section at `rva`: what does not fit where it stands,
// or the whole rebuilt directories with the new block; the rest is written
// in place.
void NewSectionContent(TStamp& s, std::uint64_t rva) {
  TByteVector& content = s.NewSection;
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
    const TByteVector tree = s.Layout->Write();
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
      TByteVector block = c.Block;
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

}  // namespace

std::optional<std::string> Place(TStamp& s) {
  if (auto refused = FindOwnSection(s)) return refused;
  if (s.Own && TOwnPlacer(s).Place()) return std::nullopt;
  return PlaceInNewSection(s);
}

}  // namespace aafpack::formats::pestamp
