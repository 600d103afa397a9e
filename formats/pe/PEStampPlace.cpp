// Where the changes go in the section that holds the tree alone: in their
// places where they fit (a block last in the section into the zeros after
// it, a block followed by a little data over it, that data moved to the
// tail), in the places the tree's moved parts leave, after everything the
// tree takes; the section grown at its end where it must.
#include <algorithm>

#include "formats/pe/PEFormat.h"
#include "formats/pe/PEStampPlan.h"

namespace aafpack::formats::pestamp {
namespace {

// The index of the section that holds the tree and nothing else: the last
// that maps the tree's address, where the tree starts it and no other
// section shares its addresses.
std::optional<std::size_t> OwnSection(const TPEImage& image, const TEdited& edited) {
  if (!edited.Tree) return std::nullopt;
  const TPESection* own = image.SectionOf(edited.Tree->Rva());
  if (!own || own->VirtualAddress != edited.Tree->Rva()) return std::nullopt;
  const auto index = static_cast<std::size_t>(own - image.Sections().data());
  for (std::size_t i = 0; i < image.Sections().size(); ++i)
    if (i != index && image.Sections()[i].VirtualAddress < own->End() &&
        own->VirtualAddress < image.Sections()[i].End())
      return std::nullopt;
  return index;
}

// Room in the own section from its start: holes that the tree's moved parts
// leave, then the tail after everything the tree takes.
class TSpace {
 public:
  explicit TSpace(std::uint64_t tail) : tail_(tail) {}
  void Free(const TRange& r) {
    if (r.Begin < r.End) holes_.push_back(r);
  }
  // `size` bytes on `align`: in the first hole that holds them, else at the tail.
  std::uint64_t Take(std::uint64_t size, std::uint64_t align) {
    for (TRange& h : holes_)
      if (const std::uint64_t at = AlignUp(h.Begin, align); at + size <= h.End) {
        h.Begin = at + size;
        return Reach(at + size), at;
      }
    const std::uint64_t at = AlignUp(tail_, align);
    if (!first_tail_) first_tail_ = at;
    tail_ = at + size;
    return Reach(tail_), at;
  }
  // The tail from `tail`, or after what is written in place.
  void Restart(std::uint64_t tail) { tail_ = std::max(end_, tail); }
  // What is written in place up to `end`: the tail starts after it.
  void Reach(std::uint64_t end) {
    end_ = std::max(end_, end);
    tail_ = std::max(tail_, end);
  }
  std::uint64_t End() const { return end_; }
  /// Where the tail's first piece went, where one did.
  std::optional<std::uint64_t> FirstTail() const { return first_tail_; }

 private:
  std::vector<TRange> holes_;
  std::uint64_t tail_ = 0, end_ = 0;
  std::optional<std::uint64_t> first_tail_;
};

// The own section's room in memory: up to the next section's address.
std::uint64_t MemoryRoom(const std::vector<TPESection>& sections, const TPESection& own) {
  std::uint64_t room = 0xFFFFFFFFu - own.VirtualAddress;
  for (const TPESection& o : sections)
    if (o.VirtualAddress > own.VirtualAddress)
      room = std::min<std::uint64_t>(room, o.VirtualAddress - own.VirtualAddress);
  return room;
}

class TOwnPlacer {
 public:
  TOwnPlacer(const TPEImage& image, const TPrepared& prepared, const TEdited& edited,
             std::size_t own)
      : image_(image),
        prepared_(prepared),
        edited_(edited),
        layout_(edited.Layout),
        own_(image.Sections()[own]),
        index_(own),
        room_(MemoryRoom(image.Sections(), own_)),
        region_{0, edited.Rebuilt ? layout_.RootSize() : 0},
        used_(UsedRanges()),
        others_(OtherRanges()),
        space_(TailStart()) {}

  std::optional<TPlaced> Place();

