#include "formats/cfb/CompoundFileEdit.h"

#include <algorithm>
#include <string>

#include "formats/Bytes.h"
#include "formats/cfb/CFBFormat.h"

namespace aafpack::formats {
namespace {

using namespace cfb;
constexpr std::uint32_t kEnd = kEndOfChain, kNone = kNoStream;
constexpr std::byte kRed{0}, kBlack{1};

[[noreturn]] void Refused(const std::string& what) {
  throw ECompoundFileRefusal(what);
}

void Put32(std::span<std::byte> b, std::size_t at, std::uint32_t v) {
  Put(b, at, v, 4);
}

}  // namespace

TCompoundFileEdit::TCompoundFileEdit(TCompoundFile& file)
    : file_(file), ss_(file.SectorSize()), per_(file.SectorSize() / 4) {
  tail_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(file.SectorCount(), 0xFFFFFFFF));
  old_fat_ = file.FATSectors();
  old_difat_ = file.DIFATSectors();
  fat_count_ = static_cast<std::uint32_t>(old_fat_.size());
  // The FAT's and the DIFAT's own sectors are never taken, whatever the FAT
  // marks them.
  for (const auto* sectors : {&old_difat_, &old_fat_})
    for (const std::uint32_t sector : *sectors)
      if (!structural_.insert(sector).second)
        throw ECompoundFileError("the FAT and the DIFAT name sector " + std::to_string(sector) +
                                 " twice");
  directory_.Old =
      file.Chain(file.DirectoryStart(), TCompoundFile::kDirectoryChain, "the directory's");
  directory_.Length = static_cast<std::uint32_t>(directory_.Old.size());
  mini_fat_.Old = file.Chain(file.MiniFATStart(), TCompoundFile::kMiniFATChain, "the mini FAT's");
  mini_fat_.Length = static_cast<std::uint32_t>(mini_fat_.Old.size());
  mini_fat_.Fill = kFreeFill;
  const TDirectoryEntry& root = file.Entry(0);
  mini_size_ = root.Size;
  mini_stream_.Old = file.Chain(root.Size ? root.Start : kEnd, TCompoundFile::kMiniStreamChain,
                                "the mini stream's");
  mini_stream_.Length = static_cast<std::uint32_t>(mini_stream_.Old.size());
  if (std::uint64_t{mini_stream_.Length} * ss_ < mini_size_)
    Refused("the mini stream's chain is shorter than its " + std::to_string(mini_size_) + " bytes");
}

std::vector<std::byte>& TCompoundFileEdit::Content(TChainEdit& chain, std::uint32_t place) {
  // A chain grows without a gap: the places past its end before `place` are
  // added too, as the fill.
  while (chain.Length < place)
    Content(chain, chain.Length);
  auto found = chain.Changed.find(place);
  if (found != chain.Changed.end()) return found->second;
  std::vector<std::byte> bytes(ss_, chain.Fill);
  if (place < chain.Old.size()) bytes = file_.Sector(chain.Old[place]);
  if (place >= chain.Length) chain.Length = place + 1;
  return chain.Changed.emplace(place, std::move(bytes)).first->second;
}

std::uint32_t TCompoundFileEdit::OldFAT(std::uint32_t sector) {
  return file_.FATEntry(sector);
}

std::uint32_t TCompoundFileEdit::FAT(std::uint32_t sector) {
  const auto found = fat_.find(sector);
  return found != fat_.end() ? found->second : OldFAT(sector);
}

void TCompoundFileEdit::SetFAT(std::uint32_t sector, std::uint32_t value) {
  if (sector > kMaxSector) Refused("a chain would name sector " + std::to_string(sector));
  if (FAT(sector) == value) return;
  fat_[sector] = value;
  dirty_fat_.insert(sector / per_);
}

