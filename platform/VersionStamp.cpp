/*
 * Puts a new version block into a PE executable's resources or an ELF file's version note, and
 * describes the stamped file as a list of pieces, each holding either new bytes or a range of the
 * original. For PE, the headers and resource tree are read into memory, the version data is
 * swapped, the tree is written again for the address it will have, and the changed headers become
 * the first piece. Write streams the pieces and Assemble joins them in memory; both fill in the
 * checksum last, because it depends on all the other bytes. A file that cannot be stamped yields a
 * result with a reason and no pieces.
 */
#include "platform/VersionStamp.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/ExecutableFormats.h"

namespace aafpack::platform {
namespace {

using Bytes = std::vector<std::byte>;

// Stores the low `size` bytes of `v`, least significant first unless `big` is set; higher bits are
// dropped. The buffer must already reach that far, since nothing is grown or checked here. With v
// = 0x1234 and size = 2 the bytes are 34 12, or 12 34 when big.
void Put(Bytes& b, std::size_t at, std::uint64_t v, int size, bool big = false) {
  for (int i = 0; i < size; ++i)
    b[at + std::size_t(i)] = std::byte((v >> (8 * (big ? size - 1 - i : i))) & 0xFF);
}
// Division instead of a bit mask lets `a` be other than a power of two, and 0 or 1 leaves `v`
// alone. AlignUp(13, 8) is 20 / 8 * 8 = 16.
std::uint64_t AlignUp(std::uint64_t v, std::uint64_t a) {
  return a > 1 ? (v + a - 1) / a * a : v;
}

// Starts from a fresh result, so notes gathered before the refusal are dropped with the old one.
TStampResult Refuse(std::string reason) {
  TStampResult result;
  result.Refused = std::move(reason);
  return result;
}

// --- PE: the headers ---------------------------------------------------------------

struct TSectionHeader {
  std::size_t At;  // where the header stands in the file
  std::uint32_t VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData;
  // The first RVA past the section, counting the larger of its two sizes as ImageBytes does. A
  // section at 0x1000 with a virtual size of 0x10 and 0x200 raw bytes ends at 0x1200.
  std::uint32_t End() const { return VirtualAddress + std::max(VirtualSize, SizeOfRawData); }
};

// The offsets here are file offsets that ReadHeaders has checked against the file's size, so later
// code can read header fields through them without checking again.
struct TPEHeaders {
  std::size_t Optional = 0;     // where the optional header starts
  std::size_t Directories = 0;  // where the data directories start
  std::uint32_t DirectoryCount = 0;
  std::size_t SectionTable = 0;
  std::vector<TSectionHeader> Sections;

  // Does not compare `index` with DirectoryCount; a caller must do so first, or the result may
  // point past the optional header.
  std::size_t Directory(std::size_t index) const {
    return Directories + index * pe::kDataDirectorySize;
  }
};

// Fails as soon as a header or table would leave the file. Each bound is tested by subtracting
// from a size already known to be large enough, so the unsigned arithmetic cannot wrap.
std::optional<TPEHeaders> ReadHeaders(std::span<const std::byte> file) {
  if (file.size() < pe::kDosHeaderSize || U16(file, 0) != pe::kDosMagic) return std::nullopt;
  const std::size_t at = U32(file, pe::kLfanew);
  if (at > file.size() || file.size() - at < pe::kHeadersSize || U32(file, at) != 0x00004550u)
    return std::nullopt;
  TPEHeaders h;
  h.Optional = at + pe::kHeadersSize;
  const std::size_t optional_size = U16(file, at + pe::kSizeOfOptionalHeader);
  const std::size_t sections = U16(file, at + pe::kNumberOfSections);
  // Two bytes are the least that the magic number below needs.
  if (file.size() - h.Optional < optional_size || optional_size < 2) return std::nullopt;
  const std::uint16_t magic = U16(file, h.Optional);
  // The directory count stands at a different offset in 32-bit and 64-bit images, because some
  // fields before it are wider. Zero marks any other magic.
  const std::size_t count_at = magic == pe::kOptionalMagic32   ? pe::kNumberOfRvaAndSizes32
                               : magic == pe::kOptionalMagic64 ? pe::kNumberOfRvaAndSizes64
                                                               : 0;
  if (!count_at || optional_size < count_at + 4) return std::nullopt;
  h.DirectoryCount = U32(file, h.Optional + count_at);
  h.Directories = h.Optional + count_at + 4;
  // A count larger than the optional header can hold is cut down instead of refused. With 128
  // bytes left and 8 per entry, a claimed 1000 becomes 16, so an index below DirectoryCount always
  // lies inside the header.
  if ((optional_size - count_at - 4) / pe::kDataDirectorySize < h.DirectoryCount)
    h.DirectoryCount =
        static_cast<std::uint32_t>((optional_size - count_at - 4) / pe::kDataDirectorySize);
  h.SectionTable = h.Optional + optional_size;
  if ((file.size() - h.SectionTable) / pe::kSectionHeaderSize < sections) return std::nullopt;
  for (std::size_t i = 0; i < sections; ++i) {
    const std::size_t s = h.SectionTable + i * pe::kSectionHeaderSize;
    h.Sections.push_back({s, U32(file, s + pe::kVirtualSize), U32(file, s + pe::kVirtualAddress),
                          U32(file, s + pe::kSizeOfRawData), U32(file, s + pe::kPointerToRawData)});
  }
  return h;
}

// `size` bytes of the loaded image at `rva`: what the file holds, zeros after.
std::optional<Bytes> ImageBytes(std::span<const std::byte> file, const TPEHeaders& h,
                                std::uint32_t rva, std::uint32_t size) {
  // Data larger than the file is damage, not zeros to copy.
  if (size > file.size()) return std::nullopt;
  // Searched from the end, so where sections overlap the last one that covers the address wins.
  // StampPE picks the tree's own section by the same rule.
  for (auto s = h.Sections.rbegin(); s != h.Sections.rend(); ++s) {
    if (rva < s->VirtualAddress ||
        rva - s->VirtualAddress >= std::max(s->VirtualSize, s->SizeOfRawData))
      continue;
    const std::uint32_t into = rva - s->VirtualAddress;
    // The range must end inside the same section; it is not continued into the next one.
    if (size > std::max(s->VirtualSize, s->SizeOfRawData) - into) return std::nullopt;
    Bytes bytes(size);
    // Bytes past the raw data keep the zeros that the vector was filled with. With 0x200 raw
    // bytes, a start of 0x1F0 and a size of 0x20, 16 bytes are copied and 16 stay zero.
    if (into < s->SizeOfRawData) {
      const std::uint64_t from = std::uint64_t{s->PointerToRawData} + into;
      const std::uint64_t n = std::min<std::uint64_t>(size, s->SizeOfRawData - into);
      if (from > file.size() || n > file.size() - from) return std::nullopt;
      std::copy_n(file.begin() + std::ptrdiff_t(from), n, bytes.begin());
    }
    return bytes;
  }
  return std::nullopt;
}

// --- PE: the resource tree ---------------------------------------------------------

struct TResourceEntry;

// A directory of the resource tree, or (a leaf) one resource's data.
struct TResourceNode {
  // Tells which fields count: Header and Entries for a directory; Data, CodePage and Reserved for
  // a leaf.
  bool Leaf = false;
  // Kept as raw bytes so that rewriting an existing directory preserves them; a directory made
  // here has zeros.
  Bytes Header = Bytes(12);  // a directory's Characteristics, TimeDateStamp and version
  std::vector<TResourceEntry> Entries;
  Bytes Data;
  std::uint32_t CodePage = 0, Reserved = 0;
};

// Named decides whether Name or Id identifies the entry. The node is held by value, so an entry
// owns everything below it, and a change to an Entries vector can invalidate pointers into that
// subtree.
struct TResourceEntry {
  bool Named = false;
  std::u16string Name;
  std::uint32_t Id = 0;
  TResourceNode Node;
};

class TTreeReader {
 public:
  // Keeps a view of the file and a reference to the headers, so both must outlive the reader.
  // `rva` and `size` bound the tree, and directory offsets count from its start.
  TTreeReader(std::span<const std::byte> file, const TPEHeaders& h, std::uint32_t rva,
              std::uint32_t size)
      : file_(file), h_(h), rva_(rva), size_(size) {}

