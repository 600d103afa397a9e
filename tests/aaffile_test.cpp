// The identification list of an AAF file, read without the SDK: files
// written here from the format's facts read back to the values written, and
// damaged ones are refused with their reason.
#include <gtest/gtest.h>

#include <aafpack/AAFFile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/cfb/CompoundFile.h"
#include "support/AAFWriter.h"
#include "support/AafIdentRun.h"
#include "support/Fixtures.h"

namespace aafpack {
namespace {

using testing::TBytes;
using testing::TempPath;
using testing::TEntry;
using testing::TOrder;
using testing::TProperty;

using testing::Header;
using testing::Identification;
using testing::kGeneration;
using testing::kProductID;

// Writes `entries` as a compound file under a temporary name and returns its path, so that a call
// can stand as the argument of a read. A failed write is recorded under `name` but does not stop
// the test; the read that follows then fails as well.
std::string Written(const std::string& name, const std::vector<TEntry>& entries,
                    unsigned sectorSize = 4096,
                    const std::uint8_t* rootClass = testing::kRootClass) {
  const std::string path = TempPath(name);
  EXPECT_TRUE(testing::WriteCompoundFile(path, entries, sectorSize, rootClass)) << name;
  return path;
}

// Goes through both byte orders and both sector sizes, four files in all. The label `row`, "B 512"
// for instance, says which of them a failed check belongs to.
TEST(AAFFileTest, ReadsTheHeaderAndEachIdentificationAsWritten) {
  for (const bool big : {false, true})
    for (const unsigned sector : {512u, 4096u}) {
      const TOrder o{big};
      const std::string path =
          Written("whole.aaf",
                  testing::AAFEntries(o, Header(o), {Identification(o, u"Digidesign")}), sector);
      const TAAFFile file = ReadAAFFile(path);
      const std::string row = std::string(big ? "B " : "L ") + std::to_string(sector);
      EXPECT_EQ(file.SectorSize, sector) << row;
      // The two bytes of each mark are equal, so the value reads the same in either byte order and
      // shows which one the writer used.
      EXPECT_EQ(file.Header.ByteOrder, big ? 0x4D4D : 0x4949) << row;
      EXPECT_EQ(file.Header.LastModified, (TAAFTimeStamp{2024, 1, 7, 14, 55, 5, 0})) << row;
      EXPECT_EQ(file.Header.VersionMajor, 1);
      EXPECT_EQ(file.Header.VersionMinor, 2);
      EXPECT_EQ(file.Header.ObjectModelVersion, 1u) << row;
      EXPECT_EQ(file.Header.OperationalPattern, kGeneration) << row;
      // Asserted, not expected: the next line takes element 0, which an empty list does not have.
      // The optional versions below are asserted for the same reason, before they are
      // dereferenced.
      ASSERT_EQ(file.Identifications.size(), 1u) << row;
      const TAAFIdentification& id = file.Identifications[0];
      EXPECT_EQ(id.CompanyName, u"Digidesign") << row;
      EXPECT_EQ(id.ProductName, u"ProTools");
      ASSERT_TRUE(id.ProductVersion);
      EXPECT_EQ(id.ProductVersion->major, 23) << row;
      EXPECT_EQ(id.ProductVersion->minor, 12);
      EXPECT_EQ(id.ProductVersion->tertiary, 0);
      EXPECT_EQ(id.ProductVersion->patchLevel, 136) << row;
      EXPECT_EQ(id.ProductVersion->type, 1);
      EXPECT_EQ(id.ProductVersionString, u"23.12.0.136");
      EXPECT_EQ(id.ProductID, kProductID) << row;
      EXPECT_EQ(id.Date, (TAAFTimeStamp{2024, 1, 7, 14, 55, 5, 0})) << row;
      ASSERT_TRUE(id.ToolkitVersion);
      EXPECT_EQ(id.ToolkitVersion->tertiary, 6);
      EXPECT_EQ(id.ToolkitVersion->type, 4);
      EXPECT_EQ(id.Platform, u"AAFSDK (Linux)");
      EXPECT_EQ(id.GenerationAUID, kGeneration) << row;
    }
}

// The index is the truth: its order and its keys, whatever storages stand
// beside the elements.
TEST(AAFFileTest, TakesTheOrderAndTheKeysFromTheIndex) {
  // The keys 0x1a, 0 and 1 go to "third", "first" and "second". A reader that sorted by key would
  // return first, second, third; the index order gives third first, and the key 0x1a also needs
  // its storage found by a hexadecimal name.
  const TOrder o;
  auto entries = testing::AAFEntries(
      o, Header(o),
      {Identification(o, u"third"), Identification(o, u"first"), Identification(o, u"second")},
      {0x1a, 0, 1});
  // A removed element's storage, left behind.
  entries.push_back({std::string("Header-2/") + testing::kList + "{5}/", {}});
  // The leftover storage has properties that read well, so a reader that listed the storages
  // instead of following the index would return four identifications, not three.
  entries.push_back({std::string("Header-2/") + testing::kList + "{5}/properties",
                     o.Properties(Identification(o, u"removed"))});
  const auto ids = ReadAAFIdentifications(Written("keys.aaf", entries));
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0].CompanyName, u"third");
  EXPECT_EQ(ids[1].CompanyName, u"first");
  EXPECT_EQ(ids[2].CompanyName, u"second");
}