// Free in the old FAT, in no chain that was followed, not yet taken; never
// sector 0, which some readers take a next-sector number of 0 to mean none.
bool TCompoundFileEdit::Unused(std::uint32_t sector) {
  return sector != 0 && !allocated_.count(sector) && !file_.SectorOwner(sector) &&
         !structural_.count(sector) && OldFAT(sector) == kFree;
}

// A sector that the file does not use: free in a FAT sector that is written
// anyway, else the next past the file's end. A sector freed by this change
// is still the old file's, and is never taken.
std::uint32_t TCompoundFileEdit::Allocate() {
  const auto take = [&](std::uint32_t sector) {
    allocated_.insert(sector);
    SetFAT(sector, kEnd);
    return sector;
  };
  // Within the file: past its end, sectors are taken in turn.
  const std::uint64_t inside = std::min<std::uint64_t>(file_.SectorCount(), kMaxSector);
  for (const std::uint32_t index : std::set<std::uint32_t>(dirty_fat_)) {
    std::uint32_t& next = scanned_.try_emplace(index, index * per_).first->second;
    for (; next < (index + 1) * per_ && next < inside; ++next)
      if (Unused(next)) return take(next++);
  }
  while (!Unused(tail_)) {
    if (tail_ >= kMaxSector) Refused("the file has no room for another sector");
    ++tail_;
  }
  return take(tail_++);
}

std::uint32_t TCompoundFileEdit::MiniFAT(std::uint32_t mini) {
  const std::uint32_t place = mini / per_;
  if (place >= mini_fat_.Length) return kFree;
  const auto found = mini_fat_.Changed.find(place);
  if (found != mini_fat_.Changed.end()) return U32(found->second, 4 * (mini % per_));
  return U32(file_.Sector(mini_fat_.Old[place]), 4 * (mini % per_));
}

void TCompoundFileEdit::SetMiniFAT(std::uint32_t mini, std::uint32_t value) {
  Put32(Content(mini_fat_, mini / per_), 4 * (mini % per_), value);
}

void TCompoundFileEdit::FreeChain(std::uint32_t id, const TDirectoryEntry& entry) {
  if (entry.Size == 0) return;
  if (entry.Size < file_.MiniCutoff()) {
    // Read first, so that only a chain that reads whole is freed.
    file_.Stream(id, entry.Size);
    std::uint32_t mini = entry.Start;
    for (std::uint64_t n = (entry.Size + kMiniSectorSize - 1) / kMiniSectorSize; n--;) {
      const std::uint32_t next = MiniFAT(mini);
      SetMiniFAT(mini, kFree);
      mini = next;
    }
    return;
  }
  for (const std::uint32_t sector : file_.Chain(entry.Start, id, "a replaced stream's"))
    SetFAT(sector, kFree);
}

// Version 3 keeps a size in the entry's low 4 bytes; what is above them stays.
void TCompoundFileEdit::PutSize(std::span<std::byte> entry, std::uint64_t size) const {
  Put(entry, kSizeAt, size, file_.MajorVersion() == 3 ? 4 : 8);
}

std::span<std::byte> TCompoundFileEdit::Raw(std::uint32_t id) {
  const std::uint32_t per_sector = ss_ / kEntrySize;
  return std::span(Content(directory_, id / per_sector))
      .subspan((id % per_sector) * kEntrySize, kEntrySize);
}

std::u16string TCompoundFileEdit::NameOf(std::uint32_t id) {
  return DecodeEntry(Raw(id), file_.MajorVersion()).Name;
}

// The name may stand in no child of `storage`, wherever its tree puts it; a
// child whose name its length field contradicts would be ordered one way by
// one reader and another by the next, so the tree cannot be added to.
void TCompoundFileEdit::CheckName(std::uint32_t storage, std::u16string_view name) {
  std::vector<std::u16string> names = added_names_[storage];
  if (!added_.count(storage))
    for (const std::uint32_t child : file_.Children(storage)) {
      const TDirectoryEntry& e = file_.Entry(child);
      if (e.NameDamaged)
        throw ECompoundFileError("the name of directory entry " + std::to_string(child) +
                                 " disagrees with its length field");
      if (e.Type != TDirectoryEntry::TType::Unused) names.push_back(e.Name);
    }
  for (const std::u16string& taken : names)
    if (CompareNames(taken, name) == 0) Refused("the storage already holds that name");
}