  // Reads a directory and, by recursion, all below it. One unreadable part fails the whole tree,
  // so an incomplete copy is not written back. An offset met twice, by a loop or by two entries
  // that share a directory, also fails, and the depth limit bounds the recursion.
  std::optional<TResourceNode> Directory(std::uint32_t offset, int depth) {
    if (depth > 8 || !seen_.insert(offset).second) return std::nullopt;
    auto header = At(offset, pe::kResourceDirectorySize);
    if (!header) return std::nullopt;
    TResourceNode node;
    std::copy_n(header->begin(), 12, node.Header.begin());
    // Two 16-bit counts add up to at most 131070, so the table size computed from them fits in 32
    // bits.
    const std::uint32_t count =
        U16(*header, pe::kNumberOfNamedEntries) + U16(*header, pe::kNumberOfIdEntries);
    auto table = At(offset + pe::kResourceDirectorySize, count * pe::kResourceEntrySize);
    if (!table) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t name = U32(*table, i * pe::kResourceEntrySize);
      const std::uint32_t to = U32(*table, i * pe::kResourceEntrySize + 4);
      TResourceEntry entry;
      if (name & pe::kNameIsString) {
        auto length = At(name & pe::kOffsetMask, 2);
        // A name is a 16-bit count of UTF-16 units and then the units, with no terminator. A count
        // of 3 asks for 6 bytes after the length field.
        auto text = length ? At((name & pe::kOffsetMask) + 2, 2u * U16(*length, 0)) : std::nullopt;
        if (!text) return std::nullopt;
        entry.Named = true;
        for (std::size_t c = 0; c + 1 < text->size(); c += 2)
          entry.Name.push_back(static_cast<char16_t>(U16(*text, c)));
      } else {
        entry.Id = name;
      }
      if (to & pe::kDataIsDirectory) {
        auto sub = Directory(to & pe::kOffsetMask, depth + 1);
        if (!sub) return std::nullopt;
        entry.Node = std::move(*sub);
      } else {
        auto data = At(to, pe::kResourceDataEntrySize);
        if (!data) return std::nullopt;
        entry.Node.Leaf = true;
        entry.Node.CodePage = U32(*data, 8);
        entry.Node.Reserved = U32(*data, 12);
        // A data entry locates its bytes by an RVA in the image, unlike the offsets within the
        // tree used elsewhere. ImageBytes is therefore called directly, and the data may lie
        // outside the tree's stated size.
        auto bytes = ImageBytes(file_, h_, U32(*data, 0), U32(*data, 4));
        if (!bytes) return std::nullopt;
        entry.Node.Data = std::move(*bytes);
      }
      node.Entries.push_back(std::move(entry));
    }
    return node;
  }

