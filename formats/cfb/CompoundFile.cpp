/*
 * Reads a compound file lazily: Open takes the header alone, and what follows pulls in sectors as
 * lookups need them. A stream or directory entry is reached by walking a chain with ChainAt, which
 * asks Next for each link; Next finds the FAT sector through FATSector and reads it through the
 * sector cache. Short streams take a second route, through the mini FAT and the mini stream, which
 * are themselves ordinary chains. Claim records who owns each sector walked, across calls, so two
 * chains that meet are found whichever is read first. Damage ends the call with
 * ECompoundFileError.
 */
#include "formats/cfb/CompoundFile.h"

#include <algorithm>
#include <set>

#include "formats/Bytes.h"
#include "formats/cfb/CFBFormat.h"

namespace aafpack::formats {
namespace {

using namespace cfb;

std::string Number(std::uint64_t n) {
  return std::to_string(n);
}

// Does not return, so callers may dereference an optional right after testing it and calling this.
[[noreturn]] void Damaged(const std::string& what) {
  throw ECompoundFileError(what);
}

// A UTF-16 unit as the format upper-cases names: the letters of ASCII and
// Latin-1, which are all that the names of AAF files hold.
char16_t Upper(char16_t c) {
  // 0xF7 is the division sign, which has no upper case. 0xFF is handled apart because its capital,
  // 0x178, lies outside Latin-1 and is not 32 below it.
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 32);
  return c == 0xFF ? char16_t(0x178) : c;
}

// Keeps messages plain ASCII: each unit outside 0x20 to 0x7E becomes one question mark, so a
// surrogate pair gives two.
std::string Printable(std::u16string_view name) {
  std::string text;
  for (char16_t c : name)
    text += c >= 0x20 && c < 0x7F ? char(c) : '?';
  return text;
}

}  // namespace

// Length decides before any letter does, so "Z" sorts before "AA". This is not dictionary order.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]) ? -1 : 1;
  return 0;
}

// Gives nothing only while the signature is in doubt; once the eight bytes match, every fault
// raises instead. The counts and start sectors are stored here unchecked and are tested when a
// chain or the DIFAT is followed.
std::optional<TCompoundFile> TCompoundFile::Open(TByteReader& file) {
  const std::uint64_t size = file.Size();
  if (size < kSignature.size()) return std::nullopt;
  const auto signature = file.Read(0, kSignature.size());
  if (!signature) Damaged("its first bytes do not read");
  for (std::size_t i = 0; i < kSignature.size(); ++i)
    if (std::to_integer<unsigned char>((*signature)[i]) != kSignature[i]) return std::nullopt;
  if (size < kHeaderSize)
    Damaged("the file is cut short: its header needs 512 bytes, the file has " + Number(size));
  const auto head = file.Read(0, kHeaderSize);
  if (!head) Damaged("its header does not read");
  TCompoundFile cfb(file);
  const unsigned shift = U16(*head, kSectorShiftAt);
  if (shift != 9 && shift != 12)
    Damaged("the header's sector shift is " + Number(shift) + ", neither 9 nor 12");
  cfb.sector_size_ = std::uint32_t{1} << shift;
  cfb.major_ = U16(*head, kMajorVersionAt);
  std::copy_n(head->begin() + kClassIDAt, 16, cfb.header_class_.begin());
  cfb.header_ = *head;
  // Rounds up and leaves out the header's sector, so a partial last sector counts: 1100 bytes with
  // 512-byte sectors give 1099 / 512 = 2 sectors, the second holding 76 bytes.
  cfb.sector_count_ = size <= cfb.sector_size_ ? 0 : (size - 1) / cfb.sector_size_;
  cfb.fat_sectors_ = U32(*head, kFATSectorsAt);
  cfb.mini_cutoff_ = U32(*head, kMiniCutoffAt);
  // Entries past the header's count of FAT sectors are stale: some writers
  // leave them there.
  for (std::size_t i = 0; i < std::min<std::size_t>(cfb.fat_sectors_, kHeaderDIFATCount); ++i)
    cfb.difat_.push_back(U32(*head, kHeaderDIFATAt + 4 * i));
  cfb.next_difat_ = U32(*head, kDIFATStartAt);
  cfb.difat_count_ = U32(*head, kDIFATSectorsAt);
  // ChainAt reads the front of a chain's list, so each chain must be seeded with its start before
  // it is walked. The mini stream's start is in the root entry, so that chain stays empty until
  // ReadStream first needs it.
  cfb.directory_.Sectors.push_back(U32(*head, kDirectoryStartAt));
  cfb.directory_.Owner = kDirectoryChain;
  cfb.mini_fat_.Sectors.push_back(U32(*head, kMiniFATStartAt));
  cfb.mini_fat_.Owner = kMiniFATChain;
  cfb.mini_stream_.Owner = kMiniStreamChain;
  return cfb;
}