// An unused entry: of the directory's last sector, else of a sector added.
std::uint32_t TCompoundFileEdit::NewEntry() {
  const std::uint32_t per_sector = ss_ / kEntrySize;
  if (!free_entries_found_ && directory_.Length) {
    free_entries_found_ = true;
    const std::uint32_t last = directory_.Length - 1;
    // An unused entry that a tree still names is not free.
    for (std::uint32_t id = last * per_sector; id < (last + 1) * per_sector; ++id)
      if (std::to_integer<std::uint8_t>(Raw(id)[kTypeAt]) == 0 && !file_.InTree(id))
        free_entries_.push_back(id);
    std::reverse(free_entries_.begin(), free_entries_.end());
  }
  if (free_entries_.empty()) {
    const std::uint32_t place = directory_.Length;
    auto& bytes = Content(directory_, place);
    for (std::uint32_t i = per_sector; i--;) {
      for (const std::size_t at : {kLeftAt, kRightAt, kChildAt})
        Put32(bytes, i * kEntrySize + at, kNone);
      free_entries_.push_back(place * per_sector + i);
    }
  }
  const std::uint32_t id = free_entries_.back();
  free_entries_.pop_back();
  return id;
}

std::uint32_t TCompoundFileEdit::Add(std::uint32_t storage, std::u16string_view name,
                                     TDirectoryEntry::TType type,
                                     const std::array<std::byte, 16>& classID) {
  if (name.empty() || name.size() >= kNameUnits)
    Refused("a name of " + std::to_string(name.size()) + " units, not 1 to " +
            std::to_string(kNameUnits - 1));
  CheckName(storage, name);
  added_names_[storage].emplace_back(name);
  const std::uint32_t id = NewEntry();
  const auto e = Raw(id);
  std::fill(e.begin(), e.end(), std::byte{0});
  EncodeName(e, name);
  e[kTypeAt] = std::byte{static_cast<std::uint8_t>(type)};
  for (const std::size_t at : {kLeftAt, kRightAt, kChildAt})
    Put32(e, at, kNone);
  std::copy(classID.begin(), classID.end(), e.begin() + kEntryClassAt);
  Put32(e, kStartAt, type == TDirectoryEntry::TType::Stream ? kEnd : 0);
  added_.insert(id);
  Insert(storage, id);
  return id;
}