// Writes one identification for each release type and then one for each text, all in a single
// file. The list keeps its order, so elements 0 to 7 are checked against `types` and elements 8 to
// 12 against `texts`.
TEST(AAFFileTest, KeepsEveryReleaseTypeAndTextAsStored) {
  const TOrder o;
  std::vector<std::vector<TProperty>> ids;
  const std::uint8_t types[] = {0, 1, 2, 3, 4, 5, 6, 255};
  for (std::uint8_t type : types)
    ids.push_back(Identification(o, u"x", type));
  const std::u16string texts[] = {u"", u"Gr\u00fc\u00dfe \u65e5\u672c", u"\U0001F600",
                                  std::u16string(1, char16_t(0xD800)) + u"lone",
                                  std::u16string(16382, u'a')};
  for (const std::u16string& text : texts)
    ids.push_back(Identification(o, text));
  const auto read =
      ReadAAFIdentifications(Written("types.aaf", testing::AAFEntries(o, Header(o), ids)));
  // Stops the test on a wrong count, since both loops below index `read` by the sizes of the
  // arrays.
  ASSERT_EQ(read.size(), ids.size());
  for (std::size_t i = 0; i < std::size(types); ++i)
    EXPECT_EQ(read[i].ProductVersion->type, types[i]) << int{types[i]};
  for (std::size_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ(read[std::size(types) + i].CompanyName, texts[i]) << i;
}

// A property that is not stored comes back as an empty optional, not as a zero or an empty text,
// and its absence does not make the file damaged. The Header here has no properties at all, the
// identification three.
TEST(AAFFileTest, AnAbsentPropertyIsAbsent) {
  const TOrder o;
  const std::vector<TProperty> bare = {{0x3C01, 0x82, o.Text(u"Company")},
                                       {0x3C02, 0x82, o.Text(u"Product")},
                                       {0x3C04, 0x82, o.Text(u"1.0")}};
  const TAAFFile file = ReadAAFFile(Written("bare.aaf", testing::AAFEntries(o, {}, {bare})));
  EXPECT_FALSE(file.Header.ByteOrder);
  EXPECT_FALSE(file.Header.OperationalPattern);
  const TAAFIdentification& id = file.Identifications.at(0);
  EXPECT_EQ(id.ProductVersionString, u"1.0");
  EXPECT_FALSE(id.ProductVersion);
  EXPECT_FALSE(id.ToolkitVersion);
  EXPECT_FALSE(id.Platform);
  EXPECT_FALSE(id.ProductID);
  EXPECT_FALSE(id.Date);
  EXPECT_FALSE(id.GenerationAUID);
}

// Each kind of damage: the reason, and no read past what the file holds.
TEST(AAFFileTest, RefusesADamagedFileWithItsReason) {
  const TOrder o;
  const std::string element = std::string("Header-2/") + testing::kList + "{0}/properties";
  const std::string index = std::string("Header-2/") + testing::kList + " index";
  // Builds a good file's entries and replaces the bytes of the one at `path`, so each row has a
  // single fault. A path that matches no entry would leave the file whole, and the row would then
  // fail with "read".
  const auto with = [&](const std::string& path, TBytes bytes) {
    auto entries = testing::AAFEntries(o, Header(o), {Identification(o, u"c")});
    for (TEntry& e : entries)
      if (e.Path == path) e.Bytes = std::move(bytes);
    return entries;
  };
  // The list of properties still gives the full lengths, so the last value now ends three bytes
  // after the stream does.
  auto truncated = o.Properties(Identification(o, u"c"));
  truncated.resize(truncated.size() - 3);
  auto past_end = o.Properties({{0x3C01, 0x82, o.Text(u"c")}});
  // The stream opens with 4 bytes, then come the pid and the stored form with 2 bytes each, so the
  // length starts at byte 8. The text "c" and its NUL take 4 bytes; the length now claims 64.
  past_end[8] = 0x40;  // the length of the one value
  // Three numbers of 4 bytes stand before the keys, the first of them the count of elements. Of
  // these 16 bytes 12 are taken by them, which leaves room for one key where the count says 3.
  TBytes more_keys;
  o.Put(more_keys, 3, 4), o.Put(more_keys, 3, 4), o.Put(more_keys, 0xFFFFFFFF, 4),
      o.Put(more_keys, 0, 4);
  // The count of 1 agrees with the size here; the fault is the key 7, for which no storage {7}
  // exists.
  TBytes missing_key;
  o.Put(missing_key, 1, 4), o.Put(missing_key, 1, 4), o.Put(missing_key, 0xFFFFFFFF, 4),
      o.Put(missing_key, 7, 4);
  auto bad_order = o.Properties(Identification(o, u"c"));
  // The first byte of a properties stream tells its byte order, 'L' or 'B'. 'X' is 0x58, the value
  // the reason quotes.
  bad_order[0] = 'X';
  auto stored_twice = Identification(o, u"c");
  stored_twice.push_back({0x3C02, 0x82, o.Text(u"again")});
  const auto twice = o.Properties(stored_twice);
  // Three bytes are one UTF-16 unit and half of another, so the length is refused before there is
  // a text to speak of.
  const auto odd_text = o.Properties({{0x3C01, 0x82, {0x41, 0x00, 0x00}}});
  const auto short_date = o.Properties({{0x3C06, 0x82, {0xe8, 0x07, 1}}});
  // The value has the 16 bytes an AUID needs, so the stored form is the sole thing to object to.
  const auto wrong_form = o.Properties({{0x3C05, 0x22, o.AUID(kProductID)}});
  auto header_vector_as_data = Header(o);
  // `reason` is a part of the message, not the whole of it, so the text around it can change
  // without touching the rows. Numbers in it, such as "16 bytes hold 1", follow from the bytes
  // built above and must change with them.
  const struct {
    const char* name;
    std::vector<TEntry> entries;
    const char* reason;
  } rows[] = {
      {"a truncated properties stream", with(element, truncated), "run past the stream's end"},
      {"a property length past its stream", with(element, past_end), "run past the stream's end"},
      {"an index that names more elements than it holds", with(index, more_keys),
       "names 3 elements, its 16 bytes hold 1"},
      {"an index key without its storage", with(index, missing_key),
       "the index names Identifi-ionList-3b06{7}, which is not there"},
      {"an index of 5 bytes", with(index, {1, 0, 0, 0, 0}), "index is 5 bytes"},
      {"a byte order that is neither", with(element, bad_order), "byte order 0x0058"},
      {"a property stored twice", with(element, twice), "property 0x3C02 is stored twice"},
      {"a text of an odd length", with(element, odd_text), "CompanyName is 3 bytes"},
      {"a date of 3 bytes", with(element, short_date), "property 0x3C06 is 3 bytes, not 8"},
      {"a data property stored as a reference", with(element, wrong_form),
       "property 0x3C05 is of stored form 0x0022, not data"},
      {"a Header without its properties", with("Header-2/properties", {}), "is 0 bytes"},
  };
  for (const auto& row : rows) {
    // A read that succeeds reaches ADD_FAILURE and names its row. An exception of another type is
    // not caught here and ends the whole test as failed.
    try {
      ReadAAFFile(Written("damaged.aaf", row.entries));
      ADD_FAILURE() << row.name << ": read";
    } catch (const EAAFFileError& e) {
      EXPECT_EQ(e.Reason, EAAFFileError::TReason::Damaged) << row.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(row.reason), std::string::npos)
          << row.name << ": " << e.what();
      // `rfind` with position 0 matches at the start alone, so this asks for a prefix: the fault
      // is in the list, not in the container.
      EXPECT_EQ(std::string(e.what()).rfind("the identification list does not read: ", 0), 0u);
    }
  }
}