// The marks are tested apart from the count because sector_count_ is 64-bit and could exceed them
// in a very large file. Passing means that the sector starts inside the file, not that all of it
// lies there.
void TCompoundFile::CheckSector(std::uint32_t sector, const char* what) const {
  if (sector > kMaxSector || sector >= sector_count_)
    Damaged(std::string("the file is cut short: ") + what + " sector " + Number(sector) +
            " lies past its end (" + Number(file_->Size()) + " bytes)");
}

std::vector<std::byte> TCompoundFile::ReadSector(std::uint32_t sector, const char* what) {
  CheckSector(sector, what);
  const std::uint64_t at = (std::uint64_t{sector} + 1) * sector_size_;
  // The last sector may end with the file.
  std::vector<std::byte> bytes(sector_size_);
  // CheckSector has made sure that `at` is below the file's size, so the subtraction cannot wrap.
  // What the file lacks of the last sector stays zero.
  const std::uint64_t n = std::min<std::uint64_t>(sector_size_, file_->Size() - at);
  if (!file_->ReadInto(at, std::span(bytes).first(static_cast<std::size_t>(n))))
    Damaged(std::string(what) + " sector " + Number(sector) + " does not read");
  return bytes;
}

// The reference stays good while further sectors are loaded, since a std::map does not move its
// elements on insertion and nothing here erases them.
const std::vector<std::byte>& TCompoundFile::CachedSector(std::uint32_t sector, const char* what) {
  auto found = sectors_.find(sector);
  if (found == sectors_.end()) found = sectors_.emplace(sector, ReadSector(sector, what)).first;
  return found->second;
}

// The number of the FAT sector that holds the FAT's entries from
// `index` × (sector size / 4) on: from the header, or from a DIFAT sector.
// Of the DIFAT sectors before it only their last entry is read, the next
// one's number, so that a FAT sector near the end of a large file costs a
// few bytes a DIFAT sector rather than the DIFAT.
std::uint32_t TCompoundFile::FATSector(std::uint32_t index) {
  if (index < difat_.size()) return difat_[index];
  if (const auto found = fat_sectors_found_.find(index); found != fat_sectors_found_.end())
    return found->second;
  const std::uint32_t per = sector_size_ / 4 - 1;  // and the next DIFAT sector's number
  // Callers keep `index` below fat_sectors_, so getting here means the header's 109 numbers are
  // used up and the subtraction cannot wrap. With 512-byte sectors `per` is 127: index 300 is 191
  // past the header, in DIFAT sector 1 at slot 64.
  const std::uint32_t j = (index - kHeaderDIFATCount) / per;
  // Goes on from where an earlier call stopped. The header's count of DIFAT sectors bounds the
  // walk, so a DIFAT chain that loops still comes to an end.
  while (difat_sectors_.size() <= j) {
    if (difat_sectors_.size() >= difat_count_ || next_difat_ > kMaxSector)
      Damaged("the DIFAT ends after " +
              Number(kHeaderDIFATCount + std::uint64_t{per} * difat_sectors_.size()) +
              " of the header's " + Number(fat_sectors_) + " FAT sectors");
    difat_sectors_.push_back(next_difat_);
    next_difat_ = Word(next_difat_, 4 * per, "the DIFAT's");
  }
  const std::uint32_t sector =
      Word(difat_sectors_[j], 4 * ((index - kHeaderDIFATCount) % per), "the DIFAT's");
  fat_sectors_found_.emplace(index, sector);
  return sector;
}

