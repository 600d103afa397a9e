/*
 * Reads an AAF file's Header and identification list out of its compound file. The public
 * functions put a byte reader over a path or a span, ReadAAF opens the container, and ReadObjects
 * follows names: from the root's properties to the Header, from there to the list's index, and by
 * the index's keys to the element storages. An object's properties stream is parsed into a
 * TObjectProperties whose values are views into the stream's bytes, so those bytes must stay alive
 * while values are decoded. Appending calls ReadObjects too, first to learn where things lie and
 * then to prove its planned change.
 */
#include <aafpack/AAFFile.h>

#include <array>
#include <cstdio>
#include <memory>
#include <variant>

#include "aaffile/AAFLayout.h"
#include "aaffile/AAFObjects.h"
#include "formats/Bytes.h"
#include "formats/cfb/CompoundFile.h"
#include "platform/Platform.h"

namespace aafpack {
namespace aaffile {
namespace {

using formats::TCompoundFile;
using TEntryType = formats::TDirectoryEntry::TType;

// Streams as long as the format lets a properties stream or an index be.
constexpr std::uint64_t kLongestStream = std::uint64_t{16} << 20;

// Null for a pid outside the table, which is how IdentificationOf tells the properties it lists as
// Unknown.
const TAAFIdentificationProperty* Defined(std::uint16_t pid) {
  for (const TAAFIdentificationProperty& p : kAAFIdentificationProperties)
    if (p.Pid == pid) return &p;
  return nullptr;
}

// The child of `storage` named `name` of `type`; nothing where there is none.
std::optional<std::uint32_t> ChildOf(TCompoundFile& file, std::uint32_t storage,
                                     const std::string& name, TEntryType type) {
  const auto id = file.Child(storage, platform::Utf8ToUtf16Lossy(name));
  // A child of the right name but another type counts as absent, so a storage called "properties"
  // is not taken for the stream.
  if (!id || file.Entry(*id).Type != type) return std::nullopt;
  return id;
}

// The stream `name` of `storage`, nothing where there is none.
std::optional<std::vector<std::byte>> StreamOf(TCompoundFile& file, std::uint32_t storage,
                                               const std::string& name) {
  const auto id = ChildOf(file, storage, name, TEntryType::Stream);
  if (!id) return std::nullopt;
  return file.Stream(*id, kLongestStream);
}

// Absence is damage here, unlike in StreamOf: an object that a reference or the index names cannot
// be read without its properties.
std::vector<std::byte> PropertiesOf(TCompoundFile& file, std::uint32_t storage,
                                    const std::string& where) {
  auto bytes = StreamOf(file, storage, "properties");
  if (!bytes) Damaged(where + " has no properties stream");
  return std::move(*bytes);
}

// A value of a data property, its length checked: nothing where it is absent.
const TStoredProperty* DataOf(const TObjectProperties& object, std::uint16_t pid,
                              std::size_t length, const std::string& where) {
  const TStoredProperty* p = object.Find(pid);
  if (!p) return nullptr;
  if (p->Form != kFormData)
    Damaged(where + ": property " + Hex4(pid) + " is of stored form " + Hex4(p->Form) +
            ", not data");
  // A `length` of 0 accepts any size, as texts need. Any other must match exactly, so callers can
  // index the value without checking it again.
  if (length && p->Value.size() != length)
    Damaged(where + ": property " + Hex4(pid) + " is " + std::to_string(p->Value.size()) +
            " bytes, not " + std::to_string(length));
  return p;
}

// The name that a reference property holds: UTF-16 ending in a NUL.
std::string ReferenceName(const TObjectProperties& object, std::uint16_t pid, std::uint16_t form,
                          const std::string& where) {
  const TStoredProperty* p = object.Find(pid);
  // DataOf lets an absent property pass, but a reference has to be there: without the root's, the
  // Header cannot be found.
  if (!p) Damaged(where + " has no property " + Hex4(pid));
  if (p->Form != form)
    Damaged(where + ": property " + Hex4(pid) + " is of stored form " + Hex4(p->Form) + ", not " +
            Hex4(form));
  return platform::Utf16ToUtf8(object.Text(*p, "property " + Hex4(pid)));
}

std::optional<TAAFTimeStamp> TimeStampOf(const TObjectProperties& o, std::uint16_t pid,
                                         const std::string& where) {
  const TStoredProperty* p = DataOf(o, pid, 8, where);
  if (!p) return std::nullopt;
  return StoredTimeStamp(p->Value, o.BigEndian());
}

std::optional<aaf::aafUID_t> AUIDOf(const TObjectProperties& o, std::uint16_t pid,
                                    const std::string& where) {
  const TStoredProperty* p = DataOf(o, pid, 16, where);
  if (!p) return std::nullopt;
  return StoredUID(p->Value, o.BigEndian());
}

// Four UInt16, then the release type in one byte.
std::optional<aaf::aafProductVersion_t> VersionOf(const TObjectProperties& o, std::uint16_t pid,
                                                  const std::string& where) {
  const TStoredProperty* p = DataOf(o, pid, 9, where);
  if (!p) return std::nullopt;
  // The four numbers sit at offsets 0, 2, 4 and 6 in the stream's byte order and the type at
  // offset 8, which together make the 9 bytes that DataOf has checked.
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(o.Number(p->Value, at, 2));
  };
  return aaf::aafProductVersion_t{u16(0), u16(2), u16(4), u16(6),
                                  std::to_integer<aaf::aafInt32>(p->Value[8])};
}

std::optional<std::u16string> TextOf(const TObjectProperties& o, std::uint16_t pid,
                                     const std::string& where) {
  const TStoredProperty* p = DataOf(o, pid, 0, where);
  if (!p) return std::nullopt;
  // The pid must be one of the table's, since Defined gives null for others and its result is
  // dereferenced at once.
  return o.Text(*p, Defined(pid)->Name);
}

// A property of the table read as its type is stored.
void Decode(const TObjectProperties& o, std::uint16_t pid, const std::string& where,
            std::optional<std::u16string>& value) {
  value = TextOf(o, pid, where);
}
void Decode(const TObjectProperties& o, std::uint16_t pid, const std::string& where,
            std::optional<aaf::aafProductVersion_t>& value) {
  value = VersionOf(o, pid, where);
}
void Decode(const TObjectProperties& o, std::uint16_t pid, const std::string& where,
            std::optional<aaf::aafUID_t>& value) {
  value = AUIDOf(o, pid, where);
}
void Decode(const TObjectProperties& o, std::uint16_t pid, const std::string& where,
            std::optional<TAAFTimeStamp>& value) {
  value = TimeStampOf(o, pid, where);
}

// Goes over the table first, to fill the fields and note required properties that are absent, then
// over the stream, to list what the table does not define. Neither finding fails the read, but a
// defined property of the wrong form or length does.
TAAFIdentification IdentificationOf(TCompoundFile& file, std::uint32_t storage,
                                    const std::string& where) {
  const std::vector<std::byte> stream = PropertiesOf(file, storage, where);
  const TObjectProperties o(stream, where + "/properties");
  TAAFIdentification id;
  for (const TAAFIdentificationProperty& p : kAAFIdentificationProperties) {
    // The table holds a pointer to a member for each property, and that member's type picks the
    // Decode overload: a text goes through TextOf, a time stamp through TimeStampOf.
    std::visit([&](auto member) { Decode(o, p.Pid, where, id.*member); }, p.Member);
    if (p.Required && !o.Find(p.Pid)) id.Missing.emplace_back(p.Name);
  }
  // An unknown property is kept as its pid, form and length, without its value.
  for (const TStoredProperty& p : o.Properties())
    if (!Defined(p.Pid)) id.Unknown.push_back({p.Pid, p.Form, p.Value.size()});
  return id;
}

// An absent property leaves its field unset or as TAAFHeader initializes it; one present in
// another form or length raises Damaged.
TAAFHeader HeaderOf(const TObjectProperties& o, const std::string& where) {
  TAAFHeader header;
  if (const auto* p = DataOf(o, kByteOrder, 2, where))
    header.ByteOrder = static_cast<std::uint16_t>(o.Number(p->Value, 0, 2));
  header.LastModified = TimeStampOf(o, kLastModified, where);
  if (const auto* p = DataOf(o, kVersion, 2, where)) {
    // Two single bytes, major first, so the byte order plays no part: 01 02 is version 1.2 in
    // either order.
    header.VersionMajor = std::to_integer<std::uint8_t>(p->Value[0]);
    header.VersionMinor = std::to_integer<std::uint8_t>(p->Value[1]);
  }
  if (const auto* p = DataOf(o, kObjectModelVersion, 4, where))
    header.ObjectModelVersion = static_cast<std::uint32_t>(o.Number(p->Value, 0, 4));
  header.OperationalPattern = AUIDOf(o, kOperationalPattern, where);
  return header;
}

[[noreturn]] void NotAAF() {
  throw EAAFFileError(EAAFFileError::TReason::NotAAF, "not an AAF file");
}

}  // namespace

TAAFFile ReadObjects(TCompoundFile& file, TAAFLayout* layout) {
  TAAFFile result;
  result.SectorSize = file.SectorSize();
  // AAF's root class, a root properties stream and a Header: an AAF file.
  const formats::TDirectoryEntry& root = file.Entry(0);
  // Up to the root's properties stream a mismatch means some other kind of compound file, hence
  // NotAAF. From there on the file counts as AAF, and a reference or stream that does not fit is
  // Damaged.
  if (root.Type != TEntryType::Root) NotAAF();
  if (root.ClassID != kRootClass) NotAAF();
  const auto root_stream = StreamOf(file, 0, "properties");
  if (!root_stream) NotAAF();
  const TObjectProperties root_properties(*root_stream, "properties");
  const std::string header_name =
      ReferenceName(root_properties, kRootHeader, kFormStrongReference, "the root");
  const auto header = ChildOf(file, 0, header_name, TEntryType::Storage);
  if (!header) Damaged("the root names the Header " + header_name + ", which is not there");
  const std::vector<std::byte> header_stream = PropertiesOf(file, *header, header_name);
  const TObjectProperties header_properties(header_stream, header_name + "/properties");
  result.Header = HeaderOf(header_properties, header_name);
  if (layout) {
    // Filled before the list is looked for, so that a Header without one still yields its place.
    // List is then left unset, which tells the writer to create the list.
    layout->Header = *header;
    layout->HeaderProperties = header_stream;
    layout->BigEndian = header_properties.BigEndian();
    // PropertiesOf has already read this stream, so the child is known to exist and can be
    // dereferenced.
    layout->HeaderPropertiesEntry = *ChildOf(file, *header, "properties", TEntryType::Stream);
  }
  // A Header without a list has no identification; appending one makes it.
  if (!header_properties.Find(kIdentificationList)) return result;

  // The order and the keys from the vector's index, never from the storages
  // that happen to be there.
  const std::string list = ReferenceName(header_properties, kIdentificationList,
                                         kFormStrongReferenceVector, header_name);
  const auto index_entry = ChildOf(file, *header, list + " index", TEntryType::Stream);
  if (!index_entry) Damaged(header_name + " has no index stream \"" + list + " index\"");
  const std::vector<std::byte> index = file.Stream(*index_entry, kLongestStream);
  TVectorIndex keys =
      ReadVectorIndex(index, header_properties.BigEndian(), header_name + "/" + list + " index");
  // The index's order becomes the order of Identifications: keys 3, 1 give element {3} first and
  // {1} second.
  for (std::uint32_t key : keys.Keys) {
    const std::string name = ElementName(list, key);
    const auto element = ChildOf(file, *header, name, TEntryType::Storage);
    if (!element) Damaged("the index names " + name + ", which is not there");
    result.Identifications.push_back(IdentificationOf(file, *element, header_name + "/" + name));
  }
  // The keys are moved away here, so this has to stay after the loop that walks them.
  if (layout) layout->List = TAAFLayout::TList{list, *index_entry, std::move(keys)};
  return result;
}

namespace {

// An empty result from Open is reported as NotAAF, and an exception from the compound-file layer
// becomes Damaged with its text kept, so callers need not know that layer's error type.
TAAFFile ReadAAF(formats::TByteReader& bytes) {
  try {
    auto file = TCompoundFile::Open(bytes);
    if (!file) NotAAF();
    return ReadObjects(*file, nullptr);
  } catch (const formats::ECompoundFileError& e) {
    throw EAAFFileError(EAAFFileError::TReason::Damaged,
                        std::string("the compound file does not read: ") + e.what());
  }
}

}  // namespace
}  // namespace aaffile

TAAFFile ReadAAFFile(const std::string& path) {
  const platform::TReadFile file(path);
  // Checked before a reader is put over the file, so a path that does not open is reported as
  // CannotOpen with the platform's text and not as a damaged file.
  if (!file.IsOpen()) throw EAAFFileError(EAAFFileError::TReason::CannotOpen, file.ErrorText());
  formats::TByteReader bytes(file);
  return aaffile::ReadAAF(bytes);
}

TAAFFile ReadAAFFile(std::span<const std::byte> bytes) {
  formats::TByteReader reader(bytes);
  return aaffile::ReadAAF(reader);
}

// The whole read of ReadAAFFile takes place, so a damaged Header raises here too although it is
// not returned.
std::vector<TAAFIdentification> ReadAAFIdentifications(const std::string& path) {
  return ReadAAFFile(path).Identifications;
}

}  // namespace aafpack