// Inserts `id` into the red-black tree of the children of `storage`: as a
// red leaf where the order puts it, then recoloured and rotated up the path.
void TCompoundFileEdit::Insert(std::uint32_t storage, std::uint32_t id) {
  const auto field = [&](std::uint32_t node, std::size_t at) { return U32(Raw(node), at); };
  const auto set = [&](std::uint32_t node, std::size_t at, std::uint32_t v) {
    Put32(Raw(node), at, v);
  };
  const auto red = [&](std::uint32_t node) {
    return node != kNone && Raw(node)[kColourAt] == kRed;
  };
  const auto colour = [&](std::uint32_t node, std::byte c) { Raw(node)[kColourAt] = c; };
  const std::u16string name = NameOf(id);
  std::vector<std::uint32_t> path;
  for (std::uint32_t node = field(storage, kChildAt); node != kNone;) {
    if (path.size() > directory_.Length * (ss_ / kEntrySize))
      Refused("the children of a storage loop");
    // CheckName has refused a name the storage holds.
    const int order = CompareNames(name, NameOf(node));
    path.push_back(node);
    node = field(node, order < 0 ? kLeftAt : kRightAt);
  }
  // Makes `child` stand where `old` stood under the node above it.
  const auto replace = [&](std::size_t above, std::uint32_t old, std::uint32_t child) {
    if (above == 0) return set(storage, kChildAt, child);
    const std::uint32_t parent = path[above - 1];
    set(parent, field(parent, kLeftAt) == old ? kLeftAt : kRightAt, child);
  };
  if (path.empty())
    set(storage, kChildAt, id);
  else
    set(path.back(), CompareNames(name, NameOf(path.back())) < 0 ? kLeftAt : kRightAt, id);
  colour(id, kRed);
  path.push_back(id);
  while (path.size() >= 3 && red(path[path.size() - 2])) {
    std::uint32_t z = path.back();
    std::uint32_t p = path[path.size() - 2];
    const std::uint32_t g = path[path.size() - 3];
    const bool left = field(g, kLeftAt) == p;
    const std::size_t near = left ? kLeftAt : kRightAt, far = left ? kRightAt : kLeftAt;
    const std::uint32_t uncle = field(g, far);
    if (red(uncle)) {
      colour(p, kBlack), colour(uncle, kBlack), colour(g, kRed);
      path.resize(path.size() - 2);
      continue;
    }
    if (field(p, far) == z) {  // rotate z above p
      set(p, far, field(z, near));
      set(z, near, p);
      set(g, near, z);
      std::swap(z, p);
    }
    // rotate p above g
    set(g, near, field(p, far));
    set(p, far, g);
    replace(path.size() - 3, g, p);
    colour(p, kBlack), colour(g, kRed);
    break;
  }
  colour(field(storage, kChildAt), kBlack);
}

void TCompoundFileEdit::SetStream(std::uint32_t id, std::span<const std::byte> bytes) {
  // An entry added by this change holds nothing yet.
  TDirectoryEntry old = added_.count(id) ? TDirectoryEntry{} : file_.Entry(id);
  if (!added_.count(id)) replaced_.insert(id);
  // Written anew, never over its old sectors or mini sectors: those are the
  // old file's until the header is written.
  FreeChain(id, old);
  const auto e = Raw(id);
  PutSize(e, bytes.size());
  if (bytes.size() >= file_.MiniCutoff()) {
    streams_[id].assign(bytes.begin(), bytes.end());
    return;
  }
  // In mini sectors added at the mini stream's end: a free one inside it
  // would be copied with its ordinary sector all the same.
  std::vector<std::uint32_t> chain;
  const std::size_t need = (bytes.size() + kMiniSectorSize - 1) / kMiniSectorSize;
  while (chain.size() < need) {
    if (mini_size_ / kMiniSectorSize >= kMaxSector) Refused("the mini stream has no room");
    chain.push_back(
        static_cast<std::uint32_t>((mini_size_ + kMiniSectorSize - 1) / kMiniSectorSize));
    mini_size_ = std::uint64_t{chain.back() + 1} * kMiniSectorSize;
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    SetMiniFAT(chain[i], i + 1 < chain.size() ? chain[i + 1] : kEnd);
    const std::uint64_t at = std::uint64_t{chain[i]} * kMiniSectorSize;
    auto& sector = Content(mini_stream_, static_cast<std::uint32_t>(at / ss_));
    const std::size_t from = i * kMiniSectorSize;
    const std::size_t n = std::min<std::size_t>(kMiniSectorSize, bytes.size() - from);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), n,
                sector.begin() + static_cast<std::ptrdiff_t>(at % ss_));
    std::fill_n(sector.begin() + static_cast<std::ptrdiff_t>(at % ss_ + n), kMiniSectorSize - n,
                std::byte{0});
  }
  Put32(e, kStartAt, chain.empty() ? kEnd : chain.front());
}

