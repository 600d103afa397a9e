/*
 * Reads an MXF file's structure from its KLV packets, working down from the file to single items.
 * ReadMXF finds the header partition pack, gathers partition offsets from the Random Index Pack or
 * the footer chain, and has PartitionAt read each one once. PartitionAt decodes the pack, steps
 * over fill and hands the header metadata to ReadMetadata, which fills the partition's Primer and
 * Sets. PacketIn decodes a packet's key and length from a buffer, and PacketAt does so from the
 * file, also checking that the value fits. Before a header pack is found the answer is an empty
 * optional; after that, broken structure raises EMXFError through Damaged.
 */
#include "formats/mxf/MXFFile.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "formats/Bytes.h"

namespace aafpack::formats::mxf {
namespace {

// std::byte does not convert from an integer by itself, so the label tables need this to stay
// readable.
constexpr std::byte B(unsigned v) {
  return std::byte(v);
}
// A SMPTE label starts so.
constexpr std::array<std::byte, 4> kLabel = {B(0x06), B(0x0E), B(0x2B), B(0x34)};
// A partition pack: then byte 13 is its kind, 14 its status.
constexpr std::array<std::byte, 13> kPartitionPack = {B(0x06), B(0x0E), B(0x2B), B(0x34), B(0x02),
                                                      B(0x05), B(0x01), B(0x01), B(0x0D), B(0x01),
                                                      B(0x02), B(0x01), B(0x01)};
// These all stand at index 13, after the same 13 bytes of kPartitionPack, so a match on that
// prefix alone does not yet tell a partition from a Primer Pack or a Random Index Pack.
constexpr std::byte kHeaderKind{0x02}, kBodyKind{0x03}, kFooterKind{0x04}, kPrimerKind{0x05},
    kRandomIndexKind{0x11};
// The run-in before the header partition pack is at most this long.
constexpr std::uint64_t kRunIn = 65536;
// Header metadata larger than this is no one's.
constexpr std::uint64_t kLongestMetadata = std::uint64_t{64} << 20;
// The least a partition pack's value holds: up to its operational pattern
// and the essence containers' batch head.
constexpr std::uint64_t kPartitionValue = 88;

// Being noreturn, it lets the callers use a checked value straight after the test, with no else
// branch.
[[noreturn]] void Damaged(const std::string& what) {
  throw EMXFError(what);
}

std::string At(std::uint64_t offset) {
  return " at offset " + std::to_string(offset);
}

std::uint64_t BE(std::span<const std::byte> b, std::size_t at, int size) {
  return Get(b, at, size, true);
}

// Whether the first bytes of `key` are `prefix`, the version byte (index 7) aside.
template <std::size_t N>
bool Starts(std::span<const std::byte> key, const std::array<std::byte, N>& prefix) {
  // The caller must pass a key of at least N bytes, as nothing here checks its size.
  for (std::size_t i = 0; i < N; ++i)
    if (i != 7 && key[i] != prefix[i]) return false;
  return true;
}

// A packet: its key and where its value is.
struct TPacket {
  TUL Key{};
  // At and ValueAt are offsets in the file even when the packet was decoded from a buffer; Length
  // counts the value alone, without key and length bytes.
  std::uint64_t At = 0, ValueAt = 0, Length = 0;
  std::uint64_t End() const { return ValueAt + Length; }
};

// The packet at `at` of `bytes`, whose first byte stands at `base` in the file.
TPacket PacketIn(std::span<const std::byte> bytes, std::uint64_t at, std::uint64_t base) {
  // `at` must not exceed the buffer's size, or the subtraction below would wrap. The 17 bytes are
  // the key and the first length byte.
  const std::uint64_t where = base + at;
  if (bytes.size() - at < 17) Damaged("the file is cut short within a packet" + At(where));
  TPacket p;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 16, p.Key.begin());
  if (!Starts(std::span<const std::byte>(p.Key), kLabel))
    Damaged("the key" + At(where) + " is no SMPTE label");
  const unsigned first = std::to_integer<unsigned>(bytes[at + 16]);
  std::uint64_t length = first, head = 17;
  // A first byte below 0x80 is the length itself. Otherwise its low 7 bits count the big-endian
  // length bytes that follow: 83 00 10 00 gives n = 3, a length of 4096 and a head of 20 bytes. A
  // count of 0, BER's indefinite form, is refused, and so is one above 8, which would not fit 64
  // bits.
  if (first >= 0x80) {
    const unsigned n = first & 0x7F;
    if (n == 0 || n > 8)
      Damaged("a BER length of " + std::to_string(n) + " bytes" + At(where + 16));
    if (bytes.size() - at - 17 < n) Damaged("the file is cut short within a length" + At(where));
    length = BE(bytes, static_cast<std::size_t>(at + 17), static_cast<int>(n));
    head += n;
  }
  p.At = where, p.ValueAt = where + head, p.Length = length;
  return p;
}

// The packet at `at` of the file; its value must lie in the file.
TPacket PacketAt(TByteReader& file, std::uint64_t at) {
  const std::uint64_t size = file.Size();
  if (at >= size) Damaged("a packet" + At(at) + " lies past the end of the file");
  // 25 bytes is the longest head: 16 of key, 1 of length and up to 8 more. Near the end of the
  // file fewer are asked for, and PacketIn raises if they cut the head short.
  const auto head = file.Read(at, std::min<std::uint64_t>(25, size - at));
  if (!head) Damaged("the packet" + At(at) + " does not read");
  const TPacket p = PacketIn(*head, 0, at);
  // Compared by subtraction, since an 8-byte length added to ValueAt could overflow and seem to
  // fit.
  if (p.ValueAt > size || p.Length > size - p.ValueAt)
    Damaged("the packet" + At(at) + " of " + std::to_string(p.Length) +
            " bytes runs past the end of the file");
  return p;
}

// Fill: 06 0E 2B 34 01 01 01 0? 03 01 02 10 01 00 00 00, of any length.
bool IsFill(const TUL& key) {
  static constexpr std::array<std::byte, 16> kFill = {
      B(0x06), B(0x0E), B(0x2B), B(0x34), B(0x01), B(0x01), B(0x01), B(0x00),
      B(0x03), B(0x01), B(0x02), B(0x10), B(0x01), B(0x00), B(0x00), B(0x00)};
  return Starts(std::span<const std::byte>(key), kFill);
}

bool IsPartitionPack(const TUL& key) {
  // Any status outside 1 to 4 means the key is not taken for a partition pack, which also makes
  // the run-in search in ReadMXF stricter.
  return Starts(std::span<const std::byte>(key), kPartitionPack) &&
         (key[13] == kHeaderKind || key[13] == kBodyKind || key[13] == kFooterKind) &&
         std::to_integer<unsigned>(key[14]) >= 1 && std::to_integer<unsigned>(key[14]) <= 4;
}

// The local sets and the Primer of header metadata, `bytes` from `base`.
void ReadMetadata(std::span<const std::byte> bytes, std::uint64_t base, TPartition& partition) {
  // Starts false for each partition, so a set must follow a Primer Pack within the same header
  // metadata; tags are not looked up in another partition's.
  bool primer = false;
  for (std::uint64_t at = 0; at < bytes.size();) {
    const TPacket p = PacketIn(bytes, at, base);
    // PacketIn answers in file offsets; taking `base` off gives an index into `bytes` again.
    const std::uint64_t value = p.ValueAt - base;
    if (value > bytes.size() || p.Length > bytes.size() - value)
      Damaged("the packet" + At(p.At) + " runs past the header metadata's " +
              std::to_string(bytes.size()) + " bytes");
    const auto v =
        bytes.subspan(static_cast<std::size_t>(value), static_cast<std::size_t>(p.Length));
    // Moved on before the packet is looked at, so that each `continue` below goes to the next
    // packet. A head is at least 17 bytes, so even empty values make progress.
    at = value + p.Length;
    if (Starts(std::span<const std::byte>(p.Key), kPartitionPack) && p.Key[13] == kPrimerKind) {
      if (v.size() < 8)
        Damaged("the Primer Pack" + At(p.At) + " is " + std::to_string(v.size()) + " bytes");
      const std::uint64_t count = BE(v, 0, 4), size = BE(v, 4, 4);
      // The batch is two 4-byte numbers, then items of 18 bytes: a 2-byte tag and a 16-byte label.
      // A 44-byte value has room for (44 - 8) / 18 = 2 items. Where a tag comes twice, the later
      // label replaces the earlier.
      if (size != 18 || count > (v.size() - 8) / 18)
        Damaged("the Primer Pack's batch of " + std::to_string(count) + " items of " +
                std::to_string(size) + " bytes does not fit its " + std::to_string(v.size()) +
                " bytes");
      for (std::uint64_t i = 0; i < count; ++i) {
        TUL ul{};
        std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(8 + 18 * i + 2), 16, ul.begin());
        partition.Primer[static_cast<std::uint16_t>(BE(v, 8 + 18 * i, 2))] = ul;
      }
      primer = true;
      continue;
    }
    // A local set of 2-byte tags and 2-byte lengths.
    if (p.Key[4] != B(0x02) || p.Key[5] != B(0x53)) continue;
    TLocalSet set;
    set.Key = p.Key, set.Offset = p.At;
    for (std::size_t i = 0; i < v.size();) {
      if (v.size() - i < 4) Damaged("the set" + At(p.At) + " ends within an item's tag and length");
      const auto tag = static_cast<std::uint16_t>(BE(v, i, 2));
      const std::size_t length = static_cast<std::size_t>(BE(v, i + 2, 2));
      // An item whose length equals what remains is fine: it ends the set exactly.
      if (v.size() - i - 4 < length)
        Damaged("the set" + At(p.At) + ": its item of local tag " + std::to_string(tag) +
                " runs past the set's end");
      // An item is kept only if its tag has a label, so each tag in Sets can be looked up in
      // Primer.
      if (!primer || !partition.Primer.count(tag)) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", unsigned{tag});
        Damaged("the set" + At(p.At) + " uses local tag " + text + ", which no Primer Pack names");
      }
      set.Items.emplace_back(tag,
                             std::vector<std::byte>(v.begin() + std::ptrdiff_t(i + 4),
                                                    v.begin() + std::ptrdiff_t(i + 4 + length)));
      i += 4 + length;
    }
    partition.Sets.push_back(std::move(set));
  }
}