 private:
  // The ranges of the section that the tree takes, from its start, by end.
  std::vector<TRange> UsedRanges() const;
  // The ranges of the section that hold what else the file keeps there:
  // another directory's data, the certificate table, debug data.
  std::vector<TRange> OtherRanges() const;
  // Where the tail starts: after everything the tree takes but the data in
  // `moved`, what else the section holds and the last byte of its raw data
  // that is not zero.
  std::uint64_t TailStart(const std::vector<TRange>& moved = {}) const;
  // The end of the last byte in `r` of the raw data that is not zero.
  std::optional<std::uint64_t> LastNonZeroEnd(const TRange& r) const;
  void ClearLeftBehind();
  bool Others(const TRange& r) const {
    return std::any_of(others_.begin(), others_.end(),
                       [&](const TRange& o) { return o.Overlaps(r); });
  }
  TRange Offsets(const TResourceData& d) const {
    const std::uint64_t at = d.Rva - std::uint64_t{own_.VirtualAddress};
    return {at, at + d.Size};
  }
  bool Inside(const TResourceData& d) const {
    return d.Rva >= own_.VirtualAddress && d.Rva - own_.VirtualAddress < own_.Extent();
  }
  // Whether `r` is the tree's alone: inside the raw data, shared with nothing.
  bool Alone(const TRange& r) const {
    return r.End <= own_.SizeOfRawData && !r.Overlaps(region_) && pestamp::Alone(used_, r);
  }
  void Write(std::uint64_t at, TStampPiece piece) {
    placed_.Writes.push_back({own_.PointerToRawData + at, std::move(piece)});
  }
  void FreeMovedParts();
  bool Changing(const TLeaf& leaf) const;
  std::optional<std::vector<TLeaf>> Followers(const TRange& old, std::uint64_t end) const;
  std::optional<std::uint64_t> InPlace(const TChange& c);
  bool MoveCovered();
  bool MoveFollowers();
  std::uint64_t Elsewhere(const TChange& c);
  bool Commit();