// What the SDK reads in an Identification that breaks its rules, read so:
// a text up to its first NUL or, without one, to its end; a required
// property absent said by name; a property the class lacks kept by pid.
TEST(AAFFileTest, ReadsAnIdentificationAsTheSDKReadsIt) {
  const TOrder o;
  // A complete identification less the properties named. Rows add a changed property back at the
  // end, so the reader must find it by pid wherever it stands.
  const auto without = [&](std::initializer_list<std::uint16_t> pids) {
    auto id = Identification(o, u"c");
    std::erase_if(id, [pids](const TProperty& p) { return std::ranges::count(pids, p.Pid) > 0; });
    return id;
  };
  // The generation's 16 bytes are stored under 0x3C0A instead of 0x3C09. The reader must not take
  // them for GenerationAUID: it reports that name as missing and keeps 0x3C0A with its form and
  // size. The second unknown property, "x" and a NUL, has 4 bytes; its form 0x22, refused above
  // for a known data property, is kept as stored.
  auto unknown = without({0x3C09});
  unknown.push_back({0x3C0A, 0x82, o.AUID(kGeneration)});
  unknown.push_back({0x8001, 0x22, o.Text(u"x")});
  auto inner_nul = without({0x3C01});
  // The length 5 is given because a string made from the literal alone would end at the NUL and
  // hold just "ab".
  inner_nul.push_back({0x3C01, 0x82, o.Text(std::u16string(u"ab\0cd", 5))});
  auto no_nul = without({0x3C01});
  no_nul.push_back({0x3C01, 0x82, {}});
  // Put writes the two units by themselves, because Text would add the final NUL this row must
  // lack.
  o.Put(no_nul.back().Value, 'A', 2), o.Put(no_nul.back().Value, 'B', 2);
  // Present with no bytes differs from absent: it reads as an empty text and is not listed in
  // `Missing`, while the row without CompanyName gives no value and is listed.
  auto empty = without({0x3C01});
  empty.push_back({0x3C01, 0x82, {}});
  // `missing` names required properties alone: leaving out 0x3C08, which is optional, reports
  // nothing.
  const struct {
    const char* name;
    std::vector<TProperty> properties;
    std::optional<std::u16string> company;
    std::vector<std::string> missing;
    std::vector<TAAFUnknownProperty> unknown;
  } rows[] = {
      {"all nine", Identification(o, u"c"), u"c", {}, {}},
      {"a required property under an unknown pid",
       unknown,
       u"c",
       {"GenerationAUID"},
       {{0x3C0A, 0x82, 16}, {0x8001, 0x22, 4}}},
      {"no CompanyName, no Date",
       without({0x3C01, 0x3C06}),
       std::nullopt,
       {"CompanyName", "Date"},
       {}},
      {"an optional property absent", without({0x3C08}), u"c", {}, {}},
      {"a NUL inside a text", inner_nul, u"ab", {}, {}},
      {"a text without its final NUL", no_nul, u"AB", {}, {}},
      {"a text of no bytes", empty, u"", {}, {}},
  };
  for (const auto& row : rows) {
    const auto ids = ReadAAFIdentifications(
        Written("sdk.aaf", testing::AAFEntries(o, Header(o), {row.properties})));
    ASSERT_EQ(ids.size(), 1u) << row.name;
    EXPECT_EQ(ids[0].CompanyName, row.company) << row.name;
    EXPECT_EQ(ids[0].Missing, row.missing) << row.name;
    EXPECT_EQ(ids[0].Unknown, row.unknown) << row.name;
  }
}