// The partition pack at `at` (from the header pack's first byte), and its
// header metadata.
TPartition PartitionAt(TByteReader& file, std::uint64_t run_in, std::uint64_t at) {
  // `at` counts from the header pack, not from the start of the file. This bound keeps run_in + at
  // from wrapping; an offset exactly at the end passes here and is refused by PacketAt.
  if (at > file.Size() - std::min(file.Size(), run_in))
    Damaged("a partition" + At(at) + " lies past the end of the file");
  const TPacket p = PacketAt(file, run_in + at);
  if (!IsPartitionPack(p.Key)) Damaged("the packet" + At(p.At) + " is no partition pack");
  if (p.Length < kPartitionValue)
    Damaged("the partition pack" + At(p.At) + " is " + std::to_string(p.Length) + " bytes");
  const auto v = file.Read(p.ValueAt, kPartitionValue);
  if (!v) Damaged("the partition pack" + At(p.At) + " does not read");
  TPartition partition;
  partition.Kind = p.Key[13] == kHeaderKind ? TPartition::TKind::Header
                   : p.Key[13] == kBodyKind ? TPartition::TKind::Body
                                            : TPartition::TKind::Footer;
  // Status 1 is open and incomplete, 2 closed and incomplete, 3 open and complete, 4 closed and
  // complete.
  const unsigned status = std::to_integer<unsigned>(p.Key[14]);
  partition.Closed = status == 2 || status == 4;
  partition.Complete = status >= 3;
  partition.Offset = at;
  partition.Previous = BE(*v, 16, 8);
  partition.Footer = BE(*v, 24, 8);
  partition.HeaderByteCount = BE(*v, 32, 8);
  std::copy_n(v->begin() + 64, 16, partition.OperationalPattern.begin());
  // The pack records its own offset, so a wrong index entry or previous offset that happens to
  // land on some other pack is caught here.
  if (BE(*v, 8, 8) != at)
    Damaged("the partition pack" + At(p.At) + " says it stands at " + std::to_string(BE(*v, 8, 8)));
  if (partition.HeaderByteCount) {
    // The header metadata follows the pack, after any fill, which it does
    // not count.
    std::uint64_t from = p.End();
    const std::uint64_t size = file.Size();
    // Stops at the first packet that is not fill, leaving `from` at its key, and after 16 fills at
    // the latest.
    for (int fills = 0; fills < 16 && from < size; ++fills) {
      const TPacket fill = PacketAt(file, from);
      if (!IsFill(fill.Key)) break;
      from = fill.End();
    }
    // Checked before the read, so a damaged count cannot ask for more than 64 MiB.
    if (partition.HeaderByteCount > kLongestMetadata ||
        partition.HeaderByteCount > size - std::min(size, from))
      Damaged("the header metadata of the partition" + At(at) + ", " +
              std::to_string(partition.HeaderByteCount) + " bytes, runs past the end of the file");
    const auto bytes = file.Read(from, partition.HeaderByteCount);
    if (!bytes) Damaged("the header metadata of the partition" + At(at) + " does not read");
    ReadMetadata(*bytes, from, partition);
  }
  return partition;
}