 private:
  // Reads within the tree's stated size; the subtraction comes after the offset check so that it
  // cannot wrap.
  std::optional<Bytes> At(std::uint32_t offset, std::uint32_t size) {
    if (offset > size_ || size > size_ - offset) return std::nullopt;
    return ImageBytes(file_, h_, rva_ + offset, size);
  }
  std::span<const std::byte> file_;
  const TPEHeaders& h_;
  std::uint32_t rva_, size_;
  // Offsets of the directories visited in the whole walk, not just on the current path.
  std::set<std::uint32_t> seen_;
};

// The format's order: named entries first, by name, then IDs ascending.
bool EntryBefore(const TResourceEntry& a, const TResourceEntry& b) {
  if (a.Named != b.Named) return a.Named;
  if (a.Named) {
    // Folds ASCII letters only, so "icon" and "ICON" compare as equal and a stable sort leaves
    // them in their earlier order.
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    return std::lexicographical_compare(
        a.Name.begin(), a.Name.end(), b.Name.begin(), b.Name.end(),
        [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
  }
  return a.Id < b.Id;
}

// Puts every directory of the tree in the format's order, as it is written,
// so that an entry found now is the one a reader finds first in the file.
void SortTree(TResourceNode& dir) {
  // Stable, so entries with equal keys keep their order from the file and the first of them stays
  // first.
  std::stable_sort(dir.Entries.begin(), dir.Entries.end(), EntryBefore);
  for (TResourceEntry& e : dir.Entries)
    if (!e.Node.Leaf) SortTree(e.Node);
}

// Finds the first numbered entry by the low 16 bits of its ID, or makes one, as a leaf or a
// directory as asked. An existing entry is returned whatever its kind, so callers check Leaf. The
// reference holds until this directory's entries change.
TResourceEntry& EntryWithId(TResourceNode& dir, std::uint32_t id, bool leaf) {
  for (TResourceEntry& e : dir.Entries)
    if (!e.Named && (e.Id & 0xFFFF) == id) return e;
  TResourceEntry made;
  made.Id = id;
  made.Node.Leaf = leaf;
  dir.Entries.push_back(std::move(made));
  // The sort may move the new entry away from the end, so it is looked up again instead of
  // returning the place where it was added.
  std::stable_sort(dir.Entries.begin(), dir.Entries.end(), EntryBefore);
  for (TResourceEntry& e : dir.Entries)
    if (!e.Named && (e.Id & 0xFFFF) == id) return e;
  return dir.Entries.back();
}

// The tree's bytes at `base` (the RVA of its start), as linkers lay it out:
// the directories, breadth first; the names; the data entries; the data,
// each aligned to 8.
Bytes WriteTree(TResourceNode& root, std::uint32_t base) {
  // The list grows while it is walked, hence the index instead of an iterator. Each directory is
  // sorted before pointers into its entries are taken, because sorting later would make them point
  // at other entries.
  std::vector<TResourceNode*> dirs{&root};
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    std::stable_sort(dirs[i]->Entries.begin(), dirs[i]->Entries.end(), EntryBefore);
    for (TResourceEntry& e : dirs[i]->Entries)
      if (!e.Node.Leaf) dirs.push_back(&e.Node);
  }
  // All positions are settled before any byte is written, because directory entries refer forward
  // to subdirectories, names and data entries.
  std::vector<std::size_t> dir_at;
  std::size_t at = 0;
  for (const TResourceNode* d : dirs) {
    dir_at.push_back(at);
    at += pe::kResourceDirectorySize + d->Entries.size() * pe::kResourceEntrySize;
  }
  std::vector<const TResourceEntry*> named, leaves;
  for (const TResourceNode* d : dirs)
    for (const TResourceEntry& e : d->Entries) {
      if (e.Named) named.push_back(&e);
      if (e.Node.Leaf) leaves.push_back(&e);
    }
  std::vector<std::size_t> name_at;
  // A name takes 2 bytes plus 2 per unit, so the names may end off a 4-byte boundary; the data
  // entries after them are aligned again.
  for (const TResourceEntry* e : named) {
    name_at.push_back(at);
    at += 2 + 2 * e->Name.size();
  }
  at = AlignUp(at, 4);
  std::vector<std::size_t> entry_at;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    entry_at.push_back(at);
    at += pe::kResourceDataEntrySize;
  }
  std::vector<std::size_t> data_at;
  for (const TResourceEntry* e : leaves) {
    at = AlignUp(at, 8);
    data_at.push_back(at);
    at += e->Node.Data.size();
  }
  // Zero-filled at its full size, so the alignment gaps need no writing of their own.
  Bytes out(at);
  // Keyed by the entry's address, which holds because the tree is not changed from here on.
  std::unordered_map<const TResourceEntry*, std::size_t> index;
  for (std::size_t i = 0; i < named.size(); ++i)
    index[named[i]] = i;
  std::unordered_map<const TResourceEntry*, std::size_t> leaf_index;
  for (std::size_t i = 0; i < leaves.size(); ++i)
    leaf_index[leaves[i]] = i;
  // The list was filled in the same order in which this loop meets subdirectories, so a counter is
  // enough to find each one. If the root has two subdirectories, they are numbers 1 and 2, and the
  // first child of number 1 is number 3.
  std::size_t next_dir = 1;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const TResourceNode& d = *dirs[i];
    std::size_t p = dir_at[i];
    std::copy(d.Header.begin(), d.Header.end(), out.begin() + std::ptrdiff_t(p));
    const auto named_count = std::count_if(d.Entries.begin(), d.Entries.end(),
                                           [](const TResourceEntry& e) { return e.Named; });
    Put(out, p + pe::kNumberOfNamedEntries, std::uint64_t(named_count), 2);
    Put(out, p + pe::kNumberOfIdEntries, d.Entries.size() - std::uint64_t(named_count), 2);
    p += pe::kResourceDirectorySize;
    for (const TResourceEntry& e : d.Entries) {
      // Names and directories are given as offsets from the tree's start, with the top bit as a
      // flag that tells them from IDs and data entries.
      const std::uint64_t name =
          e.Named ? pe::kNameIsString | name_at[index[&e]] : std::uint64_t{e.Id};
      const std::uint64_t to =
          e.Node.Leaf ? entry_at[leaf_index[&e]] : pe::kDataIsDirectory | dir_at[next_dir++];
      Put(out, p, name, 4), Put(out, p + 4, to, 4);
      p += pe::kResourceEntrySize;
    }
  }
  for (std::size_t i = 0; i < named.size(); ++i) {
    Put(out, name_at[i], named[i]->Name.size(), 2);
    for (std::size_t c = 0; c < named[i]->Name.size(); ++c)
      Put(out, name_at[i] + 2 + 2 * c, named[i]->Name[c], 2);
  }
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const TResourceNode& leaf = leaves[i]->Node;
    // The data's address is an RVA, so the tree fits only the base it was written for. With base
    // 0x5000 and data at 0x60, the entry holds 0x5060.
    Put(out, entry_at[i], base + data_at[i], 4);
    Put(out, entry_at[i] + 4, leaf.Data.size(), 4);
    Put(out, entry_at[i] + 8, leaf.CodePage, 4);
    Put(out, entry_at[i] + 12, leaf.Reserved, 4);
    std::copy(leaf.Data.begin(), leaf.Data.end(), out.begin() + std::ptrdiff_t(data_at[i]));
  }
  return out;
}