const std::vector<std::uint32_t>& TCompoundFile::FATSectors() {
  if (fat_.size() == fat_sectors_) return fat_;
  // The DIFAT's chain, followed to the last FAT sector it holds, then each
  // of its sectors read whole.
  if (fat_sectors_ > kHeaderDIFATCount) FATSector(fat_sectors_ - 1);
  // Built in a local list, so that a raise on the way leaves fat_ empty and not half filled.
  std::vector<std::uint32_t> fat = difat_;
  const std::uint32_t per = sector_size_ / 4 - 1;
  for (const std::uint32_t sector : difat_sectors_) {
    const auto& bytes = CachedSector(sector, "the DIFAT's");
    for (std::uint32_t k = 0; k < per && fat.size() < fat_sectors_; ++k)
      fat.push_back(U32(bytes, 4 * k));
  }
  if (fat.size() < fat_sectors_) Damaged("the DIFAT is shorter than the FAT");
  fat_ = std::move(fat);
  return fat_;
}

// FATSectors is called for its side effect of following the DIFAT's chain. The list is empty where
// the header's own 109 numbers are enough.
const std::vector<std::uint32_t>& TCompoundFile::DIFATSectors() {
  FATSectors();
  return difat_sectors_;
}

// Unlike Next, does not raise for a sector past the FAT. With 512-byte sectors a FAT sector holds
// 128 entries, so sector 300 has its entry in FAT sector 2, at byte 4 × 44 = 176.
std::uint32_t TCompoundFile::FATEntry(std::uint32_t sector) {
  const std::uint32_t per = sector_size_ / 4;
  if (sector / per >= fat_sectors_) return kFree;
  return U32(CachedSector(FATSector(sector / per), "the FAT's"), 4 * (sector % per));
}

// Walks a fresh TChain, so loops are looked for anew, while the claims go into the shared owner
// map and stay after the call.
std::vector<std::uint32_t> TCompoundFile::Chain(std::uint32_t start, std::uint32_t owner,
                                                const char* what) {
  TChain chain;
  chain.Sectors.push_back(start);
  chain.Owner = owner;
  std::vector<std::uint32_t> sectors;
  for (std::uint64_t i = 0;; ++i) {
    const auto sector = ChainAt(chain, i, what);
    if (!sector) return sectors;
    sectors.push_back(*sector);
  }
}

// Nothing means only that no chain followed so far holds the sector; it may still be in use.
std::optional<std::uint32_t> TCompoundFile::SectorOwner(std::uint32_t sector) const {
  const auto found = sector_owners_.find(sector);
  if (found == sector_owners_.end()) return std::nullopt;
  return found->second;
}

std::uint32_t TCompoundFile::Word(std::uint32_t sector, std::uint32_t at, const char* what) {
  CheckSector(sector, what);
  const auto bytes = file_->Read((std::uint64_t{sector} + 1) * sector_size_ + at, 4);
  if (!bytes) Damaged(std::string(what) + " sector " + Number(sector) + " does not read");
  return U32(*bytes, 0);
}

std::uint32_t TCompoundFile::Next(std::uint32_t sector, const char* what) {
  const std::uint32_t per = sector_size_ / 4;
  const std::uint32_t index = sector / per;
  if (index >= fat_sectors_)
    Damaged(std::string(what) + " chain runs past the FAT at sector " + Number(sector) +
            " (the FAT has " + Number(std::uint64_t{fat_sectors_} * per) + " entries)");
  return U32(CachedSector(FATSector(index), "the FAT's"), 4 * (sector % per));
}

