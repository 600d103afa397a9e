// The identifications of an MXF file, read without any MXF library: files
// written here from the format's rules read back to the values written,
// from the copy of the header metadata a reader should trust, and damaged
// ones are refused with their reason.
#include <gtest/gtest.h>

#include <aafpack/MXFFile.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/MXFWriter.h"

namespace aafpack {
namespace {

using namespace testing::mxfw;

// The span only views the caller's bytes. A temporary passed in lives to the end of the full
// expression, which covers the read.
TMXFFile Read(const TBytes& bytes) {
  return ReadMXFFile(std::as_bytes(std::span(bytes)));
}

// An absent company name becomes "-" and keeps its place, so the list stays as long as the
// identifications.
std::vector<std::u16string> Companies(const TMXFCopy& copy) {
  std::vector<std::u16string> names;
  for (const TAAFIdentification& id : copy.Identifications)
    names.push_back(id.CompanyName.value_or(u"-"));
  return names;
}

// Kind 2 is a header, 3 a body and 4 a footer partition. Status 1 is open and incomplete, 2 closed
// and incomplete, 3 open and complete, 4 closed and complete. With `metadata` false the partition
// carries no copy of the header metadata, so its identifications do not matter.
TPartitionSpec Part(std::uint8_t kind, std::uint8_t status, std::vector<TItems> ids,
                    bool metadata = true) {
  TPartitionSpec p;
  p.Kind = kind, p.Status = status, p.WithMetadata = metadata;
  p.Metadata.Identifications = std::move(ids);
  return p;
}

TEST(MXFFileTest, ReadsEachIdentificationAsWritten) {
  const TMXFFile file =
      Read(File({Part(2, 4, {Identification(1, u"Creator"), Identification(2, u"Grüße")}),
                 Part(3, 4, {}, false), Part(4, 4, {}, false)}));
  ASSERT_EQ(file.Partitions.size(), 3u);
  EXPECT_EQ(file.Partitions[0].Kind, "header");
  EXPECT_TRUE(file.Partitions[0].HeaderMetadata);
  EXPECT_EQ(file.Partitions[2].Kind, "footer");
  EXPECT_EQ(file.OperationalPattern, "060E2B34.04010101.0D010201.01010900");
  ASSERT_EQ(file.Trusted.Identifications.size(), 2u);
  // The second entry is checked because its name has letters outside ASCII, and because reaching
  // it shows that the order of the list was kept.
  const TAAFIdentification& id = file.Trusted.Identifications[1];
  EXPECT_EQ(id.CompanyName, u"Grüße");
  EXPECT_EQ(id.ProductName, u"Product");
  EXPECT_EQ(id.ProductVersionString, u"2.1.0");
  ASSERT_TRUE(id.ProductVersion);
  EXPECT_EQ(id.ProductVersion->major, 2);
  EXPECT_EQ(id.ProductVersion->patchLevel, 7);  // the build
  EXPECT_EQ(id.ProductVersion->type, 1);        // released
  EXPECT_EQ(id.Platform, u"Linux");
  EXPECT_EQ(id.Date, (TAAFTimeStamp{2024, 3, 2, 12, 30, 15, 125}));
  ASSERT_TRUE(id.ProductID);
  // The first field and the last byte together show that the identifier was read neither shifted
  // nor cut.
  EXPECT_EQ(id.ProductID->Data1, 0xA0000000u);
  EXPECT_EQ(id.ProductID->Data4[7], 0x82);
  EXPECT_TRUE(id.Missing.empty());
  EXPECT_TRUE(id.Unknown.empty());
  EXPECT_EQ(file.Trusted.LastModified, (TAAFTimeStamp{2024, 3, 9, 12, 30, 15, 100}));
  // Only the header carries metadata here, so there is no second copy to differ from.
  EXPECT_FALSE(file.CopiesDisagree);
}

// Which copy is trusted: the latest closed and complete, else the latest
// closed, else the header's; copies that differ are said.
TEST(MXFFileTest, TrustsTheLatestClosedCompleteCopy) {
  // The two lists differ in length, so the count alone tells which copy was taken.
  const auto one = std::vector<TItems>{Identification(1, u"First")};
  const auto two = std::vector<TItems>{Identification(1, u"First"), Identification(2, u"Second")};
  // Closed counts before complete: a footer with status 2 wins over a header with status 3. Among
  // equals the later one wins, so of three matching copies the one at index 2 is trusted. An open
  // header is used only when no other copy exists.
  const struct {
    const char* row;
    std::vector<TPartitionSpec> parts;
    std::uint64_t trusted;  // the trusted copy's partition, by index
    std::size_t count;      // its identifications
    bool disagree;
  } rows[] = {
      {"a footer copy that differs", {Part(2, 4, one), Part(4, 4, two)}, 1, 2, true},
      {"an open incomplete header, a closed footer",
       {Part(2, 1, one), Part(4, 4, two)},
       1,
       2,
       true},
      {"a closed incomplete footer over an open header",
       {Part(2, 3, one), Part(4, 2, two)},
       1,
       2,
       true},
      {"an open header alone", {Part(2, 1, two), Part(4, 1, {}, false)}, 0, 2, false},
      {"copies that agree", {Part(2, 4, two), Part(3, 4, two), Part(4, 4, two)}, 2, 2, false},
  };
  for (const auto& r : rows) {
    const TBytes bytes = File(r.parts);
    const TMXFFile file = Read(bytes);
    // Offsets depend on the sizes written, so a row names a partition by index and its offset is
    // looked up here.
    std::uint64_t offset = file.Partitions.at(r.trusted).Offset;
    EXPECT_EQ(file.Trusted.Offset, offset) << r.row;
    EXPECT_EQ(file.Trusted.Identifications.size(), r.count) << r.row;
    EXPECT_EQ(file.CopiesDisagree, r.disagree) << r.row;
  }
}

// The ways to the partitions and the forms of a length that writers use.
TEST(MXFFileTest, FindsThePartitionsWhateverTheWayTo) {
  // The footer lists one identification more than the header. Getting both A and B proves that the
  // reader reached the footer and did not stop at the first copy.
  const std::vector<TPartitionSpec> parts = {
      Part(2, 4, {Identification(1, u"A")}), Part(3, 4, {}, false),
      Part(4, 4, {Identification(1, u"A"), Identification(2, u"B")})};
  const struct {
    const char* row;
    bool rip;
    // Counts the bytes that follow the first byte of a length: 3 makes a field of 4 bytes, 8 one
    // of 9. Zero leaves the choice to the writer.
    int length_bytes;
    // Bytes put before the header partition, so that with 100 the file does not start with a key.
    std::size_t run_in;
  } rows[] = {{"a Random Index Pack", true, 0, 0}, {"back from the footer", false, 0, 0},
              {"4-byte lengths", true, 3, 0},      {"8-byte lengths", true, 7, 0},
              {"9-byte lengths", true, 8, 0},      {"a run-in", true, 0, 100}};
  for (const auto& r : rows) {
    const TMXFFile file = Read(File(parts, r.rip, {r.length_bytes}, r.run_in));
    EXPECT_EQ(file.Partitions.size(), 3u) << r.row;
    EXPECT_EQ(Companies(file.Trusted), (std::vector<std::u16string>{u"A", u"B"})) << r.row;
  }
}

TEST(MXFFileTest, ReadsTextsWithoutANulAndSaysWhatIsMissingOrUnknown) {
  TItems id = Identification(1, u"");
  // Takes out the company name, the version and two more items. Only the company name is later
  // reported as missing; the others are optional and simply stay empty.
  std::erase_if(id, [](const auto& item) {
    return item.first == 0x3C01 || item.first == 0x3C03 || item.first == 0x3C07 ||
           item.first == 0x3C08;
  });
  // A product name without its closing NUL, which must still be read to its full length.
  id.push_back({0x3C02, Text(u"NoNul", false)});
  // The original product name stands before the one just added. `std::exchange` returns true at
  // the first match and false afterwards, so the new text is the one that stays.
  std::erase_if(id, [&, first = true](const auto& item) mutable {
    if (item.first != 0x3C02) return false;
    return std::exchange(first, false);
  });
  id.push_back({0x8001, TBytes(4, 1)});
  const TMXFFile file = Read(File({Part(2, 4, {id}), Part(4, 4, {}, false)}));
  const TAAFIdentification& read = file.Trusted.Identifications.at(0);
  EXPECT_EQ(read.ProductName, u"NoNul");
  EXPECT_FALSE(read.ProductVersion);
  EXPECT_EQ(read.Missing, std::vector<std::string>{"CompanyName"});
  ASSERT_EQ(read.Unknown.size(), 1u);
  // An item with an unknown tag does not stop the read: its tag and size are kept.
  EXPECT_EQ(read.Unknown[0].Pid, 0x8001);
  EXPECT_EQ(read.Unknown[0].Size, 4u);
}

// Each fault of the structure has its own reason; what is no MXF is said so.
TEST(MXFFileTest, RefusesDamageWithItsReason) {
  // The smallest file that reads, built anew for each row so that no damage carries over to the
  // next.
  const auto good = [] {
    return std::vector<TPartitionSpec>{Part(2, 4, {Identification(1, u"A")}),
                                       Part(4, 4, {}, false)};
  };
  // For faults that the writer itself must produce, with all lengths around them still right. The
  // broken batch, for one, claims 2 entries of 16 bytes, which need 32, but holds 24.
  const auto with = [&](const std::function<void(TMetadata&)>& change) {
    auto parts = good();
    change(parts[0].Metadata);
    return File(parts);
  };
  // Gives the offset of a byte pattern in a finished file. The pattern must be there, as the rows
  // use the result as an index.
  const auto find = [](const TBytes& b, const TBytes& what) {
    return std::size_t(std::search(b.begin(), b.end(), what.begin(), what.end()) - b.begin());
  };
  const struct {
    const char* row;
    std::function<TBytes()> file;
    std::string reason;
  } rows[] = {
      {"a BER length of 9 bytes",
       [&] {
         TBytes b = File(good());
         // The key takes 16 bytes, so this is the first byte of the length. 0x89 announces nine
         // more length bytes, and eight are the most a 64-bit length can use.
         b[find(b, SetKey(0x30)) + 16] = 0x89;
         return b;
       },
       "a BER length of 9 bytes"},
      {"a key that is no SMPTE label",
       [&] {
         TBytes b = File(good());
         // SMPTE labels begin with 0x06, so changing this one byte is enough.
         b[find(b, SetKey(0x30))] = 0x07;
         return b;
       },
       "is no SMPTE label"},
      {"a Primer that lacks a tag",
       [&] { return with([](TMetadata& m) { m.PrimerHasAll = false; }); },
       "uses local tag 0x3C01, which no Primer Pack names"},
      {"a batch whose count and size disagree",
       [&] { return with([](TMetadata& m) { m.BrokenBatch = true; }); },
       "its batch of 2 Identifications of 16 bytes does not fit its 24 bytes"},
      {"a strong reference to a set that is not there",
       [&] { return with([](TMetadata& m) { m.DanglingRef = true; }); },
       "Identification 1 of 1 is no set of the header metadata"},
      {"a partition past the end",
       [&] {
         TBytes b = File(good());
         // The pack ends with the footer's 8-byte offset and its own 4-byte length, so 12 bytes
         // from the end is the offset's highest byte.
         b[b.size() - 12] = 0x7F;  // the footer's offset in the Random Index Pack
         return b;
       },
       "lies past the end of the file"},
      {"a file cut short",
       [&] {
         TBytes b = File(good());
         // Keeps the set's 16-byte key and 14 bytes more, so the set's length promises more than
         // is left.
         b.resize(find(b, SetKey(0x30)) + 30);
         return b;
       },
       "runs past the end of the file"},
  };
  for (const auto& r : rows) {
    try {
      Read(r.file());
      ADD_FAILURE() << r.row << ": read";
    } catch (const EMXFFileError& e) {
      EXPECT_EQ(e.Reason, EMXFFileError::TReason::Damaged) << r.row;
      const std::string what = e.what();
      // The message must open with the general sentence; the row's own reason may stand anywhere
      // after it.
      EXPECT_EQ(what.rfind("the MXF file does not read: ", 0), 0u) << r.row << ": " << what;
      EXPECT_NE(what.find(r.reason), std::string::npos) << r.row << ": " << what;
    }
  }
  // Many bytes that could each start a key but never continue one, the beginning of a key cut off
  // after two bytes, and no bytes at all. These are told apart from damage, as no partition was
  // ever found.
  for (const TBytes& other : {TBytes(70000, 0x06), TBytes{0x06, 0x0E}, TBytes{}}) {
    try {
      Read(other);
      ADD_FAILURE() << "no MXF file read";
    } catch (const EMXFFileError& e) {
      EXPECT_EQ(e.Reason, EMXFFileError::TReason::NotMXF);
      EXPECT_STREQ(e.what(), "not an MXF file");
    }
  }
}

}  // namespace
}  // namespace aafpack