// The PE checksum's sum, fed the file in blocks: 16-bit little-endian words
// added with their carries folded back, as the system's image help library
// sums them.
class TChecksumSum {
 public:
  // May be called with blocks of any length, because a half-finished word is carried over in
  // `odd_`. Splitting the same bytes differently gives the same sum.
  void Add(std::span<const std::byte> bytes) {
    std::size_t i = 0;
    // The previous block ended on the low half of a word, already added, so this byte is its high
    // half. 01 at the end of one block and 02 at the start of the next add up to 0x0201.
    if (odd_ && !bytes.empty()) {
      sum_ += std::to_integer<std::uint64_t>(bytes[0]) << 8;
      odd_ = false, i = 1;
    }
    // 64-bit sums of 16-bit words fold as the word-by-word sum does; folded
    // every 2^31 words they cannot overflow.
    std::uint64_t part = 0;
    for (std::size_t n = 0; i + 1 < bytes.size(); i += 2, ++n) {
      part += std::to_integer<std::uint64_t>(bytes[i]) |
              std::to_integer<std::uint64_t>(bytes[i + 1]) << 8;
      if (n == (1u << 31)) sum_ = Fold(sum_ + part), part = 0, n = 0;
    }
    sum_ = Fold(sum_ + part);
    // A last unpaired byte counts as a low half now; if nothing follows, that equals padding with
    // a zero byte.
    if (i < bytes.size()) sum_ += std::to_integer<std::uint64_t>(bytes[i]), odd_ = true;
    size_ += bytes.size();
  }
  // The length is added after folding, so the result can exceed 16 bits.
  std::uint32_t Checksum() const { return static_cast<std::uint32_t>(Fold(sum_) + size_); }

 private:
  // Adds the carry back in until the value fits 16 bits: 0x1FFFF becomes 0xFFFF + 1 = 0x10000, and
  // then 0 + 1 = 1.
  static std::uint64_t Fold(std::uint64_t v) {
    while (v >> 16)
      v = (v & 0xFFFF) + (v >> 16);
    return v;
  }
  std::uint64_t sum_ = 0, size_ = 0;
  bool odd_ = false;
};

// The stamped file's pieces as they are made: ranges of the original, new
// bytes, and new bytes over ranges of the original.
class TPieces {
 public:
  // Empty ranges are dropped, so callers can pass a computed length of zero.
  void Copy(std::uint64_t from, std::uint64_t size) {
    if (size) pieces_.push_back({from, size, {}});
  }
  // Pads with zeros up to `pad_to`, and a smaller `pad_to` cuts nothing. A piece without bytes
  // would be taken for a range of the original, so an empty one is not stored.
  void Add(Bytes bytes, std::uint64_t pad_to = 0) {
    bytes.resize(std::max<std::uint64_t>(bytes.size(), pad_to));
    // Braces evaluate from left to right, so the size is read before the bytes are moved away.
    if (!bytes.empty()) pieces_.push_back({0, bytes.size(), std::move(bytes)});
  }
  std::uint64_t Size() const {
    std::uint64_t size = 0;
    for (const TStampPiece& p : pieces_)
      size += p.Size;
    return size;
  }
  // `bytes` in place of the original's at `from`, where a copied range holds them.
  void Patch(std::uint64_t from, Bytes bytes) {
    // Splits the first copied range that holds the whole patch into up to three pieces; where none
    // holds it, nothing changes. Four bytes at 120 in the range 100 to 150 give 100 to 120, the
    // new bytes, and 124 to 150. The total size stays the same, so later offsets hold.
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const TStampPiece p = pieces_[i];
      if (!p.Bytes.empty() || from < p.Offset || from - p.Offset > p.Size ||
          bytes.size() > p.Size - (from - p.Offset))
        continue;
      std::vector<TStampPiece> split;
      if (from > p.Offset) split.push_back({p.Offset, from - p.Offset, {}});
      // Computed before the bytes are moved, while their size is still known.
      const std::uint64_t end = from + bytes.size();
      split.push_back({0, bytes.size(), std::move(bytes)});
      if (end < p.Offset + p.Size) split.push_back({end, p.Offset + p.Size - end, {}});
      pieces_.erase(pieces_.begin() + std::ptrdiff_t(i));
      pieces_.insert(pieces_.begin() + std::ptrdiff_t(i), split.begin(), split.end());
      return;
    }
  }
  // Empties the collector, so Size and Patch have to be called before it.
  std::vector<TStampPiece> Take() { return std::move(pieces_); }

 private:
  std::vector<TStampPiece> pieces_;
};

// The file offset of `rva`, where a section's raw data in the file holds
// `size` bytes there.
std::optional<std::uint64_t> FileOffset(const std::vector<TSectionHeader>& sections,
                                        std::uint64_t file_size, std::uint32_t rva,
                                        std::uint32_t size) {
  // Unlike ImageBytes, this accepts raw data only: a caller that will change bytes in the file has
  // no use for zeros that exist only in memory.
  for (const TSectionHeader& s : sections)
    if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData &&
        size <= s.SizeOfRawData - (rva - s.VirtualAddress)) {
      const std::uint64_t at = std::uint64_t{s.PointerToRawData} + (rva - s.VirtualAddress);
      if (at <= file_size && size <= file_size - at) return at;
    }
  return std::nullopt;
}

}  // namespace

// Counts the checksum field itself as zero, so the result does not depend on the value stored
// there. A file whose headers do not read, or that ends before the field, is summed as it is.
std::uint32_t PEChecksum(std::span<const std::byte> file) {
  const auto h = ReadHeaders(file);
  TChecksumSum sum;
  if (!h || file.size() - h->Optional < pe::kCheckSum + 4) {
    sum.Add(file);
  } else {
    const std::size_t field = h->Optional + pe::kCheckSum;
    const std::byte zeros[4]{};
    sum.Add(file.first(field));
    sum.Add(zeros);
    sum.Add(file.subspan(field + 4));
  }
  return sum.Checksum();
}

// Returns false on the first failed read or write. With a checksum to fill in, the original is
// read twice, once to sum and once to write, so it must not change in between; nothing reaches
// `write` until the sum is done.
bool TStampResult::Write(const TReadFile& original, const TByteSink& write) const {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  Bytes buffer;
  // Each piece in blocks; the original's read into the buffer.
  const auto each = [&](const std::vector<TStampPiece>& pieces, const TByteSink& take) {
    for (const TStampPiece& p : pieces) {
      // A piece with bytes of its own is passed on whole; one without stands for a range of the
      // original.
      if (!p.Bytes.empty()) {
        if (!take(p.Bytes)) return false;
        continue;
      }
      buffer.resize(std::min<std::uint64_t>(kBlock, p.Size));
      for (std::uint64_t done = 0; done < p.Size;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, p.Size - done));
        // A failed read that left errno at zero gets a general I/O error, so the caller has a
        // cause to report.
        if (!original.ReadAt(p.Offset + done, std::span(buffer).first(n))) {
          if (!errno) errno = EIO;
          return false;
        }
        if (!take(std::span(buffer).first(n))) return false;
        done += n;
      }
    }
    return true;
  };
  if (!ChecksumAt) return each(Pieces, write);
  TChecksumSum sum;
  // A copy, because the method is const and the checksum has to go into the first piece.
  std::vector<TStampPiece> pieces = Pieces;
  if (!each(pieces, [&](std::span<const std::byte> b) { return sum.Add(b), true; })) return false;
  // ChecksumAt is an offset in the stamped file, and it works as an index here because StampPE
  // puts the headers in the first piece. The field is zero there during the first pass, as the
  // checksum's rule requires.
  Put(pieces.front().Bytes, *ChecksumAt, sum.Checksum(), 4);
  return each(pieces, write);
}