// Extends the chain link by link until it holds `position`, and keeps what it found, so later
// calls with nearby positions cost no new walk. Gives nothing when the chain ends first; whether
// that is damage is for the caller to decide.
std::optional<std::uint32_t> TCompoundFile::ChainAt(TChain& chain, std::uint64_t position,
                                                    const char* what) {
  std::vector<std::uint32_t>& s = chain.Sectors;
  if (s.front() == kEndOfChain) return std::nullopt;
  if (s.front() > kMaxSector)
    Damaged(std::string(what) + " chain starts at sector " + Number(s.front()) + ", which is none");
  // The start sector is claimed before any link is followed, so a chain of a single sector is
  // recorded too.
  if (s.size() == 1 && chain.Seen.empty()) Claim(sector_owners_, s.front(), chain.Owner, "sector");
  while (s.size() <= position) {
    if (chain.Ended) return std::nullopt;
    const std::uint32_t last = s.back();
    const std::uint32_t next = Next(last, what);
    if (next == kEndOfChain) {
      chain.Ended = true;
      return std::nullopt;
    }
    if (next == kFree)
      Damaged(std::string(what) + " chain reaches a free sector after sector " + Number(last));
    if (next > kMaxSector)
      Damaged(std::string(what) + " chain reaches a sector of the FAT or DIFAT after sector " +
              Number(last));
    // Checked before the sector is added, so each sector added after the first has a FAT entry of
    // its own.
    if (next / (sector_size_ / 4) >= fat_sectors_)
      Damaged(std::string(what) + " chain runs past the FAT at sector " + Number(next) +
              " (the FAT has " + Number(std::uint64_t{fat_sectors_} * (sector_size_ / 4)) +
              " entries)");
    if (chain.Seen.empty()) chain.Seen.insert(s.front());
    // Claim cannot find a loop, since it accepts a sector again for the same owner; the chain's
    // own set does.
    if (!chain.Seen.insert(next).second)
      Damaged(std::string(what) + " chain loops (at sector " + Number(next) + ")");
    Claim(sector_owners_, next, chain.Owner, "sector");
    s.push_back(next);
  }
  return s[static_cast<std::size_t>(position)];
}

// A second claim by the same owner passes, because a stream read twice walks its chain again.
void TCompoundFile::Claim(std::map<std::uint32_t, std::uint32_t>& owners, std::uint32_t sector,
                          std::uint32_t owner, const char* what) {
  const auto [found, added] = owners.emplace(sector, owner);
  if (!added && found->second != owner)
    Damaged(std::string("two chains share ") + what + " " + Number(sector));
}

// At most 32 units are taken whatever the length field says, which keeps the loop inside the
// name's 64 bytes.
TDirectoryEntry DecodeEntry(std::span<const std::byte> e, std::uint16_t major) {
  TDirectoryEntry entry;
  const std::size_t length = U16(e, kNameLengthAt);
  for (std::size_t i = 0; i < std::min(length / 2, kNameUnits); ++i) {
    const char16_t c = U16(e, 2 * i);
    if (c == 0) break;
    entry.Name += c;
  }
  entry.Type = static_cast<TDirectoryEntry::TType>(std::to_integer<std::uint8_t>(e[kTypeAt]));
  // A three-unit name must have length 2 × (3 + 1) = 8; a field of 7 yields the same three units
  // but is flagged. Unused entries are exempt.
  entry.NameDamaged =
      entry.Type != TDirectoryEntry::TType::Unused && length != 2 * (entry.Name.size() + 1);
  entry.Left = U32(e, kLeftAt);
  entry.Right = U32(e, kRightAt);
  entry.Child = U32(e, kChildAt);
  std::copy_n(e.begin() + kEntryClassAt, 16, entry.ClassID.begin());
  entry.Start = U32(e, kStartAt);
  entry.Size = major == 3 ? U32(e, kSizeAt) : Get(e, kSizeAt, 8);
  return entry;
}

// Clears the whole name field first, so nothing of a longer old name is left. More than 32 units
// would run on into the length field.
void EncodeName(std::span<std::byte> e, std::u16string_view name) {
  std::fill_n(e.begin(), 2 * kNameUnits, std::byte{0});
  for (std::size_t i = 0; i < name.size(); ++i)
    Put(e, 2 * i, name[i], 2);
  Put(e, kNameLengthAt, 2 * (name.size() + 1), 2);
}

