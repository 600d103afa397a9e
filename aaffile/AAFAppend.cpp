// An identification appended to an AAF file's list, as the SDK appends one
// when a program saves a file it opened to modify, through our own
// compound-file writer: planned over the reader, written copy-on-write.
#include <aafpack/AAFFile.h>
#include <aafpack/AAFPack.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <variant>

#include "aaffile/AAFLayout.h"
#include "aaffile/AAFObjects.h"
#include "formats/Bytes.h"
#include "formats/cfb/CompoundFileEdit.h"
#include "platform/Platform.h"

namespace aafpack {
namespace aaffile {
namespace {

using formats::TCompoundFile;
using TEntryType = formats::TDirectoryEntry::TType;

// A text's units without its NUL: a value holds at most 65,535 bytes.
constexpr std::size_t kLongestText = 32766;

// What this library writes as its own, as the SDK writes its version and
// its platform.
constexpr aaf::aafProductVersion_t kOurToolkitVersion = {
    AAFPACK_VERSION_MAJOR, AAFPACK_VERSION_MINOR, AAFPACK_VERSION_PATCH, 0, 1 /* released */};
#if defined(_WIN64)
// Tested before _WIN32, which 64-bit Windows compilers define as well.
constexpr char16_t kOurPlatform[] = u"AAFPack (Win64)";
#elif defined(_WIN32)
constexpr char16_t kOurPlatform[] = u"AAFPack (Win32)";
#else
constexpr char16_t kOurPlatform[] = u"AAFPack (Linux)";
#endif

[[noreturn]] void Refused(const std::string& what) {
  throw EAAFFileError(EAAFFileError::TReason::Refused,
                      "the identification cannot be written: " + what);
}

// The current UTC time to the second, fraction 0. The day count is split off first and the rest
// becomes the time of day: 90,061 seconds after the epoch are day 1 and 3,661 seconds, so
// 1970-01-02 01:01:01.
TAAFTimeStamp Now() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  return {static_cast<std::int16_t>(int(date.year())),
          static_cast<std::uint8_t>(unsigned(date.month())),
          static_cast<std::uint8_t>(unsigned(date.day())),
          static_cast<std::uint8_t>(time.hours().count()),
          static_cast<std::uint8_t>(time.minutes().count()),
          static_cast<std::uint8_t>(time.seconds().count()),
          0};
}

// The limit leaves room for the NUL that TStoredOrder::Text adds: 32,766 units and the NUL are
// 65,534 bytes, while one more unit would make 65,536, which a 16-bit length cannot state.
std::u16string CheckedText(const aaf::aafCharacter* text, const char* name) {
  std::u16string units = AAFTextToUtf16(text);
  if (units.size() > kLongestText)
    Refused(std::string(name) + " is " + std::to_string(units.size()) +
            " units long, and the file holds at most " + std::to_string(kLongestText));
  return units;
}

}  // namespace
}  // namespace aaffile

TAAFIdentification AAFIdentificationOf(const TAAFProductIdent& ident) {
  using namespace aaffile;
  const TAAFProductIdentification identification(ident);
  const aaf::aafProductIdentification_t& r = *identification.Record();
  TAAFIdentification id;
  id.CompanyName = CheckedText(r.companyName, "CompanyName");
  id.ProductName = CheckedText(r.productName, "ProductName");
  id.ProductVersionString = CheckedText(r.productVersionString, "ProductVersionString");
  id.ProductVersion = *r.productVersion;
  id.ProductID = r.productID;
  id.ToolkitVersion = kOurToolkitVersion;
  id.Platform = kOurPlatform;
  return id;
}