// `original` must be the same bytes that were stamped, since the copied ranges are taken from it
// unchecked.
std::vector<std::byte> TStampResult::Assemble(std::span<const std::byte> original) const {
  Bytes out;
  for (const TStampPiece& p : Pieces)
    if (p.Bytes.empty())
      out.insert(out.end(), original.begin() + std::ptrdiff_t(p.Offset),
                 original.begin() + std::ptrdiff_t(p.Offset + p.Size));
    else
      out.insert(out.end(), p.Bytes.begin(), p.Bytes.end());
  if (ChecksumAt) Put(out, *ChecksumAt, PEChecksum(out), 4);
  return out;
}

// Values are read from `file` throughout and changes go into copies, so the old header values stay
// available to the last step. The order matters: the tree's size decides its place, the place
// decides the new offsets, and the headers are filled in from both.
TStampResult StampPE(std::span<const std::byte> file, std::span<const std::byte> block,
                     const TStampSettings& settings) {
  const auto h = ReadHeaders(file);
  if (!h) return Refuse("not a PE executable whose headers read");
  if (h->DirectoryCount <= pe::kDirectoryEntryResource)
    return Refuse("its optional header has no resource directory");
  // The headers are rewritten: they must lie before every section's data.
  const std::size_t table_end = h->SectionTable + h->Sections.size() * pe::kSectionHeaderSize;
  for (const TSectionHeader& s : h->Sections)
    if (s.SizeOfRawData && s.PointerToRawData < table_end)
      return Refuse("its section table overlaps the data of its sections");
  TStampResult result;

  // The bytes after the last section: appended archives, installers'
  // payloads, debug data, the signature.
  std::uint64_t image_end = U32(file, h->Optional + pe::kSizeOfHeaders);
  // Starting from the headers' size covers a file whose sections hold no raw data. With headers of
  // 0x400 and one section of 0x600 bytes at 0x400, the image ends at 0xA00, and a file of 0xC00
  // bytes has an overlay of 0x200.
  for (const TSectionHeader& s : h->Sections)
    if (s.SizeOfRawData)
      image_end =
          std::max<std::uint64_t>(image_end, std::uint64_t{s.PointerToRawData} + s.SizeOfRawData);
  image_end = std::min<std::uint64_t>(image_end, file.size());
  std::uint64_t overlay_end = file.size();

  bool strip = false;
  if (h->DirectoryCount > pe::kDirectoryEntrySecurity) {
    const std::size_t security = h->Directory(pe::kDirectoryEntrySecurity);
    // This directory differs from the others in giving a file offset, not an RVA, so it is
    // compared with file positions directly.
    const std::uint32_t cert_at = U32(file, security), cert_size = U32(file, security + 4);
    if (cert_size) {
      if (!settings.StripSignature)
        return Refuse(
            "it is signed, and a change would break its signature (--strip-signature "
            "removes the signature)");
      // The certificate table stands at the end of the file, in the overlay.
      if (cert_at >= image_end && cert_at <= file.size() &&
          std::uint64_t{cert_at} + cert_size >= file.size())
        overlay_end = cert_at;
      strip = true;
      result.Notes.push_back("the signature was removed");
    }
  }

  // The tree as it stands, or a new one.
  const std::size_t resource = h->Directory(pe::kDirectoryEntryResource);
  // A zero address or size means that there is no tree yet; the root then stays empty and the
  // levels below are made as needed.
  const std::uint32_t tree_rva = U32(file, resource), tree_size = U32(file, resource + 4);
  TResourceNode root;
  if (tree_rva && tree_size) {
    auto read = TTreeReader(file, *h, tree_rva, tree_size).Directory(0, 0);
    if (!read) return Refuse("its resource directory does not read");
    root = std::move(*read);
    SortTree(root);
  }
  // The tree has three levels: type, name and language. Each call adds to a deeper directory than
  // the one before, so the references taken earlier stay valid.
  TResourceEntry& names = EntryWithId(root, pe::kRtVersion, false);
  if (names.Node.Leaf) return Refuse("its RT_VERSION entry is no directory");
  TResourceEntry& languages = EntryWithId(names.Node, pe::kVsVersionInfo, false);
  if (languages.Node.Leaf) return Refuse("its version resource is no directory");
  // The language that the system's version library reads: neutral, English
  // (US), or else the first; a new one in the language asked for.
  TResourceEntry* target = nullptr;
  // The outer loop sets the preference and `!target` keeps the first hit, so a neutral entry beats
  // an English one wherever they stand in the list.
  for (std::uint32_t want : {pe::kLangNeutral, pe::kLangEnglishUS})
    for (TResourceEntry& e : languages.Node.Entries)
      if (!target && !e.Named && (e.Id & 0xFFFF) == want) target = &e;
  if (!target && !languages.Node.Entries.empty()) target = &languages.Node.Entries.front();
  if (!target) target = &EntryWithId(languages.Node, settings.Language, true);
  if (!target->Node.Leaf) return Refuse("its version resource's language entry is no data");
  // Only the data is replaced; an existing entry keeps its code page and reserved value.
  target->Node.Data.assign(block.begin(), block.end());

  const std::uint32_t file_alignment = U32(file, h->Optional + pe::kFileAlignment);
  const std::uint32_t section_alignment = U32(file, h->Optional + pe::kSectionAlignment);
  // Growing the image or adding to it takes valid alignments: powers of two,
  // the file's up to 64 KiB, the sections' no smaller and up to 1 GiB.
  const auto power_of_two = [](std::uint32_t v) { return v && !(v & (v - 1)); };
  const bool aligned = power_of_two(file_alignment) && file_alignment <= 0x10000 &&
                       power_of_two(section_alignment) && section_alignment >= file_alignment &&
                       section_alignment <= 0x40000000;
  // A working copy whose sizes change and which may gain a section. The headers' own list keeps
  // the old layout, which is needed later to find the debug directory in the original.
  std::vector<TSectionHeader> sections = h->Sections;
  // The section that holds the tree, as the loader maps it: the last that
  // covers its address. Its own only where the tree starts it and no other
  // section shares its addresses.
  auto own = sections.end();
  // Each match replaces the one before, which leaves the last section that covers the address.
  for (auto s = sections.begin(); s != sections.end(); ++s)
    if (tree_rva && tree_size && tree_rva >= s->VirtualAddress && tree_rva < s->End()) own = s;
  // Two ranges share addresses exactly when each starts before the other ends. The tree may be
  // rewritten in a section only if this test leaves it as the owner, since other content could
  // stand before it or be mapped over it.
  if (own != sections.end() &&
      (own->VirtualAddress != tree_rva ||
       std::any_of(sections.begin(), sections.end(), [&](const TSectionHeader& o) {
         return &o != &*own && o.VirtualAddress < own->End() && own->VirtualAddress < o.End();
       })))
    own = sections.end();
  // True if the section is highest in memory and no other raw data ends later in the file. Growing
  // it then runs into no other section, in memory or in the file.
  const auto is_last = [&](const TSectionHeader& s) {
    return std::all_of(sections.begin(), sections.end(), [&](const TSectionHeader& o) {
      return &o == &s || (o.VirtualAddress < s.VirtualAddress &&
                          std::uint64_t{o.PointerToRawData} + o.SizeOfRawData <=
                              std::uint64_t{s.PointerToRawData} + s.SizeOfRawData);
    });
  };
  if (own != sections.end() &&
      std::uint64_t{own->PointerToRawData} + own->SizeOfRawData > file.size())
    return Refuse("its resource section runs past the end of the file");

  // Where the tree goes: in place, in its grown section, or in a new one.
  enum class TPlace { InPlace, Grown, NewSection } place = TPlace::NewSection;
  Bytes tree;
  std::uint32_t base = 0;
  if (own != sections.end()) {
    base = own->VirtualAddress;
    tree = WriteTree(root, base);
    // The distance to the next section in memory, or no limit if there is none. A section at
    // 0x5000 followed by one at 0x6000 has room for 4096 bytes, even if its raw data is larger.
    std::uint64_t room = UINT64_MAX;
    for (const TSectionHeader& o : sections)
      if (o.VirtualAddress > own->VirtualAddress)
        room = std::min<std::uint64_t>(room, o.VirtualAddress - own->VirtualAddress);
    // Fitting in both the raw data and the address room means that nothing else has to move.
    // Otherwise the section may grow if it is the last, and failing that the tree goes into a new
    // section.
    if (tree.size() <= own->SizeOfRawData && tree.size() <= room)
      place = TPlace::InPlace;
    else if (aligned && is_last(*own) && own->PointerToRawData >= table_end &&
             std::uint64_t{own->PointerToRawData} <= image_end)
      place = TPlace::Grown;
  }
  if (place == TPlace::NewSection) {
    if (!aligned) return Refuse("its file and section alignments are not valid");
    // The lowest file offset at which headers or section data end the free space; the added header
    // must stop before it.
    std::uint64_t first_raw = U32(file, h->Optional + pe::kSizeOfHeaders);
    for (const TSectionHeader& s : sections)
      if (s.SizeOfRawData) first_raw = std::min<std::uint64_t>(first_raw, s.PointerToRawData);
    // The room must be the headers' own, and empty: nothing else stands there.
    const std::size_t header_end = table_end + pe::kSectionHeaderSize;
    if (header_end > first_raw || header_end > U32(file, h->Optional + pe::kSizeOfHeaders) ||
        header_end > file.size() ||
        std::any_of(file.begin() + std::ptrdiff_t(table_end),
                    file.begin() + std::ptrdiff_t(header_end),
                    [](std::byte b) { return b != std::byte{0}; }))
      return Refuse("its headers have no room for another section header");
    // After the headers and every section, where the loader maps nothing yet.
    std::uint64_t end = std::max<std::uint32_t>(U32(file, h->Optional + pe::kSizeOfHeaders), 1);
    for (const TSectionHeader& s : sections)
      end = std::max<std::uint64_t>(end, s.End());
    // `end` is at least 1, so the result cannot be 0, which as a directory address would mean no
    // tree. With the last section ending at 0x5234 and an alignment of 0x1000, the new one starts
    // at 0x6000.
    const std::uint64_t placed = AlignUp(end, section_alignment);
    // The start must leave 1 MiB below the top of the 32-bit address range; the sum is taken in 64
    // bits so that it cannot wrap.
    if (placed + (std::uint64_t{1} << 20) > 0xFFFFFFFFu)
      return Refuse("its image has no room for another section");
    base = static_cast<std::uint32_t>(placed);
    tree = WriteTree(root, base);
  }

  // The headers, up to the end of the section table (and the new section's
  // header), are new bytes; the rest is the original's where it stays.
  const std::size_t head_size =
      table_end + (place == TPlace::NewSection ? pe::kSectionHeaderSize : 0);
  Bytes head(file.begin(), file.begin() + std::ptrdiff_t(head_size));
  TPieces pieces;
  const auto tree_length = static_cast<std::uint32_t>(tree.size());
  std::uint32_t initialized = U32(file, h->Optional + pe::kSizeOfInitializedData);
  // In place, the section keeps its old raw size; otherwise the tree's size is rounded up, so
  // 0x1234 bytes at an alignment of 0x200 take 0x1400.
  const std::uint32_t raw = static_cast<std::uint32_t>(
      place == TPlace::InPlace ? own->SizeOfRawData : AlignUp(tree.size(), file_alignment));
  switch (place) {
    case TPlace::InPlace:
      pieces.Copy(head_size, own->PointerToRawData - head_size);
      // Padding to the full raw size overwrites what remains of a longer old tree, and all that
      // follows keeps its offset.
      pieces.Add(std::move(tree), raw);
      pieces.Copy(std::uint64_t{own->PointerToRawData} + raw,
                  image_end - own->PointerToRawData - raw);
      break;
    case TPlace::Grown:
      // This case is reached only with a tree larger than the old raw data, so the difference is
      // positive. The old size is needed here and in the next steps, which is why it is updated
      // last.
      result.Notes.push_back("the section holding the resources grew by " +
                             std::to_string(raw - own->SizeOfRawData) + " bytes");
      initialized += raw - own->SizeOfRawData;
      pieces.Copy(head_size, own->PointerToRawData - head_size);
      pieces.Add(std::move(tree), raw);
      own->SizeOfRawData = raw;
      break;
    case TPlace::NewSection: {
      // At the end of the image, before the overlay.
      const std::uint64_t at =
          AlignUp(std::max<std::uint64_t>(image_end, head_size), file_alignment);
      pieces.Copy(head_size, image_end - head_size);
      // Zeros up to the next file alignment boundary: an image that ends at 0xA10 gets 0x1F0 of
      // them at an alignment of 0x200, and the section starts at 0xC00.
      pieces.Add(Bytes(at - image_end));
      // All 8 bytes of the name field are compared, so a longer name that merely begins with .rsrc
      // does not count as taken.
      const bool named =
          std::any_of(sections.begin(), sections.end(), [&](const TSectionHeader& s) {
            return std::string_view(reinterpret_cast<const char*>(file.data()) + s.At, 8) ==
                   std::string_view(".rsrc\0\0\0", 8);
          });
      const char* name = named ? ".rsrc2" : ".rsrc";
      std::fill(head.begin() + std::ptrdiff_t(table_end), head.end(), std::byte{0});
      for (std::size_t i = 0; i < std::strlen(name); ++i)
        head[table_end + i] = std::byte(name[i]);
      Put(head, table_end + pe::kCharacteristics, pe::kScnInitializedData | pe::kScnMemRead, 4);
      // The virtual size is 0 for now and is set after the switch, as in the other two cases.
      sections.push_back({table_end, 0, base, raw, static_cast<std::uint32_t>(at)});
      // Adding to the vector may have moved its elements, so `own` is taken anew; before this it
      // stood for no section.
      own = sections.end() - 1;
      // The section count lies in the COFF header, so the offset is taken from the start of the PE
      // signature, kHeadersSize before the optional header.
      Put(head, h->Optional - pe::kHeadersSize + pe::kNumberOfSections, sections.size(), 2);
      initialized += raw;
      result.Notes.push_back("a section " + std::string(name) + " now holds the resources");
      pieces.Add(std::move(tree), raw);
      break;
    }
  }
  // The exact length of the tree, without the padding that raw data gets.
  own->VirtualSize = tree_length;
  // Must be taken before the overlay is added: the headers are not among the pieces yet, so their
  // size is added by hand to get the overlay's new file offset.
  const std::uint64_t overlay_at = head_size + pieces.Size();
  pieces.Copy(image_end, overlay_end - image_end);

  // What points into the overlay follows it where it moved: the COFF symbol
  // table and the debug data that the debug directory locates by file offset.
  if (overlay_at != image_end) {
    // Offsets inside the image are left alone because that data did not move; those in a cut-off
    // signature have nothing left to point to.
    const auto moved = [&](std::uint64_t offset) {
      return offset >= image_end && offset < overlay_end;
    };
    // With the image's old end at 0xA00 and the overlay now at 0xE00, a symbol table at 0xA40 is
    // recorded at 0xE40.
    const std::uint64_t shift = overlay_at - image_end;
    const std::size_t symbols = h->Optional - pe::kHeadersSize + pe::kPointerToSymbolTable;
    if (moved(U32(file, symbols))) Put(head, symbols, U32(file, symbols) + shift, 4);
    if (h->DirectoryCount > pe::kDirectoryEntryDebug) {
      const std::size_t debug = h->Directory(pe::kDirectoryEntryDebug);
      const std::uint32_t count = U32(file, debug + 4) / pe::kDebugDirectorySize;
      // Looked up in the old section list, because the entries are read from the original file. If
      // the directory is not wholly in one section's raw data, its entries are left as they are.
      if (const auto at =
              FileOffset(h->Sections, file.size(), U32(file, debug), U32(file, debug + 4)))
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint64_t field =
              *at + i * pe::kDebugDirectorySize + pe::kDebugPointerToRawData;
          if (!moved(U32(file, field))) continue;
          Bytes value(4);
          Put(value, 0, U32(file, field) + shift, 4);
          // The entry lies in a section's data and not in the headers, so the change splits a
          // copied piece instead of writing to `head`.
          pieces.Patch(field, std::move(value));
        }
    }
  }

  // Writes every section's sizes and addresses back, the new one's included; for a section that
  // was not touched this stores the values it already had.
  for (const TSectionHeader& s : sections) {
    Put(head, s.At + pe::kVirtualSize, s.VirtualSize, 4);
    Put(head, s.At + pe::kVirtualAddress, s.VirtualAddress, 4);
    Put(head, s.At + pe::kSizeOfRawData, s.SizeOfRawData, 4);
    Put(head, s.At + pe::kPointerToRawData, s.PointerToRawData, 4);
  }
  std::uint64_t image_size = 0;
  // The highest end in memory, rounded up: a last section at 0x6000 with 0x1234 bytes gives
  // 0x7234, and so 0x8000 at an alignment of 0x1000.
  for (const TSectionHeader& s : sections)
    image_size =
        std::max<std::uint64_t>(image_size, std::uint64_t{s.VirtualAddress} + s.VirtualSize);
  Put(head, h->Optional + pe::kSizeOfImage, AlignUp(image_size, section_alignment), 4);
  Put(head, h->Optional + pe::kSizeOfInitializedData, initialized, 4);
  Put(head, resource, base, 4), Put(head, resource + 4, tree_length, 4);
  if (strip) {
    const std::size_t security = h->Directory(pe::kDirectoryEntrySecurity);
    Put(head, security, 0, 4), Put(head, security + 4, 0, 4);
  }
  // A file that carries no checksum, shown by a zero field, gets none. For the others the field is
  // cleared now and its place recorded, so that Write or Assemble can compute the sum over the
  // finished file.
  if (U32(file, h->Optional + pe::kCheckSum)) {
    Put(head, h->Optional + pe::kCheckSum, 0, 4);
    result.ChecksumAt = h->Optional + pe::kCheckSum;
  }
  result.Pieces = pieces.Take();
  // The headers have to be the first piece: the other offsets were computed with them in front,
  // and Write puts the checksum there.
  result.Pieces.insert(result.Pieces.begin(), TStampPiece{0, head.size(), std::move(head)});
  return result;
}