  const TPEImage& image_;
  const TPrepared& prepared_;
  const TEdited& edited_;
  TResourceLayout layout_;  // with the data entries as they will be written
  const TPESection own_;
  const std::size_t index_;
  const std::uint64_t room_;
  const TRange region_;  // what a rebuilt root takes
  const std::vector<TRange> used_;
  const std::vector<TRange> others_;
  TSpace space_;
  TPlaced placed_;
  std::vector<TResourceData> new_data_;  // each change's, in order
  std::vector<TLeaf> followers_;         // data that blocks grown in place cover
  std::vector<TRange> left_behind_;      // its places, past those blocks
};

// A block grows in place over the data that follows it where that data is
// no more than this, which moves to the tail: a few small resources, as a
// manifest or a dialog after the version, not a large one, which stays.
constexpr std::uint64_t kMostFollowers = 64 * 1024;

std::vector<TRange> TOwnPlacer::UsedRanges() const {
  std::vector<TRange> used;
  for (const TRange& p : Parts(layout_, own_.VirtualAddress))
    if (p.Begin >= own_.VirtualAddress && p.Begin - own_.VirtualAddress < own_.Extent())
      used.push_back({p.Begin - own_.VirtualAddress, p.End - own_.VirtualAddress});
  std::sort(used.begin(), used.end(),
            [](const TRange& a, const TRange& b) { return a.End < b.End; });
  return used;
}

std::vector<TRange> TOwnPlacer::OtherRanges() const {
  std::vector<TRange> others;
  const auto by_offset = [&](std::uint64_t offset, std::uint64_t size) {
    const std::uint64_t raw = own_.PointerToRawData;
    if (size && offset < raw + own_.SizeOfRawData && raw < offset + size)
      others.push_back({offset - std::min(offset, raw), offset + size - raw});
  };
  const std::vector<TDataDirectory>& directories = image_.Header().Directories;
  for (std::size_t i = 0; i < directories.size(); ++i) {
    const TDataDirectory& d = directories[i];
    if (i == static_cast<std::size_t>(TDirectory::Resource) || !d.Size) continue;
    if (i == static_cast<std::size_t>(TDirectory::Security)) {
      by_offset(d.VirtualAddress, d.Size);
    } else if (d.VirtualAddress < own_.VirtualAddress + own_.Extent() &&
               own_.VirtualAddress < std::uint64_t{d.VirtualAddress} + d.Size) {
      const std::uint64_t begin =
          d.VirtualAddress - std::min(d.VirtualAddress, own_.VirtualAddress);
      others.push_back({begin, std::uint64_t{d.VirtualAddress} + d.Size - own_.VirtualAddress});
    }
  }
  for (const auto& [offset, size] : image_.DebugData())
    by_offset(offset, size);
  return others;
}

std::optional<std::uint64_t> TOwnPlacer::LastNonZeroEnd(const TRange& r) const {
  const std::uint64_t raw = own_.PointerToRawData;
  constexpr std::uint64_t kStep = 64 * 1024;
  for (std::uint64_t end = r.End; end > r.Begin;) {
    const std::uint64_t begin = std::max(r.Begin, end - std::min(end, kStep));
    const auto bytes = image_.File().Read(raw + begin, end - begin);
    if (!bytes) return std::nullopt;
    const auto last =
        std::find_if(bytes->rbegin(), bytes->rend(), [](std::byte b) { return b != std::byte{0}; });
    if (last != bytes->rend()) return begin + static_cast<std::uint64_t>(bytes->rend() - last);
    end = begin;
  }
  return std::nullopt;
}

std::uint64_t TOwnPlacer::TailStart(const std::vector<TRange>& moved) const {
  const auto is_moved = [&](const TRange& u) {
    return std::find(moved.begin(), moved.end(), u) != moved.end();
  };
  std::uint64_t start = region_.End;
  for (const TRange& u : used_)
    if (!is_moved(u)) start = std::max(start, u.End);
  for (const TRange& o : others_)
    start = std::max(start, o.End);
  // The raw data's bytes after it, from the end back to the last that is
  // not zero, the bytes of data that moves passed over.
  std::vector<TRange> after{{start, std::max<std::uint64_t>(start, own_.SizeOfRawData)}};
  std::vector<TRange> sorted = moved;
  std::sort(sorted.begin(), sorted.end(),
            [](const TRange& a, const TRange& b) { return a.Begin < b.Begin; });
  for (const TRange& m : sorted)
    if (TRange& last = after.back(); m.Begin < last.End && m.End > last.Begin) {
      const TRange rest{std::max(m.End, last.Begin), last.End};
      last.End = std::max(last.Begin, m.Begin);
      after.push_back(rest);
    }
  for (auto r = after.rbegin(); r != after.rend(); ++r)
    if (const auto end = LastNonZeroEnd(*r)) {
      start = *end;
      break;
    }
  return AlignUp(start, kDataAlignment);
}

// What the data that moved left behind, past the blocks grown over it and
// where nothing else now stands, becomes zeros.
void TOwnPlacer::ClearLeftBehind() {
  std::vector<TRange> written;
  for (const TFileWrite& w : placed_.Writes)
    if (w.At >= own_.PointerToRawData)
      written.push_back(
          {w.At - own_.PointerToRawData, w.At - own_.PointerToRawData + w.Piece.Size});
  std::sort(written.begin(), written.end(),
            [](const TRange& a, const TRange& b) { return a.Begin < b.Begin; });
  for (const TRange& left : left_behind_) {
    std::uint64_t p = left.Begin;
    for (const TRange& w : written) {
      if (w.End <= p) continue;
      if (w.Begin >= left.End) break;
      if (p < w.Begin) Write(p, {0, w.Begin - p, TByteVector(w.Begin - p)});
      p = std::max(p, w.End);
    }
    if (p < left.End) Write(p, {0, left.End - p, TByteVector(left.End - p)});
  }
}

// The places of the tree's parts and data that move off the rebuilt root's
// are free for what is new.
void TOwnPlacer::FreeMovedParts() {
  if (!edited_.Rebuilt) return;
  const auto free_beyond_root = [&](const TRange& r) {
    if (r.End <= own_.SizeOfRawData && pestamp::Alone(used_, r) && !Others(r))
      space_.Free({std::max(r.Begin, region_.End), r.End});
  };
  for (const TResourceLayout::TPart& p : layout_.Parts())
    if (!p.Stays && p.Stood) free_beyond_root(*p.Stood);
}

bool TOwnPlacer::Changing(const TLeaf& leaf) const {
  return std::any_of(edited_.Changes.begin(), edited_.Changes.end(), [&](const TChange& c) {
    return std::find(c.Leaves.begin(), c.Leaves.end(), leaf) != c.Leaves.end() ||
           (c.Entry && layout_.At(leaf).Entry == *c.Entry);
  });
}

// The data that a block grown from `old` to `end` runs into, where all of
// it may move: each the data of a leaf that does not change, the tree's
// alone, no more than kMostFollowers together; nothing where anything else
// (a directory, a name, a data entry) is in the way.
std::optional<std::vector<TLeaf>> TOwnPlacer::Followers(const TRange& old,
                                                        std::uint64_t end) const {
  std::vector<TLeaf> leaves;
  std::uint64_t bytes = 0;
  for (const TRange& u : used_) {
    if (u.Begin < old.End || u.Begin >= end) continue;
    const auto leaf = [&]() -> std::optional<TLeaf> {
      for (const TLeaf& l : layout_.Leaves())
        if (const TResourceData& d = layout_.At(l).Data;
            Inside(d) && Offsets(d) == u && !Changing(l))
          return l;
      return std::nullopt;
    }();
    if (!leaf || !Alone(u) || Others(u)) return std::nullopt;
    if (std::find(followers_.begin(), followers_.end(), *leaf) != followers_.end()) continue;
    leaves.push_back(*leaf);
    bytes += u.Size();
  }
  if (bytes > kMostFollowers) return std::nullopt;
  return leaves;
}

// A block that fits where the old one stood goes there: up to what the tree
// takes next, or, last in the section, into the zeros after it within the
// raw data and on past it, where the section can grow; the little data that
// follows it moved out of its way.
std::optional<std::uint64_t> TOwnPlacer::InPlace(const TChange& c) {
  if (!c.Old.Size || !Inside(c.Old) || !Alone(Offsets(c.Old))) return std::nullopt;
  const TRange old = Offsets(c.Old);
  const std::uint64_t end = old.Begin + c.Block.size();
  const auto followers = Followers(old, end);
  if (!followers) return std::nullopt;
  std::vector<TRange> moved;
  for (const TLeaf& l : *followers)
    moved.push_back(Offsets(layout_.At(l).Data));
  const auto is_moved = [&](const TRange& u) {
    return std::find(moved.begin(), moved.end(), u) != moved.end();
  };
  // Last in the section, it may run on as far as the section can grow.
  std::uint64_t limit = 0xFFFFFFFFu - own_.VirtualAddress;
  bool last = true;
  for (const TRange& u : used_)
    if (u.Begin >= old.End && !is_moved(u)) limit = std::min(limit, u.Begin), last = false;
  if (!last) limit = std::min<std::uint64_t>({limit, own_.SizeOfRawData, room_});
  // What the block covers is the old block, the data that moves, and zeros.
  std::uint64_t covers = std::max(end, old.End);
  for (const TRange& m : moved)
    covers = std::max(covers, m.End);
  const std::uint64_t raw_end = std::min<std::uint64_t>(covers, own_.SizeOfRawData);
  const auto zeros = [&](std::uint64_t from, std::uint64_t to) {
    return from >= to || image_.File().Zeros(own_.PointerToRawData + from, to - from);
  };
  std::uint64_t from = old.End;
  for (const TRange& m : moved)
    if (!zeros(from, m.Begin))
      return std::nullopt;
    else
      from = m.End;
  if (end > limit || Others({old.Begin, covers}) || !zeros(from, raw_end)) return std::nullopt;
  TByteVector block = c.Block;
  block.resize(std::max<std::size_t>(block.size(), c.Old.Size));
  const std::uint64_t block_end = old.Begin + block.size();
  space_.Reach(block_end);
  Write(old.Begin, {0, block.size(), std::move(block)});
  if (covers > block_end) left_behind_.push_back({block_end, covers});
  followers_.insert(followers_.end(), followers->begin(), followers->end());
  return old.Begin;
}

// The data that a rebuilt root covers moves, but for a block that changes.
bool TOwnPlacer::MoveCovered() {
  if (!edited_.Rebuilt) return true;
  for (const TLeaf& leaf : layout_.Leaves()) {
    TResourceData& data = layout_.At(leaf).Data;
    if (Changing(leaf) || !Inside(data) || !Offsets(data).Overlaps(region_)) continue;
    const auto from = image_.FileOffset(data.Rva, data.Size);
    if (!from) return false;
    const std::uint64_t at = space_.Take(data.Size, kDataAlignment);
    Write(at, {*from, data.Size, {}});
    data.Rva = static_cast<std::uint32_t>(own_.VirtualAddress + at);
  }
  return true;
}

// The data that blocks grown in place cover, at the tail, which now starts
// where that data stood.
bool TOwnPlacer::MoveFollowers() {
  if (followers_.empty()) return true;
  std::vector<TRange> moved;
  for (const TLeaf& leaf : followers_)
    moved.push_back(Offsets(layout_.At(leaf).Data));
  space_.Restart(TailStart(moved));
  for (const TLeaf& leaf : followers_) {
    TResourceData& data = layout_.At(leaf).Data;
    const auto from = image_.FileOffset(data.Rva, data.Size);
    if (!from) return false;
    const std::uint64_t at = space_.Take(data.Size, kDataAlignment);
    Write(at, {*from, data.Size, {}});
    data.Rva = static_cast<std::uint32_t>(own_.VirtualAddress + at);
    if (!edited_.Rebuilt)
      placed_.Writes.push_back(
          {edited_.Tree->FileOffset() + layout_.At(leaf).Entry, {0, 8, DataEntryField(data)}});
  }
  return true;
}

// A block that does not fit in its place: the old one cleared where it is
// the tree's alone, the new one where there is room.
std::uint64_t TOwnPlacer::Elsewhere(const TChange& c) {
  if (c.Old.Size && Inside(c.Old) && Alone(Offsets(c.Old)) && !Others(Offsets(c.Old)))
    Write(Offsets(c.Old).Begin, {0, c.Old.Size, TByteVector(c.Old.Size)});
  const std::uint64_t at = space_.Take(c.Block.size(), kDataAlignment);
  Write(at, {0, c.Block.size(), c.Block});
  return at;
}

std::optional<TPlaced> TOwnPlacer::Place() {
  placed_.Sections = image_.Sections();
  FreeMovedParts();
  // Blocks in their places first, so that what is placed after the tree
  // starts after a block that grew into the zeros after it.
  std::vector<std::optional<std::uint64_t>> at;
  for (const TChange& c : edited_.Changes)
    at.push_back(InPlace(c));
  if (!MoveCovered()) return std::nullopt;
  if (!MoveFollowers()) return std::nullopt;
  for (std::size_t i = 0; i < edited_.Changes.size(); ++i) {
    const TChange& c = edited_.Changes[i];
    if (!at[i]) at[i] = Elsewhere(c);
    new_data_.push_back(NewData(c, static_cast<std::uint32_t>(own_.VirtualAddress + *at[i])));
  }
  return Commit() ? std::optional<TPlaced>(std::move(placed_)) : std::nullopt;
}

// The data entries and the tree as placed, once the section holds them.
bool TOwnPlacer::Commit() {
  const TDataDirectory tree = image_.Header().Directory(TDirectory::Resource);
  if (edited_.Rebuilt) {
    for (std::size_t i = 0; i < edited_.Changes.size(); ++i)
      for (const TLeaf& leaf : edited_.Changes[i].Leaves)
        layout_.At(leaf).Data = new_data_[i];
    const auto placement =
        layout_.PlaceOverItself([&](std::uint64_t size) { return space_.Take(size, 4); });
    for (auto& [offset, bytes] : layout_.Writes(placement, true))
      Write(offset, {0, bytes.size(), std::move(bytes)});
  } else {
    for (std::size_t i = 0; i < edited_.Changes.size(); ++i)
      placed_.Writes.push_back({edited_.Tree->FileOffset() + *edited_.Changes[i].Entry,
                                {0, 8, DataEntryField(new_data_[i])}});
  }
  ClearLeftBehind();
  // Data that the tree places past the raw data (in the zeros the loader
  // gives) stays zeros; a file is not grown by more than a little of them.
  constexpr std::uint64_t kMostZeros = std::uint64_t{1} << 20;
  if (space_.FirstTail() && *space_.FirstTail() > own_.SizeOfRawData + kMostZeros) return false;
  const std::uint64_t end = space_.End();
  if (end > std::min<std::uint64_t>(own_.SizeOfRawData, room_) &&
      !GrowOwnSection(image_, prepared_, index_, end, placed_))
    return false;
  TPESection& own = placed_.Sections[index_];
  own.VirtualSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(own.VirtualSize, end));
  placed_.Tree = {tree.VirtualAddress,
                  static_cast<std::uint32_t>(std::max<std::uint64_t>(tree.Size, end))};
  return true;
}

}  // namespace

std::optional<TPlaced> PlaceInOwnSection(const TPEImage& image, const TPrepared& prepared,
                                         const TEdited& edited) {
  const auto own = OwnSection(image, edited);
  if (!own) return std::nullopt;
  return TOwnPlacer(image, prepared, edited, *own).Place();
}

}  // namespace aafpack::formats::pestamp
