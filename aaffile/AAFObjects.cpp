/*
 * Converts between the bytes AAF objects are stored as and the values that the reader and the
 * writer work with. TObjectProperties and ReadVectorIndex check counts and lengths before they
 * rely on them and raise Damaged where they do not fit; TStoredOrder, PropertiesStream and
 * IndexStream build the same layouts for writing. The two halves must stay mirror images, since an
 * append reads its planned change back through the parsing half and compares by
 * SameIdentification. A properties stream tells its byte order in its first byte, while an index
 * carries no mark and takes the Header's.
 */
#include "aaffile/AAFObjects.h"

#include <aafpack/AAFFile.h>

#include <cstdio>

#include "formats/Bytes.h"

namespace aafpack::aaffile {

[[noreturn]] void Damaged(const std::string& what) {
  throw EAAFFileError(EAAFFileError::TReason::Damaged,
                      "the identification list does not read: " + what);
}

// At least four digits: 0x42 prints as "0x0042". The widest value, "0xFFFFFFFF", takes 11 of the
// 12 chars with its NUL.
std::string Hex4(std::uint32_t v) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%04X", unsigned{v});
  return text;
}

// Parses a four-byte head, a table of six-byte entries, then the values back to back in the
// table's order. Entries hold no offsets, so a value's place follows from the lengths before it.
// Values stay views into `stream`, which must outlive this object.
TObjectProperties::TObjectProperties(std::span<const std::byte> stream, const std::string& where)
    : where_(where) {
  constexpr std::size_t kHead = 4, kEntry = 6;  // order, version, count; pid, form, length
  if (stream.size() < kHead) Damaged(where + " is " + std::to_string(stream.size()) + " bytes");
  const auto order = std::to_integer<unsigned>(stream[0]);
  if (order != 'L' && order != 'B')
    Damaged(where + " has byte order " + Hex4(order) + ", not 'L' or 'B'");
  // Has to be set before the first call of Number, which reads by it.
  big_ = order == 'B';
  if (const auto version = std::to_integer<unsigned>(stream[1]); version != 0x20)
    Damaged(where + " is of version " + std::to_string(version) + ", not 32");
  const std::size_t count = Number(stream, 2, 2);
  if (stream.size() - kHead < count * kEntry)
    Damaged(where + ": " + std::to_string(count) + " properties need " +
            std::to_string(kHead + count * kEntry) + " bytes, the stream has " +
            std::to_string(stream.size()));
  // With 2 properties the values start at 4 + 2 * 6 = 16; if the first is 8 bytes long, the second
  // starts at 24.
  std::size_t value_at = kHead + count * kEntry;
  // One flag for each possible 16-bit pid. Find returns the first match, so without this check a
  // second value would be passed over in silence.
  std::vector<bool> seen(std::size_t{1} << 16);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kHead + i * kEntry;
    TStoredProperty p;
    p.Pid = static_cast<std::uint16_t>(Number(stream, at, 2));
    p.Form = static_cast<std::uint16_t>(Number(stream, at + 2, 2));
    const std::size_t length = Number(stream, at + 4, 2);
    // The subtraction cannot wrap: value_at starts within the stream by the check above, and grows
    // by lengths that have passed this one.
    if (stream.size() - value_at < length)
      Damaged(where + ": property " + Hex4(p.Pid) + "'s " + std::to_string(length) +
              " bytes run past the stream's end");
    if (seen[p.Pid]) Damaged(where + ": property " + Hex4(p.Pid) + " is stored twice");
    seen[p.Pid] = true;
    p.Value = stream.subspan(value_at, length);
    value_at += length;
    properties_.push_back(p);
  }
}

const TStoredProperty* TObjectProperties::Find(std::uint16_t pid) const {
  for (const TStoredProperty& p : properties_)
    if (p.Pid == pid) return &p;
  return nullptr;
}

std::uint64_t TObjectProperties::Number(std::span<const std::byte> value, std::size_t at,
                                        int size) const {
  return formats::Get(value, at, size, big_);
}