// Each fault of the compound file itself, made in a file that libgsf wrote
// with 512-byte sectors: named as the container's, never "not an AAF file".
TEST(AAFFileTest, NamesEachFaultOfTheCompoundFile) {
  const TOrder o;
  const std::string path = Written(
      "container.aaf",
      testing::AAFEntries(o, Header(o), {Identification(o, u"first"), Identification(o, u"last")}),
      512);
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::byte> good = [&] {
    // The stream iterator yields `char`, which does not convert to std::byte, so the bytes are
    // copied over in a second step. The inner parentheses keep the line from being parsed as a
    // function declaration.
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
  }();
  // Where the parts are, as our reader finds them.
  const auto u32 = [](const std::vector<std::byte>& b, std::size_t at) {
    return std::uint32_t(std::to_integer<std::uint32_t>(b[at]) |
                         std::to_integer<std::uint32_t>(b[at + 1]) << 8 |
                         std::to_integer<std::uint32_t>(b[at + 2]) << 16 |
                         std::to_integer<std::uint32_t>(b[at + 3]) << 24);
  };
  // Takes the file by value and returns the changed copy, so `good` stays whole for the next row
  // and for the check after the loop.
  const auto put = [](std::vector<std::byte> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + std::size_t(i)] = std::byte((v >> (8 * i)) & 0xFF);
    return b;
  };
  formats::TByteReader reader(good);
  auto cfb = formats::TCompoundFile::Open(reader);
  ASSERT_TRUE(cfb);
  // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512; sector 0 is at 512.
  // Offset 0x4C names the first FAT sector and 0x30 the first directory sector.
  const std::size_t fat = (std::size_t{u32(good, 0x4C)} + 1) * 512;
  const std::size_t root = (std::size_t{u32(good, 0x30)} + 1) * 512;  // entry 0
  // The root entry's start is the first sector of the mini stream, and its FAT entry is at `fat +
  // 4 * mini`. That offset holds while `mini` is below 128, the number of entries in one FAT
  // sector of 512 bytes.
  const std::uint32_t mini = cfb->Entry(0).Start;
  const auto properties = cfb->Child(0, u"properties");
  // Directory entries have 128 bytes, four to a sector. The rows compute `root + 128 *
  // *properties`, which holds for entries 0 to 3; a later one could lie in a sector elsewhere in
  // the file.
  ASSERT_TRUE(properties && *properties < 4) << "in the directory's first sector";
  std::vector<std::byte> cut = good;
  cut.resize(good.size() / 2);
  // Each row changes one number. The mini stream's first FAT entry is set to its own sector, to
  // one beyond the FAT, or to 0xFFFFFFFF, the mark of a free sector. At 0x4C of the root entry is
  // its child: 0 makes the root its own child. At 0x78 is a size: 128 leaves the mini stream two
  // mini sectors of 64 bytes, and 4000 is more than the properties' chain holds yet below 4096, so
  // the stream is still looked up in the mini stream.
  const struct {
    const char* name;
    std::vector<std::byte> bytes;
    const char* reason;
  } rows[] = {
      {"a file cut short", cut, "the file is cut short: "},
      {"a file cut within its header", {good.begin(), good.begin() + 300}, "its header needs 512"},
      {"a chain that loops", put(good, fat + 4 * mini, mini), "the mini stream's chain loops"},
      {"a chain past the FAT", put(good, fat + 4 * mini, 0x00FFFFF0), "chain runs past the FAT"},
      {"a chain that reaches a free sector", put(good, fat + 4 * mini, 0xFFFFFFFF),
       "chain reaches a free sector"},
      {"a sibling tree that loops", put(good, root + 0x4C, 0), "loop at directory entry 0"},
      {"a child past the directory", put(good, root + 0x4C, 100000),
       "directory entry 100000 lies past the directory"},
      {"a mini stream shorter than its streams", put(good, root + 0x78, 128),
       "the mini stream is 128 bytes, shorter than the stream"},
      {"a stream longer than its chain", put(good, root + 128 * *properties + 0x78, 4000),
       "the stream \"properties\"'s mini chain is shorter than its size"},
  };
  for (const auto& row : rows) {
    try {
      ReadAAFFile(row.bytes);
      ADD_FAILURE() << row.name << ": read";
    } catch (const EAAFFileError& e) {
      EXPECT_EQ(e.Reason, EAAFFileError::TReason::Damaged) << row.name << ": " << e.what();
      const std::string what = e.what();
      // The prefix tells the container's faults from those of the identification list, which have
      // a prefix of their own.
      EXPECT_EQ(what.rfind("the compound file does not read: ", 0), 0u) << row.name << ": " << what;
      EXPECT_NE(what.find(row.reason), std::string::npos) << row.name << ": " << what;
    }
  }
  // The control: without an edit the same bytes read, so each refusal above comes from its one
  // change.
  EXPECT_EQ(ReadAAFFile(good).Identifications.size(), 2u) << "the unchanged file reads";
}