// Writes each sector of `chain` that changed or was added into a sector of
// its own and links the chain anew; gives its first sector.
std::uint32_t TCompoundFileEdit::CommitChain(TChainEdit& chain, TCompoundFileChange& change) {
  std::vector<std::uint32_t> sectors = chain.Old;
  sectors.resize(chain.Length, kEnd);
  for (const auto& [place, bytes] : chain.Changed) {
    if (place < chain.Old.size()) {
      if (bytes == file_.Sector(chain.Old[place])) continue;
      SetFAT(chain.Old[place], kFree);
    }
    sectors[place] = Allocate();
    change.Sectors.push_back({(std::uint64_t{sectors[place]} + 1) * ss_, bytes});
  }
  for (std::size_t i = 0; i < sectors.size(); ++i)
    SetFAT(sectors[i], i + 1 < sectors.size() ? sectors[i + 1] : kEnd);
  return sectors.empty() ? kEnd : sectors.front();
}

std::uint32_t TCompoundFileEdit::FATLocation(std::uint32_t index) {
  const auto found = fat_locations_.find(index);
  if (found != fat_locations_.end()) return found->second;
  return index < old_fat_.size() ? old_fat_[index] : kFree;
}

// The FAT and the DIFAT: each FAT sector that changes moves to a sector of
// its own, and so each DIFAT sector that names it, and every DIFAT sector
// before that one, whose next-sector numbers change with it. Each move
// changes the FAT again, so until nothing moves.
void TCompoundFileEdit::PlanTables(TCompoundFileChange& change) {
  const std::uint32_t per_difat = per_ - 1;
  const auto difat_needed = [&](std::uint32_t fats) {
    return fats > kHeaderDIFATCount ? (fats - kHeaderDIFATCount + per_difat - 1) / per_difat : 0;
  };
  const std::uint32_t old_fats = static_cast<std::uint32_t>(old_fat_.size()),
                      old_difats = difat_needed(old_fats);
  // Gives FAT or DIFAT sector `key` a sector of its own, the old one freed;
  // false where it has one already.
  const auto place = [&](std::map<std::uint32_t, std::uint32_t>& locations, std::uint32_t key,
                         std::uint32_t mark, const std::vector<std::uint32_t>& old) {
    if (locations.count(key)) return false;
    const std::uint32_t sector = Allocate();
    SetFAT(sector, mark);
    if (key < old.size()) SetFAT(old[key], kFree);
    locations[key] = sector;
    return true;
  };
  for (bool moved = true; moved;) {
    moved = false;
    if (!allocated_.empty())
      for (; fat_count_ <= *allocated_.rbegin() / per_; ++fat_count_)
        dirty_fat_.insert(fat_count_);
    for (const std::uint32_t index : std::set<std::uint32_t>(dirty_fat_))
      moved = place(fat_locations_, index, kFATSectorMark, old_fat_) || moved;
    const std::uint32_t difats = difat_needed(fat_count_);
    std::int64_t top = -1;
    for (const auto& [index, sector] : fat_locations_)
      if (index >= kHeaderDIFATCount)
        top = std::max<std::int64_t>(top, (index - kHeaderDIFATCount) / per_difat);
    if (difats > old_difats && old_difats) top = std::max<std::int64_t>(top, old_difats - 1);
    for (std::uint32_t j = 0; j <= top; ++j)
      moved = place(difat_locations_, j, kDIFATSectorMark, old_difat_) || moved;
  }
  // The FAT sectors, as they become.
  for (const auto& [index, sector] : fat_locations_) {
    std::vector<std::byte> bytes(ss_, kFreeFill);
    if (index < old_fats) bytes = file_.Sector(old_fat_[index]);
    for (auto it = fat_.lower_bound(index * per_);
         it != fat_.end() && it->first < (index + 1) * per_; ++it)
      Put32(bytes, 4 * (it->first % per_), it->second);
    change.Sectors.push_back({(std::uint64_t{sector} + 1) * ss_, std::move(bytes)});
  }
  const std::uint32_t difats = difat_needed(fat_count_);
  for (const auto& [j, sector] : difat_locations_) {
    std::vector<std::byte> bytes(ss_, kFreeFill);
    if (j < old_difats) bytes = file_.Sector(old_difat_[j]);
    for (std::uint32_t k = 0; k < per_difat; ++k) {
      const std::uint32_t index = kHeaderDIFATCount + j * per_difat + k;
      if (index < fat_count_) Put32(bytes, 4 * k, FATLocation(index));
    }
    const std::uint32_t next = j + 1 >= difats                 ? kEnd
                               : difat_locations_.count(j + 1) ? difat_locations_[j + 1]
                                                               : old_difat_[j + 1];
    Put32(bytes, 4 * per_difat, next);
    change.Sectors.push_back({(std::uint64_t{sector} + 1) * ss_, std::move(bytes)});
  }
  auto& h = change.Header;
  Put32(h, kFATSectorsAt, fat_count_);
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(fat_count_, kHeaderDIFATCount); ++i)
    Put32(h, kHeaderDIFATAt + 4 * i, FATLocation(i));
  Put32(h, kDIFATStartAt,
        difats == 0                 ? kEnd
        : difat_locations_.count(0) ? difat_locations_[0]
                                    : old_difat_[0]);
  Put32(h, kDIFATSectorsAt, difats);
}