std::u16string TObjectProperties::Text(const TStoredProperty& p, const std::string& name) const {
  // An odd length would put half of the last unit outside the value. An empty value passes and
  // gives an empty text.
  if (p.Value.size() % 2 != 0)
    Damaged(where_ + ": " + name + " is " + std::to_string(p.Value.size()) +
            " bytes, no text of UTF-16 units");
  // As the SDK reads a text: up to its first NUL, or to its end without one.
  std::u16string text;
  for (std::size_t at = 0; at < p.Value.size(); at += 2) {
    const auto unit = static_cast<char16_t>(Number(p.Value, at, 2));
    if (unit == u'\0') break;
    text += unit;
  }
  return text;
}

TVectorIndex ReadVectorIndex(std::span<const std::byte> index, bool bigEndian,
                             const std::string& where) {
  constexpr std::size_t kHead = 12;  // count, first free key, last free key
  if (index.size() < kHead) Damaged(where + " is " + std::to_string(index.size()) + " bytes");
  const std::uint64_t count = formats::Get(index, 0, 4, bigEndian);
  // Refuses a count that the bytes cannot hold before the loop reads by it: 20 bytes have room for
  // (20 - 12) / 4 = 2 keys. Bytes after the counted keys are ignored.
  if ((index.size() - kHead) / 4 < count)
    Damaged(where + " names " + std::to_string(count) + " elements, its " +
            std::to_string(index.size()) + " bytes hold " +
            std::to_string((index.size() - kHead) / 4));
  const auto at = [&](std::size_t offset) {
    return static_cast<std::uint32_t>(formats::Get(index, offset, 4, bigEndian));
  };
  TVectorIndex read{at(4), at(8), {}};
  for (std::uint64_t i = 0; i < count; ++i)
    read.Keys.push_back(at(kHead + 4 * i));
  return read;
}

// The key is lower-case hex without padding, so key 26 ends the name in "{1a}". Reader and writer
// both find storages by this name, so another form would lose the elements of existing files.
std::string ElementName(const std::string& name, std::uint32_t key) {
  char text[12];
  std::snprintf(text, sizeof text, "{%x}", unsigned{key});
  return name + text;
}

namespace {

bool SameVersion(const std::optional<aaf::aafProductVersion_t>& a,
                 const std::optional<aaf::aafProductVersion_t>& b) {
  // Two absent versions are equal, an absent and a present one are not. Past this line both can be
  // dereferenced.
  if (!a || !b) return !a == !b;
  return a->major == b->major && a->minor == b->minor && a->tertiary == b->tertiary &&
         a->patchLevel == b->patchLevel && a->type == b->type;
}

}  // namespace

// Needs 8 bytes, which TimeStampOf checks beforehand. The year is signed and in the stream's byte
// order; the other six fields are single bytes.
TAAFTimeStamp StoredTimeStamp(std::span<const std::byte> value, bool bigEndian) {
  const auto byte = [&](std::size_t at) { return std::to_integer<std::uint8_t>(value[at]); };
  return TAAFTimeStamp{static_cast<std::int16_t>(formats::Get(value, 0, 2, bigEndian)),
                       byte(2),
                       byte(3),
                       byte(4),
                       byte(5),
                       byte(6),
                       byte(7)};
}

// Needs 16 bytes. The first three fields follow the stream's byte order, while Data4 is taken byte
// for byte in either order.
aaf::aafUID_t StoredUID(std::span<const std::byte> value, bool bigEndian) {
  aaf::aafUID_t id{};
  id.Data1 = static_cast<std::uint32_t>(formats::Get(value, 0, 4, bigEndian));
  id.Data2 = static_cast<std::uint16_t>(formats::Get(value, 4, 2, bigEndian));
  id.Data3 = static_cast<std::uint16_t>(formats::Get(value, 6, 2, bigEndian));
  for (std::size_t i = 0; i < 8; ++i)
    id.Data4[i] = std::to_integer<std::uint8_t>(value[8 + i]);
  return id;
}

// Missing and Unknown are compared as well. An append relies on this to show that the earlier
// elements still read the same.
bool SameIdentification(const TAAFIdentification& a, const TAAFIdentification& b) {
  return a.CompanyName == b.CompanyName && a.ProductName == b.ProductName &&
         a.ProductVersionString == b.ProductVersionString && a.Platform == b.Platform &&
         SameVersion(a.ProductVersion, b.ProductVersion) &&
         SameVersion(a.ToolkitVersion, b.ToolkitVersion) && a.ProductID == b.ProductID &&
         a.GenerationAUID == b.GenerationAUID && a.Date == b.Date && a.Missing == b.Missing &&
         a.Unknown == b.Unknown;
}