namespace aaffile {
namespace {

// The identification of the component, as the file will hold it.
TAAFIdentification IdentificationOf(const TAAFProductIdent& ident, const TAAFTimeStamp& date) {
  TAAFIdentification id = AAFIdentificationOf(ident);
  id.Date = date;
  const platform::TGUID guid = platform::NewGUID();
  id.GenerationAUID = aaf::aafUID_t{guid.D1, guid.D2, guid.D3, {}};
  std::copy(std::begin(guid.D4), std::end(guid.D4), id.GenerationAUID->Data4);
  return id;
}

// A property of the table as its type is stored.
std::vector<std::byte> Encode(const TStoredOrder& o, const std::u16string& v) {
  return o.Text(v);
}
std::vector<std::byte> Encode(const TStoredOrder& o, const aaf::aafProductVersion_t& v) {
  return o.Version(v);
}
std::vector<std::byte> Encode(const TStoredOrder& o, const aaf::aafUID_t& v) {
  return o.AUID(v);
}
std::vector<std::byte> Encode(const TStoredOrder& o, const TAAFTimeStamp& v) {
  return o.TimeStamp(v);
}

// The element's properties that it holds, from the last of the class's
// down, as the SDK stores them.
std::vector<TPropertyValue> StoredIdentification(const TStoredOrder& o,
                                                 const TAAFIdentification& id) {
  std::vector<TPropertyValue> stored;
  for (auto p = std::rbegin(kAAFIdentificationProperties);
       p != std::rend(kAAFIdentificationProperties); ++p)
    std::visit(
        [&](auto member) {
          if (const auto& value = id.*member)
            stored.push_back({p->Pid, kFormData, Encode(o, *value)});
        },
        p->Member);
  return stored;
}

// The Header's properties with LastModified set and, where there was none,
// the identification list's reference.
std::vector<std::byte> StoredHeader(const TAAFLayout& layout, const TAAFTimeStamp& date) {
  // The whole stream is built again, since a changed or added property alters the entry table and
  // moves the values behind it. Other properties keep their form, bytes and place.
  const TStoredOrder o{layout.BigEndian};
  const TObjectProperties header(layout.HeaderProperties, "the Header's properties");
  std::vector<TPropertyValue> properties;
  bool dated = false;
  for (const TStoredProperty& p : header.Properties()) {
    properties.push_back({p.Pid, p.Form, {p.Value.begin(), p.Value.end()}});
    if (p.Pid == kLastModified) properties.back().Value = o.TimeStamp(date), dated = true;
  }
  // A Header that had no LastModified gets one at the end, so the date is stored exactly once
  // either way.
  if (!dated) properties.push_back({kLastModified, kFormData, o.TimeStamp(date)});
  // The reference's value is the collection's name with its NUL, 22 units or 44 bytes; the reader
  // derives the names of the index stream and the elements from it.
  if (!layout.List)
    properties.push_back({kIdentificationList, kFormStrongReferenceVector, o.Text(kListName)});
  return PropertiesStream(layout.BigEndian, properties);
}

// What to write and what to tell the caller. Both are complete before a byte is changed, which is
// what lets a dry run return the same report.
struct TPlanned {
  formats::TCompoundFileChange Change;
  TAAFAppended Appended;
};

TPlanned Plan(formats::TByteReader& bytes, const TAAFProductIdent& ident,
              const TAAFAppendOptions& options) {
  TAAFLayout layout;
  TPlanned planned;
  try {
    auto file = TCompoundFile::Open(bytes);
    if (!file) throw EAAFFileError(EAAFFileError::TReason::NotAAF, "not an AAF file");
    const TAAFFile before = ReadObjects(*file, &layout);
    const TAAFTimeStamp date = options.Date.value_or(Now());
    TAAFAppended& appended = planned.Appended;
    appended.Identification = IdentificationOf(ident, date);
    appended.Count = before.Identifications.size() + 1;
    appended.SizeBefore = bytes.Size();
    const TStoredOrder o{layout.BigEndian};
    const std::vector<std::byte> element =
        PropertiesStream(layout.BigEndian, StoredIdentification(o, appended.Identification));
    const std::vector<std::byte> header = StoredHeader(layout, date);

    // The next free key whose storage is not there: a removed element's
    // storage may have stayed behind.
    const std::string list = layout.List ? layout.List->Name : platform::Utf16ToUtf8(kListName);
    TVectorIndex index = layout.List ? layout.List->Index : TVectorIndex{};
    std::uint32_t key = index.FirstFree;
    for (std::uint32_t k : index.Keys)
      key = std::max(key, k + 1);
    while (file->Child(layout.Header, platform::Utf8ToUtf16Lossy(ElementName(list, key))))
      ++key;
    if (key == 0xFFFFFFFF) Refused("the list has no free key");
    index.Keys.push_back(key);
    index.FirstFree = key + 1;
    appended.Storage = ElementName(list, key);

    formats::TCompoundFileEdit edit(*file);
    const std::uint32_t storage =
        edit.Add(layout.Header, platform::Utf8ToUtf16Lossy(appended.Storage), TEntryType::Storage,
                 kIdentificationClass);
    edit.SetStream(edit.Add(storage, u"properties", TEntryType::Stream), element);
    edit.SetStream(layout.HeaderPropertiesEntry, header);
    // Where the Header names no list, an index left behind by a removed one
    // is no part of the file's objects: the new list's index takes its place.
    std::optional<std::uint32_t> index_entry;
    if (layout.List) index_entry = layout.List->IndexEntry;
    const std::u16string index_name = platform::Utf8ToUtf16Lossy(list + " index");
    if (!index_entry) index_entry = file->Child(layout.Header, index_name);
    if (index_entry && file->Entry(*index_entry).Type != TEntryType::Stream)
      Refused("the Header holds a storage named as the list's index");
    if (!index_entry) index_entry = edit.Add(layout.Header, index_name, TEntryType::Stream);
    edit.SetStream(*index_entry, IndexStream(layout.BigEndian, index));
    planned.Change = edit.Plan();
    edit.Prove(planned.Change, bytes, [&](TCompoundFile& changed) {
      const TAAFFile after = ReadObjects(changed, nullptr);
      if (after.Identifications.size() != appended.Count ||
          !SameIdentification(after.Identifications.back(), appended.Identification) ||
          after.Header.LastModified != date)
        Refused("the planned change would not read back as the list with the new element last");
      for (std::size_t i = 0; i + 1 < appended.Count; ++i)
        if (!SameIdentification(after.Identifications[i], before.Identifications[i]))
          Refused("the planned change would change identification " + std::to_string(i + 1));
    });
  } catch (const formats::ECompoundFileRefusal& e) {
    Refused(e.what());
  } catch (const formats::ECompoundFileError& e) {
    throw EAAFFileError(EAAFFileError::TReason::Damaged,
                        std::string("the compound file does not read: ") + e.what());
  }
  planned.Appended.SectorsWritten = planned.Change.Sectors.size() + 1;
  planned.Appended.SizeAfter = planned.Change.Size;
  return planned;
}

[[noreturn]] void WriteFailed(const std::string& reason) {
  throw EAAFFileError(EAAFFileError::TReason::WriteFailed, reason);
}

// Refused where the file system has no room for the sectors past the end.
void CheckRoom(const std::string& path, const TAAFAppended& appended) {
  const std::uint64_t growth =
      appended.SizeAfter > appended.SizeBefore ? appended.SizeAfter - appended.SizeBefore : 0;
  const auto room = platform::FreeSpace(path);
  if (growth && room && *room < growth)
    Refused("the file system has " + std::to_string(*room) + " bytes free, and the file grows by " +
            std::to_string(growth));
}

// The new sectors, then (once they are on the disk) the header that makes
// them the file's. A failure before the header leaves the file reading as
// it did, less the sectors added past its end where they can be cut off.
// Other openers wait until the last sync is done.
void Write(platform::TEditFile& file, const formats::TCompoundFileChange& change) {
  struct THold {
    platform::TEditFile& File;
    explicit THold(platform::TEditFile& file) : File(file) { File.BeginWrites(); }
    ~THold() { File.EndWrites(); }
  } hold(file);
  const std::uint64_t size = file.Size();
  std::uint64_t reached = size;  // as far as a write may have made the file
  const auto undo = [&](const std::string& reason) {
    if (reached > size && file.Truncate(size))
      WriteFailed(reason + "; the file reads as before, with up to " +
                  std::to_string(reached - size) +
                  " bytes past its old end that could not be cut off");
    WriteFailed(reason + "; the file is as it was");
  };
  for (const formats::TSectorWrite& w : change.Sectors) {
    reached = std::max(reached, w.Offset + w.Bytes.size());
    if (const auto error = file.WriteAt(w.Offset, w.Bytes)) undo(*error);
  }
  if (const auto error = file.Sync()) undo(*error);
  if (const auto error = file.WriteAt(0, change.Header)) undo(*error);
  if (const auto error = file.Sync())
    WriteFailed(*error + "; the identification is written, but may not be on the disk");
}

}  // namespace
}  // namespace aaffile