TCompoundFileChange TCompoundFileEdit::Plan() {
  TCompoundFileChange change;
  change.Header = file_.HeaderBytes();
  // Streams of their own sectors: chains with every sector added.
  for (const auto& [id, bytes] : streams_) {
    TChainEdit chain;
    for (std::size_t at = 0; at < bytes.size(); at += ss_) {
      auto& sector = Content(chain, static_cast<std::uint32_t>(at / ss_));
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  std::min<std::size_t>(ss_, bytes.size() - at), sector.begin());
    }
    Put32(Raw(id), kStartAt, CommitChain(chain, change));
  }
  // The mini stream, its size and its first sector in the root entry.
  if (mini_size_ > std::uint64_t{mini_stream_.Length} * ss_)
    Content(mini_stream_, static_cast<std::uint32_t>((mini_size_ - 1) / ss_));
  const std::uint32_t mini_start = CommitChain(mini_stream_, change);
  Put32(Raw(0), kStartAt, mini_start);
  PutSize(Raw(0), mini_size_);
  const std::uint32_t mini_fat_start = CommitChain(mini_fat_, change);
  Put32(change.Header, kMiniFATStartAt, mini_fat_start);
  Put32(change.Header, kMiniFATSectorsAt, mini_fat_.Length);
  // The directory last of the chains: the others change entries in it.
  const std::uint32_t directory_start = CommitChain(directory_, change);
  Put32(change.Header, kDirectoryStartAt, directory_start);
  if (file_.MajorVersion() != 3) Put32(change.Header, kDirectorySectorsAt, directory_.Length);
  PlanTables(change);
  std::uint64_t end = file_.FileSize();
  for (const TSectorWrite& w : change.Sectors)
    end = std::max<std::uint64_t>(end, w.Offset + w.Bytes.size());
  change.Size = end;
  return change;
}

}  // namespace aafpack::formats