// The partitions' offsets from the Random Index Pack at the file's end; nothing where there is
// none.
std::optional<std::vector<std::uint64_t>> RandomIndex(TByteReader& file, std::uint64_t run_in) {
  const std::uint64_t size = file.Size();
  if (size < run_in + 4 + 17) return std::nullopt;
  const auto tail = file.Read(size - 4, 4);
  if (!tail) return std::nullopt;
  // The file's last 4 bytes give the whole pack's length, key and these 4 bytes included, so the
  // key stands at size - length. In a file without the pack they are arbitrary, hence no error
  // until the key has matched.
  const std::uint64_t length = BE(*tail, 0, 4);
  if (length < 21 || length > size - run_in) return std::nullopt;
  const auto key = file.Read(size - length, 16);
  if (!key || !Starts(std::span<const std::byte>(*key), kPartitionPack) ||
      (*key)[13] != kRandomIndexKind)
    return std::nullopt;
  const TPacket p = PacketAt(file, size - length);
  if (p.End() != size || (p.Length - 4) % 12)
    Damaged("the Random Index Pack" + At(p.At) + " holds " + std::to_string(p.Length) +
            " bytes, no whole number of entries");
  const auto v = file.Read(p.ValueAt, p.Length - 4);
  if (!v) Damaged("the Random Index Pack does not read");
  std::vector<std::uint64_t> offsets;
  // Each entry is 12 bytes, with the offset in its last 8; the first 4 are skipped.
  for (std::size_t i = 0; i + 12 <= v->size(); i += 12)
    offsets.push_back(BE(*v, i + 4, 8));
  return offsets;
}

}  // namespace