// Separates a file of another kind from a damaged one. A missing root properties stream means
// NotAAF, whereas the empty Header properties in the test of damaged files mean Damaged.
TEST(AAFFileTest, RefusesWhatIsNoAAFFile) {
  const TOrder o;
  const std::string zip = TempPath("archive.zip");
  // The temporary stream is destroyed at the end of the statement, so the bytes are written and
  // the file closed before it is read.
  std::ofstream(zip, std::ios::binary) << "PK\x03\x04 not a compound file at all, but long enough";
  const std::string empty = TempPath("empty.aaf");
  // Opening the stream is enough to create the file; nothing is written to it.
  std::ofstream(empty, std::ios::binary).flush();
  const std::uint8_t other_class[16] = {1};
  // Messages are compared whole here. They do not contain the path, which the command puts in
  // front itself, as its error output in the last test shows. The text for a missing file is the
  // system's own.
  const struct {
    const char* name;
    std::string path;
    EAAFFileError::TReason reason;
    const char* message;
  } rows[] = {
      {"a ZIP archive", zip, EAAFFileError::TReason::NotAAF, "not an AAF file"},
      {"an empty file", empty, EAAFFileError::TReason::NotAAF, "not an AAF file"},
      {"a compound file of another class",
       Written("other.aaf", testing::AAFEntries(o, Header(o), {}), 512, other_class),
       EAAFFileError::TReason::NotAAF, "not an AAF file"},
      {"a compound file without a root properties stream",
       Written("bare.aaf", {{"Header-2/", {}}}, 512), EAAFFileError::TReason::NotAAF,
       "not an AAF file"},
      {"no file", TempPath("missing.aaf"), EAAFFileError::TReason::CannotOpen,
       "No such file or directory"},
  };
  for (const auto& row : rows) {
    try {
      ReadAAFFile(row.path);
      ADD_FAILURE() << row.name << ": read";
    } catch (const EAAFFileError& e) {
      EXPECT_EQ(e.Reason, row.reason) << row.name << ": " << e.what();
      EXPECT_EQ(std::string(e.what()), row.message) << row.name;
    }
  }
}