// Writes the low `size` bytes of `v`: 0x3B02 in 2 bytes becomes 3B 02 in big-endian order and 02
// 3B in little-endian.
void TStoredOrder::Put(std::vector<std::byte>& out, std::uint64_t v, int size) const {
  for (int i = 0; i < size; ++i)
    out.push_back(std::byte(v >> (8 * (BigEndian ? size - 1 - i : i))));
}

std::vector<std::byte> TStoredOrder::Text(std::u16string_view text) const {
  std::vector<std::byte> out;
  for (char16_t unit : text)
    Put(out, unit, 2);
  // The closing NUL counts towards the value's length: 32,766 units take 65,534 bytes, and one
  // unit more would pass the 65,535 that a length can tell.
  Put(out, 0, 2);
  return out;
}

std::vector<std::byte> TStoredOrder::TimeStamp(const TAAFTimeStamp& t) const {
  std::vector<std::byte> out;
  Put(out, static_cast<std::uint16_t>(t.year), 2);
  for (std::uint8_t b : {t.month, t.day, t.hour, t.minute, t.second, t.fraction})
    out.push_back(std::byte{b});
  return out;
}

// Four numbers of 2 bytes and the type in one make the 9 bytes that VersionOf demands.
std::vector<std::byte> TStoredOrder::Version(const aaf::aafProductVersion_t& v) const {
  std::vector<std::byte> out;
  for (std::uint16_t n : {v.major, v.minor, v.tertiary, v.patchLevel})
    Put(out, n, 2);
  out.push_back(std::byte(static_cast<std::uint8_t>(v.type)));
  return out;
}

std::vector<std::byte> TStoredOrder::AUID(const aaf::aafUID_t& id) const {
  std::vector<std::byte> out;
  Put(out, id.Data1, 4);
  Put(out, id.Data2, 2);
  Put(out, id.Data3, 2);
  for (std::uint8_t b : id.Data4)
    out.push_back(std::byte{b});
  return out;
}

// Lays out what the TObjectProperties constructor parses: one property of 16 bytes gives 4 + 6 +
// 16 = 26 bytes. Pids must differ, which is not checked here but raises Damaged on reading.
std::vector<std::byte> PropertiesStream(bool bigEndian,
                                        const std::vector<TPropertyValue>& properties) {
  const TStoredOrder o{bigEndian};
  if (properties.size() > 0xFFFF)
    throw EAAFFileError(EAAFFileError::TReason::Refused,
                        "the identification cannot be written: an object of more than 65,535 "
                        "properties");
  std::vector<std::byte> out = {std::byte(bigEndian ? 'B' : 'L'), std::byte{0x20}};
  o.Put(out, properties.size(), 2);
  for (const TPropertyValue& p : properties) {
    // The length field has 2 bytes and Put drops higher bits, so a longer value would be stored
    // with a wrong length and shift the values after it.
    if (p.Value.size() > 0xFFFF)
      throw EAAFFileError(EAAFFileError::TReason::Refused,
                          "the identification cannot be written: property " + Hex4(p.Pid) +
                              " needs " + std::to_string(p.Value.size()) +
                              " bytes, more than the 65,535 a value holds");
    o.Put(out, p.Pid, 2);
    o.Put(out, p.Form, 2);
    o.Put(out, p.Value.size(), 2);
  }
  // Must follow the order of the entries, since a reader finds each value by adding up the lengths
  // before it.
  for (const TPropertyValue& p : properties)
    out.insert(out.end(), p.Value.begin(), p.Value.end());
  return out;
}

// The inverse of ReadVectorIndex, 12 bytes and 4 for each key: 3 keys take 24 bytes. The keys'
// order is the order of the list, so an appended element's key goes last.
std::vector<std::byte> IndexStream(bool bigEndian, const TVectorIndex& index) {
  const TStoredOrder o{bigEndian};
  std::vector<std::byte> out;
  o.Put(out, index.Keys.size(), 4);
  o.Put(out, index.FirstFree, 4);
  o.Put(out, index.LastFree, 4);
  for (std::uint32_t key : index.Keys)
    o.Put(out, key, 4);
  return out;
}

}  // namespace aafpack::aaffile