// A linear search: where a tag occurs twice the first item wins. The pointer leads into Items and
// is good only while that vector is unchanged.
const std::vector<std::byte>* TLocalSet::Find(std::uint16_t tag) const {
  for (const auto& [t, value] : Items)
    if (t == tag) return &value;
  return nullptr;
}

bool SameUL(const TUL& a, const TUL& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (i != 7 && a[i] != b[i]) return false;
  return true;
}

std::string ULText(const TUL& ul) {
  std::string text;
  char hex[4];
  for (std::size_t i = 0; i < ul.size(); ++i) {
    // A dot goes before bytes 4, 8 and 12, as in 060E2B34.02530101.0D010101.01012F00.
    if (i && i % 4 == 0) text += '.';
    std::snprintf(hex, sizeof hex, "%02X", std::to_integer<unsigned>(ul[i]));
    text += hex;
  }
  return text;
}

bool IsSet(const TUL& key, std::byte kind) {
  static constexpr std::array<std::byte, 13> kSet = {B(0x06), B(0x0E), B(0x2B), B(0x34), B(0x02),
                                                     B(0x53), B(0x01), B(0x01), B(0x0D), B(0x01),
                                                     B(0x01), B(0x01), B(0x01)};
  // The last byte of the key, index 15, is not compared.
  return Starts(std::span<const std::byte>(key), kSet) && key[13] == B(0x01) && key[14] == kind;
}