// --- ELF -----------------------------------------------------------------------------

namespace {

// Where the version note's descriptor stands and how much room its section gives it.
struct TNotePlace {
  std::uint64_t DescSizeAt = 0;  // the note's descsz field
  std::uint64_t Desc = 0;        // the descriptor
  std::uint64_t Room = 0;        // bytes from the descriptor to the end of the section
  // The file's byte order, needed to write the size field back.
  bool Big = false;
};

// Walks the section headers by the names in the section name table. The first note section with
// the wanted name decides: if its contents do not fit, the search ends there without trying
// another.
std::optional<TNotePlace> FindNote(std::span<const std::byte> file) {
  if (file.size() < elf::kHeaderSize || U32(file, 0) != elf::kMagic) return std::nullopt;
  const int cls = std::to_integer<int>(file[elf::kIdentClass]);
  if (cls != elf::kClass32 && cls != elf::kClass64) return std::nullopt;
  const bool wide = cls == elf::kClass64;
  const bool big = std::to_integer<int>(file[elf::kIdentData]) == elf::kDataBigEndian;
  // Picks a field's offset and width by the file's class. A field outside the file reads as 0,
  // which the checks below treat as missing or as a value that does not match.
  const auto field = [&](std::uint64_t base, const elf::TField& f) -> std::uint64_t {
    const std::uint64_t at = base + (wide ? f.At64 : f.At32);
    const int size = wide ? f.Size64 : f.Size32;
    if (at > file.size() || std::uint64_t(size) > file.size() - at) return 0;
    return Get(file, std::size_t(at), size, big);
  };
  const std::uint64_t shoff = field(0, elf::kShoff), entsize = field(0, elf::kShentsize);
  const std::uint64_t num = field(0, elf::kShnum), strndx = field(0, elf::kShstrndx);
  // `strndx >= num` also turns away a file with no sections. Both factors of the table's size are
  // 16-bit fields in the format, so their product cannot overflow.
  if (!shoff || entsize < (wide ? elf::kShdrSize64 : elf::kShdrSize32) || strndx >= num ||
      shoff > file.size() || num * entsize > file.size() - shoff)
    return std::nullopt;
  const std::uint64_t names = field(shoff + strndx * entsize, elf::kShOffset);
  for (std::uint64_t i = 0; i < num; ++i) {
    const std::uint64_t s = shoff + i * entsize;
    const std::uint64_t name = names + field(s, elf::kShName);
    const std::string_view want = elf::kVersionSection;
    // One byte more than the name is compared, its terminating zero, so a longer name that starts
    // the same does not match. This needs a zero after the characters of kVersionSection too.
    if (field(s, elf::kShType) != elf::kShtNote || name > file.size() ||
        file.size() - name <= want.size() ||
        std::string_view(reinterpret_cast<const char*>(file.data()) + name, want.size() + 1) !=
            std::string_view(want.data(), want.size() + 1))
      continue;
    const std::uint64_t offset = field(s, elf::kShOffset), size = field(s, elf::kShSize);
    if (offset > file.size() || size > file.size() - offset) return std::nullopt;
    // The first note of the section is resnote's.
    if (size < elf::kNoteHeaderSize + elf::kVersionOwner.size()) return std::nullopt;
    // The note's header holds three 4-byte fields: the name's length, the descriptor's length and
    // the type. The second is rewritten later, so its place, 4 bytes in, is returned instead of
    // its value.
    if (Get(file, offset, 4, big) != elf::kVersionOwner.size() ||
        Get(file, offset + 8, 4, big) != elf::kVersionNoteType)
      return std::nullopt;
    const std::uint64_t desc = offset + elf::kNoteHeaderSize + elf::kVersionOwner.size();
    return TNotePlace{offset + 4, desc, offset + size - desc, big};
  }
  return std::nullopt;
}

}  // namespace