// A control character of a text is shown escaped; JSON keeps its escape.
TEST(AafIdentAAFTest, ShowsControlCharactersEscaped) {
  const TOrder o;
  const std::string path = Written(
      "forged.aaf", testing::AAFEntries(o, Header(o), {Identification(o, u"\x1b[31mRed\nX")}));
  const testing::TRun text = testing::AafIdent({"aaf", path});
  EXPECT_NE(text.out.find("    CompanyName            \"\\e[31mRed\\nX\"\n"), std::string::npos)
      << text.out;
  const testing::TRun json = testing::AafIdent({"aaf", "--json", path});
  EXPECT_NE(json.out.find("\"CompanyName\":\"\\u001b[31mRed\\nX\""), std::string::npos) << json.out;
}

// aafident aaf: a block or a JSON line a file, the last identification
// alone with --last, and a failed file said and passed over.
TEST(AafIdentAAFTest, PrintsEachFileAndGoesOnAfterAFailure) {
  const TOrder o;
  const std::string path = Written(
      "two.aaf",
      testing::AAFEntries(o, Header(o),
                          {Identification(o, u"first"), Identification(o, u"Gr\u00fc\u00dfe")}));
  const std::string missing = TempPath("missing.aaf");
  const testing::TRun text = testing::AafIdent({"aaf", path, missing});
  // One failed file makes the status 1 even though the other was printed; the failure goes to the
  // error output, so the report stays apart from it.
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "aafident: " + missing + ": No such file or directory\n");
  // Each piece is searched for by itself, so their order is not checked here. The pieces that span
  // two lines tie a number to its company name.
  for (const char* line :
       {"  Sector size              4096\n", "  Byte order               0x4949 (little-endian)\n",
        "Identification 1 of 2\n    CompanyName            \"first\"\n",
        "Identification 2 of 2 (the last: GetLastIdentification)\n"
        "    CompanyName            \"Gr\u00fc\u00dfe\"\n",
        "    ProductVersion         23.12.0.136 (1 kAAFVersionReleased)\n",
        "    ToolkitVersion         1.1.6.0 (4 kAAFVersionBeta)\n",
        "    ProductID              {319414F6-5852-4050-A4EB-981E643F33A2}\n",
        "    Date                   2024-01-07 14:55:05.00\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;

  // With --last the first identification is left out, so the list has "Grüße" alone. The missing
  // file comes second and still gets its line.
  const testing::TRun json = testing::AafIdent({"aaf", "--json", "--last", path, missing});
  EXPECT_EQ(json.status, 1);
  // The whole output is compared, which fixes the order of the keys and one line for each file.
  // ByteOrder is written in decimal: 18761 is 0x4949. In JSON a failure is a line of the normal
  // output, so a program reading it gets an answer for each file. The paths are inserted as they
  // are, so they must hold nothing that JSON escapes.
  EXPECT_EQ(json.out,
            "{\"file\":\"" + path +
                "\",\"SectorSize\":4096,\"Header\":{\"ByteOrder\":18761,\"LastModified\":{\"year\":"
                "2024,\"month\":1,\"day\":7,\"hour\":14,\"minute\":55,\"second\":5,\"fraction\":0},"
                "\"Version\":{\"major\":1,\"minor\":2},\"ObjectModelVersion\":1,"
                "\"OperationalPattern\":\"{0D011201-0100-0000-060E-2B3404010105}\"},"
                "\"Identifications\":[{\"CompanyName\":\"Gr\u00fc\u00dfe\",\"ProductName\":"
                "\"ProTools\",\"ProductVersion\":{\"major\":23,\"minor\":12,\"tertiary\":0,"
                "\"patchLevel\":136,\"type\":1},\"ProductVersionString\":\"23.12.0.136\","
                "\"ProductID\":\"{319414F6-5852-4050-A4EB-981E643F33A2}\",\"Date\":{\"year\":2024,"
                "\"month\":1,\"day\":7,\"hour\":14,\"minute\":55,\"second\":5,\"fraction\":0},"
                "\"ToolkitVersion\":{\"major\":1,\"minor\":1,\"tertiary\":6,\"patchLevel\":0,"
                "\"type\":4},\"Platform\":\"AAFSDK (Linux)\",\"GenerationAUID\":"
                "\"{0D011201-0100-0000-060E-2B3404010105}\"}]}\n"
                "{\"file\":\"" +
                missing + "\",\"error\":\"No such file or directory\"}\n");
  // Status 2 is for a wrong command line, apart from the 1 of a file that failed.
  EXPECT_EQ(testing::AafIdent({"aaf"}).status, 2) << "a FILE is needed";
}

}  // namespace
}  // namespace aafpack