// With 512-byte sectors four entries fit in each, so entry 6 is in the directory chain's sector 1
// at byte 256. Decoded entries are kept, and references to them stay good as others are added.
const TDirectoryEntry& TCompoundFile::Entry(std::uint32_t id) {
  if (const auto found = entries_.find(id); found != entries_.end()) return found->second;
  const std::uint32_t per = sector_size_ / kEntrySize;
  const auto sector = ChainAt(directory_, id / per, "the directory's");
  if (!sector) Damaged("directory entry " + Number(id) + " lies past the directory");
  const auto& bytes = CachedSector(*sector, "the directory's");
  const std::span<const std::byte> e =
      std::span(bytes).subspan((id % per) * kEntrySize, kEntrySize);
  return entries_.emplace(id, DecodeEntry(e, major_)).first->second;
}

std::vector<std::uint32_t> TCompoundFile::Children(std::uint32_t storage) {
  const TDirectoryEntry parent = Entry(storage);
  // In order, left before right; each entry may stand in one storage's tree
  // only, and once.
  std::vector<std::uint32_t> children, stack;
  std::set<std::uint32_t> seen;
  // Pushes an entry and everything down its left side. Popping one and descending from its right
  // gives the tree in order without recursion: a root 2 with left 1 and right 3 comes out as 1, 2,
  // 3.
  const auto descend = [&](std::uint32_t id) {
    for (; id != kNoStream; id = Entry(id).Left) {
      if (id == storage || !seen.insert(id).second)
        Damaged("the children of \"" + Printable(parent.Name) + "\" loop at directory entry " +
                Number(id));
      // The owner map outlives the call, so listing one storage twice is accepted, while an entry
      // reached from two storages is not. InTree answers from this map.
      if (const auto [owner, added] = owners_.emplace(id, storage);
          !added && owner->second != storage)
        Damaged("directory entry " + Number(id) + " stands among the children of both \"" +
                Printable(Entry(owner->second).Name) + "\" and \"" + Printable(parent.Name) + "\"");
      stack.push_back(id);
    }
  };
  descend(parent.Child);
  while (!stack.empty()) {
    const std::uint32_t id = stack.back();
    stack.pop_back();
    children.push_back(id);
    descend(Entry(id).Right);
  }
  return children;
}

std::optional<std::uint32_t> TCompoundFile::Child(std::uint32_t storage, std::u16string_view name) {
  // Every child is looked at, so that a tree out of order still gives its names.
  for (std::uint32_t id : Children(storage)) {
    const TDirectoryEntry& e = Entry(id);
    if ((e.Type == TDirectoryEntry::TType::Storage || e.Type == TDirectoryEntry::TType::Stream) &&
        CompareNames(e.Name, name) == 0)
      return id;
  }
  return std::nullopt;
}

// The mini FAT is read through its own chain: with 512-byte sectors, mini sector 130 has its entry
// in that chain's sector 1, at byte 8.
std::uint32_t TCompoundFile::MiniNext(std::uint32_t sector) {
  const std::uint32_t per = sector_size_ / 4;
  const auto at = ChainAt(mini_fat_, sector / per, "the mini FAT's");
  if (!at) Damaged("the mini FAT ends before mini sector " + Number(sector));
  return U32(CachedSector(*at, "the mini FAT's"), 4 * (sector % per));
}

// The limit is tested before the reserve, so a damaged size field cannot ask for more memory than
// the caller allows.
std::vector<std::byte> TCompoundFile::Stream(std::uint32_t id, std::uint64_t limit) {
  const TDirectoryEntry& entry = Entry(id);
  if (entry.Size > limit)
    Damaged("the stream \"" + Printable(entry.Name) + "\" is " + Number(entry.Size) +
            " bytes, more than " + Number(limit));
  std::vector<std::byte> bytes;
  bytes.reserve(static_cast<std::size_t>(entry.Size));
  ReadStream(id, [&](std::span<const std::byte> part) {
    bytes.insert(bytes.end(), part.begin(), part.end());
  });
  return bytes;
}