std::optional<TMXFFile> ReadMXF(TByteReader& file) {
  const std::uint64_t size = file.Size();
  // Most files start with their header partition pack: the run-in is read
  // only where one does not.
  const auto first = file.Read(0, std::min<std::uint64_t>(size, 16));
  TUL start{};
  if (first && first->size() == 16) std::copy_n(first->begin(), 16, start.begin());
  const bool at_start =
      first && first->size() == 16 && IsPartitionPack(start) && start[13] == kHeaderKind;
  // The extra 16 bytes let a key that starts at the last allowed offset, 65536, be seen whole.
  const auto head = at_start ? first : file.Read(0, std::min(size, kRunIn + 16));
  if (!head) return std::nullopt;
  // The run-in: the first partition pack key of a header partition.
  std::optional<std::uint64_t> run_in;
  for (std::uint64_t at = 0; at + 16 <= head->size() && at <= kRunIn && !run_in; ++at) {
    TUL key{};
    std::copy_n(head->begin() + static_cast<std::ptrdiff_t>(at), 16, key.begin());
    if (IsPartitionPack(key) && key[13] == kHeaderKind) run_in = at;
  }
  if (!run_in) return std::nullopt;
  TMXFFile mxf;
  mxf.RunIn = *run_in;
  // Each partition read once, by its offset.
  std::map<std::uint64_t, TPartition> read;
  // Returns a reference into `read`; std::map keeps its elements in place as others are added, so
  // earlier references stay good.
  const auto at = [&](std::uint64_t offset) -> const TPartition& {
    auto found = read.find(offset);
    if (found == read.end()) found = read.emplace(offset, PartitionAt(file, *run_in, offset)).first;
    return found->second;
  };
  // The header partition is always included, whether or not the index or the chain names it; the
  // sort and unique below drop the repeat.
  std::vector<std::uint64_t> offsets = {0};
  if (auto index = RandomIndex(file, *run_in)) {
    offsets.insert(offsets.end(), index->begin(), index->end());
  } else {
    // Back from the footer, each pack naming the one before it.
    std::set<std::uint64_t> seen = {0};
    // An offset of 0 ends the walk: a footer at 9000 whose previous is 5000, whose previous is 0,
    // adds 9000 and 5000. A header pack with footer offset 0 leaves the header as the only
    // partition.
    for (std::uint64_t next = at(0).Footer; next; next = at(next).Previous) {
      if (!seen.insert(next).second) Damaged("the partitions' previous offsets loop" + At(next));
      offsets.push_back(next);
    }
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  // With an index, the partitions are first read here; after a walk from the footer they come from
  // `read`.
  for (const std::uint64_t offset : offsets)
    mxf.Partitions.push_back(at(offset));
  return mxf;
}

}  // namespace aafpack::formats::mxf