TAAFAppended AppendAAFIdentification(const std::string& path, const TAAFProductIdent& ident,
                                     const TAAFAppendOptions& options) {
  platform::TEditFile file(path);
  if (!file.IsOpen()) throw EAAFFileError(EAAFFileError::TReason::CannotOpen, file.ErrorText());
  formats::TByteReader bytes(file);
  const aaffile::TPlanned planned = aaffile::Plan(bytes, ident, options);
  aaffile::CheckRoom(path, planned.Appended);
  if (!options.DryRun) aaffile::Write(file, planned.Change);
  return planned.Appended;
}

// Errors of the plan are raised before bytes is touched. The resize may move the vector's storage,
// so reader must not be used after it.
TAAFAppended AppendAAFIdentification(std::vector<std::byte>& bytes, const TAAFProductIdent& ident,
                                     const TAAFAppendOptions& options) {
  formats::TByteReader reader(bytes);
  const aaffile::TPlanned planned = aaffile::Plan(reader, ident, options);
  if (!options.DryRun) {
    const formats::TCompoundFileChange& change = planned.Change;
    // Grows but never shrinks: 5,000 bytes with a planned size of 6,144 become 6,144, and with a
    // planned size of 4,096 stay 5,000.
    bytes.resize(static_cast<std::size_t>(std::max<std::uint64_t>(bytes.size(), change.Size)));
    for (const formats::TSectorWrite& w : change.Sectors)
      std::copy(w.Bytes.begin(), w.Bytes.end(),
                bytes.begin() + static_cast<std::ptrdiff_t>(w.Offset));
    std::copy(change.Header.begin(), change.Header.end(), bytes.begin());
  }
  return planned.Appended;
}

}  // namespace aafpack