// Damage may be met only after `part` has had earlier pieces, so a caller must be ready to drop
// them when this raises.
void TCompoundFile::ReadStream(std::uint32_t id,
                               const std::function<void(std::span<const std::byte>)>& part) {
  const TDirectoryEntry entry = Entry(id);
  const std::string name = "the stream \"" + Printable(entry.Name) + "\"";
  if (entry.Size == 0) return;
  if (entry.Size < mini_cutoff_) {
    const TDirectoryEntry& root = Entry(0);
    if (mini_stream_.Sectors.empty()) mini_stream_.Sectors.push_back(root.Start);
    const std::uint64_t mini_sectors = root.Size / kMiniSectorSize;
    std::uint32_t mini = entry.Start;
    for (std::uint64_t done = 0, n = 0; done < entry.Size; ++n) {
      // Each mini sector accepted lies within the mini stream, so going round more times than it
      // has mini sectors means one was repeated.
      if (mini > kMaxSector || n > mini_sectors)
        Damaged(name + "'s mini chain " +
                (mini > kMaxSector ? "is shorter than its size" : "loops"));
      const std::uint64_t at = std::uint64_t{mini} * kMiniSectorSize;
      if (at + kMiniSectorSize > root.Size)
        Damaged("the mini stream is " + Number(root.Size) + " bytes, shorter than " + name +
                ", whose mini sector " + Number(mini) + " lies past it");
      // Mini sector 10 starts at byte 640 of the mini stream: with 512-byte sectors, sector 1 of
      // its chain, at offset 128.
      const auto sector = ChainAt(mini_stream_, at / sector_size_, "the mini stream's");
      if (!sector)
        Damaged("the mini stream's chain is shorter than its " + Number(root.Size) + " bytes");
      Claim(mini_owners_, mini, id, "mini sector");
      const auto& data = CachedSector(*sector, "the mini stream's");
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(kMiniSectorSize, entry.Size - done));
      part(std::span(data).subspan(static_cast<std::size_t>(at % sector_size_), take));
      done += take;
      // The link is followed only while bytes are still due, so the mark that ends the chain is
      // not looked at.
      if (done < entry.Size) mini = MiniNext(mini);
    }
    return;
  }
  TChain chain;
  chain.Sectors.push_back(entry.Start);
  chain.Owner = id;
  // Rounds up: 5000 bytes in 512-byte sectors need 5511 / 512 = 10. Links past that number are not
  // followed.
  const std::uint64_t sectors = (entry.Size + sector_size_ - 1) / sector_size_;
  // Sectors that follow one another in the file are read together, up to a
  // MiB at a time.
  const std::uint64_t most = std::max<std::uint64_t>(1, (std::uint64_t{1} << 20) / sector_size_);
  std::vector<std::byte> run;
  for (std::uint64_t i = 0; i < sectors;) {
    const auto sector = [&](std::uint64_t at) {
      const auto s = ChainAt(chain, at, name.c_str());
      if (!s)
        Damaged(name + "'s chain holds " + Number(at) + " sectors, fewer than its " +
                Number(entry.Size) + " bytes need");
      CheckSector(*s, name.c_str());
      return *s;
    };
    const std::uint32_t first = sector(i);
    std::uint64_t n = 1;
    // The sector that breaks the run is looked up again as the start of the next one, which
    // ChainAt answers from the links it already holds.
    while (n < most && i + n < sectors && sector(i + n) == first + n)
      ++n;
    const std::uint64_t done = i * sector_size_;
    // The last run stops at the stream's size, so the unused tail of its final sector is not
    // handed on.
    const std::uint64_t bytes = std::min<std::uint64_t>(n * sector_size_, entry.Size - done);
    run.resize(static_cast<std::size_t>(bytes));
    if (!file_->ReadInto((std::uint64_t{first} + 1) * sector_size_, run))
      Damaged(name + " sector " + Number(first) + " does not read");
    part(run);
    i += n;
  }
}

}  // namespace aafpack::formats