namespace aafpack::formats {
namespace {

[[noreturn]] void Unproven(const std::string& what) {
  Refused("the planned change would " + what);
}

}  // namespace

// Every sector written is one the old file does not use.
void TCompoundFileEdit::ProveSectors(const TCompoundFileChange& change) {
  for (const TSectorWrite& w : change.Sectors) {
    const std::uint64_t sector = w.Offset / ss_ - 1;
    if (w.Offset % ss_ || w.Bytes.size() != ss_ || sector == 0 ||
        (sector < file_.SectorCount() && (OldFAT(static_cast<std::uint32_t>(sector)) != kFree ||
                                          file_.SectorOwner(static_cast<std::uint32_t>(sector)) ||
                                          structural_.count(static_cast<std::uint32_t>(sector)))))
      Unproven("write over sector " + std::to_string(sector) + ", which the file uses");
  }
}

// Each entry of the old directory, and each stream of the storages' trees
// kept in the mini stream, as it was, but for those the edit replaced or added.
void TCompoundFileEdit::ProveEntries(TCompoundFile& after) {
  const std::uint32_t entries =
      static_cast<std::uint32_t>(directory_.Old.size()) * (ss_ / kEntrySize);
  for (std::uint32_t id = 0; id < entries; ++id) {
    if (added_.count(id)) continue;
    const TDirectoryEntry& a = file_.Entry(id);
    const TDirectoryEntry& b = after.Entry(id);
    const bool moved = id == 0 || replaced_.count(id);  // the mini stream is the root's
    if (a.Name != b.Name || a.Type != b.Type || a.ClassID != b.ClassID ||
        (!moved && (a.Start != b.Start || a.Size != b.Size)))
      Unproven("change directory entry " + std::to_string(id));
  }
  std::vector<std::uint32_t> storages = {0};
  while (!storages.empty()) {
    const std::uint32_t storage = storages.back();
    storages.pop_back();
    for (const std::uint32_t id : file_.Children(storage)) {
      const TDirectoryEntry entry = file_.Entry(id);
      if (entry.Type == TDirectoryEntry::TType::Storage) storages.push_back(id);
      if (entry.Type != TDirectoryEntry::TType::Stream || replaced_.count(id) || !entry.Size ||
          entry.Size >= file_.MiniCutoff())
        continue;
      if (file_.Stream(id, entry.Size) != after.Stream(id, entry.Size))
        Unproven("change the stream of directory entry " + std::to_string(id));
    }
  }
}

// A FAT entry that changes is of a sector that was free, or of a chain the
// change replaces or moves: the directory's, the mini FAT's, the mini
// stream's, a replaced stream's, a FAT or DIFAT sector.
void TCompoundFileEdit::ProveFAT(TCompoundFile& after) {
  const std::set<std::uint32_t> moved = {TCompoundFile::kDirectoryChain,
                                         TCompoundFile::kMiniFATChain,
                                         TCompoundFile::kMiniStreamChain};
  const std::vector<std::uint32_t> fat = after.FATSectors();
  for (std::uint32_t index = 0; index < fat.size(); ++index) {
    const std::uint32_t now = fat[index];
    if (index < old_fat_.size() && now == old_fat_[index]) continue;
    const auto& bytes = after.Sector(now);
    for (std::uint32_t k = 0; k < per_; ++k) {
      const std::uint32_t sector = index * per_ + k;
      const std::uint32_t was = OldFAT(sector), is = U32(bytes, 4 * k);
      if (was == is || was == kFree || was == kFATSectorMark || was == kDIFATSectorMark ||
          structural_.count(sector))
        continue;
      const auto owner = file_.SectorOwner(sector);
      if (!owner || !(moved.count(*owner) || replaced_.count(*owner)))
        Unproven("relink sector " + std::to_string(sector) + ", which the file uses");
    }
  }
}

void TCompoundFileEdit::Prove(const TCompoundFileChange& change, TByteReader& file,
                              const std::function<void(TCompoundFile& after)>& after) {
  ProveSectors(change);
  std::vector<TBytePatch> patches;
  for (const TSectorWrite& w : change.Sectors)
    patches.push_back({w.Offset, w.Bytes});
  patches.push_back({0, change.Header});
  TByteReader bytes(file, std::move(patches), change.Size);
  try {
    auto changed = TCompoundFile::Open(bytes);
    if (!changed) Unproven("lose the file's signature");
    ProveEntries(*changed);
    ProveFAT(*changed);
    after(*changed);
  } catch (const ECompoundFileRefusal&) {
    throw;
  } catch (const ECompoundFileError& e) {
    Unproven(std::string("not read: ") + e.what());
  }
}

}  // namespace aafpack::formats
