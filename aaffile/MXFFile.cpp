/*
 * Reads who wrote an MXF file from each copy of its header metadata and picks the copy to trust.
 * Both ReadMXFFile overloads end in ReadMXF, which has the formats layer parse the partitions and
 * passes those with metadata to CopyOf. CopyOf follows the Preface's references to Identification
 * sets, and IdentificationOf fills each one through the Decode overloads, driven by the property
 * table shared with AAF. An absent item leaves its optional empty, while a malformed one raises
 * EMXFFileError.
 */
#include <aafpack/MXFFile.h>

#include <algorithm>
#include <cstdio>
#include <variant>

#include "aaffile/AAFObjects.h"
#include "formats/Bytes.h"
#include "formats/mxf/MXFFile.h"
#include "platform/Platform.h"

namespace aafpack {
namespace {

namespace mxf = formats::mxf;
using TBytes = std::vector<std::byte>;

// The Preface's items, and an Identification's own reference.
constexpr std::uint16_t kLastModifiedDate = 0x3B02, kIdentifications = 0x3B06,
                        kInstanceUID = 0x3C0A;

[[noreturn]] void Damaged(const std::string& what) {
  throw EMXFFileError(EMXFFileError::TReason::Damaged, "the MXF file does not read: " + what);
}

std::string Where(const mxf::TLocalSet& set) {
  return "the set at offset " + std::to_string(set.Offset);
}

std::string Tag(std::uint16_t tag) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", unsigned{tag});
  return text;
}

// Null means the item is absent, which callers pass on as an empty optional; a wrong length raises
// instead, so a non-null result can be read at fixed offsets.
const TBytes* Sized(const mxf::TLocalSet& set, std::uint16_t tag, std::size_t size) {
  const TBytes* v = set.Find(tag);
  if (v && v->size() != size)
    Damaged(Where(set) + ": its item " + Tag(tag) + " is " + std::to_string(v->size()) +
            " bytes, not " + std::to_string(size));
  return v;
}

// Callers check the length of `b` before they read from it.
std::uint64_t BE(const TBytes& b, std::size_t at, int size) {
  return formats::Get(b, at, size, true);
}

// Each type of the Identification's table as MXF stores it.
void Decode(const mxf::TLocalSet& set, std::uint16_t tag, std::optional<std::u16string>& value) {
  const TBytes* v = set.Find(tag);
  if (!v) return;
  if (v->size() % 2) Damaged(Where(set) + ": its text " + Tag(tag) + " is an odd number of bytes");
  // UTF-16BE up to its first NUL, or its end.
  std::u16string text;
  // The even length checked above keeps each two-byte read inside the value. A text that starts
  // with NUL comes out present but empty, not absent.
  for (std::size_t at = 0; at < v->size(); at += 2) {
    const auto unit = static_cast<char16_t>(BE(*v, at, 2));
    if (!unit) break;
    text += unit;
  }
  value = std::move(text);
}
void Decode(const mxf::TLocalSet& set, std::uint16_t tag,
            std::optional<aaf::aafProductVersion_t>& value) {
  // Five UInt16 make 10 bytes here, the release type included, whereas an AAF file stores that
  // type in one byte.
  if (const TBytes* v = Sized(set, tag, 10))
    value = aaf::aafProductVersion_t{
        static_cast<std::uint16_t>(BE(*v, 0, 2)), static_cast<std::uint16_t>(BE(*v, 2, 2)),
        static_cast<std::uint16_t>(BE(*v, 4, 2)), static_cast<std::uint16_t>(BE(*v, 6, 2)),
        static_cast<aaf::aafInt32>(BE(*v, 8, 2))};
}
void Decode(const mxf::TLocalSet& set, std::uint16_t tag, std::optional<aaf::aafUID_t>& value) {
  if (const TBytes* v = Sized(set, tag, 16)) value = aaffile::StoredUID(*v, true);
}
void Decode(const mxf::TLocalSet& set, std::uint16_t tag, std::optional<TAAFTimeStamp>& value) {
  if (const TBytes* v = Sized(set, tag, 8)) value = aaffile::StoredTimeStamp(*v, true);
}

TAAFIdentification IdentificationOf(const mxf::TLocalSet& set) {
  TAAFIdentification id;
  for (const TAAFIdentificationProperty& p : kAAFIdentificationProperties) {
    // The type of the member pointer selects the Decode overload: 0x3C05 points at a UID, so its
    // item must be 16 bytes. A table row of a new type needs an overload here to compile.
    std::visit([&](auto member) { Decode(set, p.Pid, id.*member); }, p.Member);
    if (p.Required && !set.Find(p.Pid)) id.Missing.emplace_back(p.Name);
  }
  for (const auto& item : set.Items) {
    const std::uint16_t tag = item.first;
    const bool defined =
        tag == kInstanceUID || std::any_of(std::begin(kAAFIdentificationProperties),
                                           std::end(kAAFIdentificationProperties),
                                           [tag](const auto& p) { return p.Pid == tag; });
    // The form is 0 because a local set's item carries only a tag and a value.
    if (!defined) id.Unknown.push_back({tag, 0, item.second.size()});
  }
  return id;
}

// The copy of the header metadata that `partition` carries.
TMXFCopy CopyOf(const mxf::TPartition& partition) {
  TMXFCopy copy;
  copy.Offset = partition.Offset;
  const mxf::TLocalSet* preface = nullptr;
  for (const mxf::TLocalSet& set : partition.Sets)
    if (mxf::IsSet(set.Key, mxf::kPrefaceSet)) preface = &set;
  if (!preface)
    Damaged("the header metadata of the partition at offset " + std::to_string(partition.Offset) +
            " has no Preface");
  Decode(*preface, kLastModifiedDate, copy.LastModified);
  const TBytes* batch = preface->Find(kIdentifications);
  // A Preface without the item gives a copy with an empty list, not an error.
  if (!batch) return copy;
  if (batch->size() < 8)
    Damaged(Where(*preface) + ": its Identifications are " + std::to_string(batch->size()) +
            " bytes");
  const std::uint64_t count = BE(*batch, 0, 4), size = BE(*batch, 4, 4);
  // The batch is an 8-byte heading and 16 bytes per reference, with nothing left over: 40 bytes
  // hold exactly 2, since (40 - 8) / 16 = 2.
  if (size != 16 || count > (batch->size() - 8) / 16 || batch->size() != 8 + count * 16)
    Damaged(Where(*preface) + ": its batch of " + std::to_string(count) + " Identifications of " +
            std::to_string(size) + " bytes does not fit its " + std::to_string(batch->size()) +
            " bytes");
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto ref = batch->begin() + static_cast<std::ptrdiff_t>(8 + 16 * i);
    // References are resolved only among this partition's own sets. The size test comes before
    // std::equal so that no more than the reference's 16 bytes are compared.
    const auto found =
        std::find_if(partition.Sets.begin(), partition.Sets.end(), [&](const auto& s) {
          const TBytes* uid = s.Find(kInstanceUID);
          return mxf::IsSet(s.Key, mxf::kIdentificationSet) && uid && uid->size() == 16 &&
                 std::equal(uid->begin(), uid->end(), ref);
        });
    if (found == partition.Sets.end())
      Damaged(Where(*preface) + ": Identification " + std::to_string(i + 1) + " of " +
              std::to_string(count) + " is no set of the header metadata");
    copy.Identifications.push_back(IdentificationOf(*found));
  }
  return copy;
}