// Replaces two ranges, the size field and the descriptor, with as many bytes as they had. The file
// keeps its length and every section its offset, so no header needs a change.
TStampResult StampELFInPlace(std::span<const std::byte> file, std::span<const std::byte> block) {
  const auto place = FindNote(file);
  if (!place) return Refuse("it has no version note (section .note.versioninfo)");
  if (block.size() > place->Room)
    return Refuse("the new block (" + std::to_string(block.size()) +
                  " bytes) does not fit in the note's " + std::to_string(place->Room) + " bytes");
  // The descriptor keeps all its room, the block and zeros after it, so that
  // the notes after it stay where they are.
  TPieces pieces;
  pieces.Copy(0, place->DescSizeAt);
  Bytes size(4);
  // The size field states the whole room, not the block's length: a block of 400 bytes in a room
  // of 512 is followed by 112 zeros, and the field says 512.
  Put(size, 0, place->Room, 4, place->Big);
  pieces.Add(std::move(size));
  pieces.Copy(place->DescSizeAt + 4, place->Desc - place->DescSizeAt - 4);
  pieces.Add(Bytes(block.begin(), block.end()), place->Room);
  pieces.Copy(place->Desc + place->Room, file.size() - place->Desc - place->Room);
  TStampResult result;
  result.Pieces = pieces.Take();
  return result;
}

// Builds a complete note for a file that is to receive one. The file is consulted only for its
// byte order, and one too short to tell counts as little-endian.
std::vector<std::byte> VersionNoteFor(std::span<const std::byte> file,
                                      std::span<const std::byte> block) {
  const bool big = file.size() > elf::kIdentData &&
                   std::to_integer<int>(file[elf::kIdentData]) == elf::kDataBigEndian;
  Bytes note(elf::kNoteHeaderSize);
  Put(note, 0, elf::kVersionOwner.size(), 4, big);
  // The block's true length, without the zeros added at the end. Block and owner name are copied
  // as bytes; the byte order applies to the three header fields.
  Put(note, 4, block.size(), 4, big);
  Put(note, 8, elf::kVersionNoteType, 4, big);
  for (char c : elf::kVersionOwner)
    note.push_back(std::byte(c));
  note.insert(note.end(), block.begin(), block.end());
  note.resize(AlignUp(note.size(), 4));
  return note;
}

}  // namespace aafpack::platform