// Offset is left out, since copies lie at different places by nature; the order of the
// identifications counts.
bool SameCopy(const TMXFCopy& a, const TMXFCopy& b) {
  if (a.LastModified != b.LastModified || a.Identifications.size() != b.Identifications.size())
    return false;
  for (std::size_t i = 0; i < a.Identifications.size(); ++i)
    if (!aaffile::SameIdentification(a.Identifications[i], b.Identifications[i])) return false;
  return true;
}

TMXFFile ReadMXF(formats::TByteReader& bytes) {
  std::optional<mxf::TMXFFile> file;
  try {
    file = mxf::ReadMXF(bytes);
  } catch (const mxf::EMXFError& e) {
    Damaged(e.what());
  }
  if (!file) throw EMXFFileError(EMXFFileError::TReason::NotMXF, "not an MXF file");
  TMXFFile result;
  result.OperationalPattern = mxf::ULText(file->Partitions.front().OperationalPattern);
  // Which copy to trust: the latest closed and complete, else the latest
  // closed, else the header's.
  const mxf::TPartition* trusted = nullptr;
  int rank = -1;
  for (const mxf::TPartition& p : file->Partitions) {
    static constexpr const char* kKinds[] = {"header", "body", "footer"};
    const bool metadata = p.HeaderByteCount > 0;
    // Kind's numeric value indexes kKinds, so the names must stay in the enumerators' order.
    result.Partitions.push_back(
        {kKinds[static_cast<int>(p.Kind)], p.Closed, p.Complete, p.Offset, metadata});
    if (!metadata) continue;
    // Every copy is decoded, so damage in one that would not be trusted still fails the whole
    // read.
    result.Copies.push_back(CopyOf(p));
    const int r = p.Closed && p.Complete ? 2 : p.Closed ? 1 : p.Offset == 0 ? 0 : -1;
    // With >=, the later of two equal ranks wins. An open header (0), a closed incomplete body (1)
    // and a closed complete footer (2) leave the footer trusted.
    if (r >= rank) rank = r, trusted = &p;
  }
  if (result.Copies.empty()) Damaged("no partition carries header metadata");
  // Matched by offset because Copies skips partitions without metadata, so its indexes differ from
  // those of Partitions.
  for (const TMXFCopy& c : result.Copies)
    if (c.Offset == (trusted ? trusted->Offset : result.Copies.front().Offset)) result.Trusted = c;
  for (const TMXFCopy& c : result.Copies)
    result.CopiesDisagree = result.CopiesDisagree || !SameCopy(c, result.Trusted);
  return result;
}

}  // namespace

TMXFFile ReadMXFFile(const std::string& path) {
  const platform::TReadFile file(path);
  if (!file.IsOpen()) throw EMXFFileError(EMXFFileError::TReason::CannotOpen, file.ErrorText());
  formats::TByteReader bytes(file);
  return ReadMXF(bytes);
}

TMXFFile ReadMXFFile(std::span<const std::byte> bytes) {
  formats::TByteReader reader(bytes);
  return ReadMXF(reader);
}

// Gives an empty list where the trusted copy has no identifications, and raises as ReadMXFFile
// does.
std::vector<TAAFIdentification> ReadMXFIdentifications(const std::string& path) {
  return ReadMXFFile(path).Trusted.Identifications;
}

}  // namespace aafpack
