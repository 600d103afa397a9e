// An identification appended in memory, on files made to show each fault
// the append once had: it refuses them untouched, or the result reads back
// with the new element last and nothing else of the list changed.
#include <gtest/gtest.h>

#include <aafpack/AAFFile.h>
#include <aafpack/AAFPack.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/AAFWriter.h"
#include "support/Fixtures.h"

namespace aafpack {
namespace {

using testing::TOrder;

std::vector<std::byte> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars{std::istreambuf_iterator<char>(in), {}};
  const auto bytes = std::as_bytes(std::span(chars));
  return {bytes.begin(), bytes.end()};
}

std::vector<std::byte> Written(const std::vector<testing::TEntry>& entries,
                               unsigned sectorSize = 4096) {
  const std::string path = testing::TempPath("written.aaf");
  EXPECT_TRUE(testing::WriteCompoundFile(path, entries, sectorSize));
  auto bytes = Bytes(path);
  std::filesystem::remove(path);
  return bytes;
}

std::uint32_t U32(const std::vector<std::byte>& b, std::size_t at) {
  return std::to_integer<std::uint32_t>(b[at]) | std::to_integer<std::uint32_t>(b[at + 1]) << 8 |
         std::to_integer<std::uint32_t>(b[at + 2]) << 16 |
         std::to_integer<std::uint32_t>(b[at + 3]) << 24;
}

// The entries of the FAT sectors the header names (a file of at most 109)
// that lie in the file.
std::vector<std::uint32_t> FAT(const std::vector<std::byte>& b) {
  const std::size_t ss = std::size_t{1} << (std::to_integer<unsigned>(b[0x1E]));
  std::vector<std::uint32_t> fat;
  for (std::uint32_t i = 0; i < U32(b, 0x2C) && i < 109; ++i) {
    const std::uint64_t at = (std::uint64_t{U32(b, 0x4C + 4 * i)} + 1) * ss;
    for (std::size_t k = 0; k < ss / 4 && at + ss <= b.size(); ++k)
      fat.push_back(U32(b, at + 4 * k));
  }
  return fat;
}

const TAAFTimeStamp kDate{2027, 1, 4, 12, 0, 0, 0};

TAAFProductIdent& Ident() {
  static TAAFProductIdent ident(nullptr);
  ident.SetAAFCompanyName(u"Appended");
  return ident;
}

// Appends once: either refused with the bytes as they were, or read back
// with one more element, the new one, last, and every earlier one as it was.
// Gives whether it was written.
bool AppendHolds(std::vector<std::byte>& file, const std::string& row) {
  std::optional<TAAFFile> before;
  try {
    before = ReadAAFFile(file);
  } catch (const EAAFFileError&) {
  }
  const std::vector<std::byte> original = file;
  try {
    AppendAAFIdentification(file, Ident(), {false, kDate});
  } catch (const EAAFFileError& e) {
    EXPECT_EQ(file, original) << row << ": refused (" << e.what() << ") but changed";
    return false;
  }
  EXPECT_TRUE(before) << row << ": appended to a file that does not read";
  if (!before) return true;
  TAAFFile after;
  try {
    after = ReadAAFFile(file);
  } catch (const EAAFFileError& e) {
    ADD_FAILURE() << row << ": appended, then " << e.what();
    return true;
  }
  EXPECT_EQ(after.Identifications.size(), before->Identifications.size() + 1) << row;
  if (after.Identifications.empty()) return true;
  EXPECT_EQ(after.Identifications.back().CompanyName, u"Appended") << row;
  EXPECT_EQ(after.Identifications.back().Date, kDate) << row;
  for (std::size_t i = 0;
       i + 1 < after.Identifications.size() && i < before->Identifications.size(); ++i) {
    EXPECT_EQ(after.Identifications[i].CompanyName, before->Identifications[i].CompanyName) << row;
    EXPECT_EQ(after.Identifications[i].GenerationAUID, before->Identifications[i].GenerationAUID)
        << row;
  }
  return true;
}

// Each name length field of the file's directory set to what its name takes.
void RepairNames(std::vector<std::byte>& b) {
  const std::size_t ss = std::size_t{1} << (std::to_integer<unsigned>(b[0x1E]));
  const std::vector<std::uint32_t> fat = FAT(b);
  std::size_t n = 0;
  for (std::uint32_t s = U32(b, 0x30); s < fat.size() && n++ < fat.size(); s = fat[s])
    for (std::size_t at = (s + 1) * ss; at < (s + 2) * ss && at + 128 <= b.size(); at += 128) {
      if (b[at + 0x42] == std::byte{0}) continue;
      std::size_t units = 0;
      while (units < 31 &&
             (b[at + 2 * units] != std::byte{0} || b[at + 2 * units + 1] != std::byte{0}))
        ++units;
      b[at + 0x40] = std::byte(2 * (units + 1));
      b[at + 0x41] = std::byte{0};
    }
}

// The inputs that fuzzing found, as found and with their names' length
// fields made to agree: each is refused untouched or appended to whole.
TEST(AAFAppendTest, EachFindingIsRefusedUntouchedOrAppendedWhole) {
  for (const auto& entry : std::filesystem::directory_iterator(AAFPACK_FINDINGS_DIR)) {
    const std::string row = entry.path().filename().string();
    std::vector<std::byte> file = Bytes(entry.path().string());
    AppendHolds(file, row);
    file = Bytes(entry.path().string());
    RepairNames(file);
    if (AppendHolds(file, row + " repaired")) AppendHolds(file, row + " repaired, twice");
  }
}

// A name length field that disagrees with the name (the SDK orders by the
// name to its NUL, other readers by the field) is damage: refused. Each
// length here still reads the name whole.
TEST(AAFAppendTest, RefusesANameWhoseLengthFieldDisagrees) {
  const TOrder o{false};
  for (const unsigned length : {54u, 55u, 57u, 58u, 64u, 66u}) {
    std::vector<std::byte> file =
        Written(testing::AAFEntries(o, testing::Header(o), {testing::Identification(o, u"first")}));
    // The index's entry: its name, 27 units, takes 56 bytes with its NUL.
    const std::u16string name = u"Identifi-ionList-3b06 index";
    bool found = false;
    for (std::size_t at = 0; at + 128 <= file.size() && !found; at += 128) {
      std::u16string units;
      for (std::size_t i = 0; i < name.size(); ++i)
        units += char16_t(std::to_integer<unsigned>(file[at + 2 * i]) |
                          std::to_integer<unsigned>(file[at + 2 * i + 1]) << 8);
      if (units == name && file[at + 0x40] == std::byte{56}) {
        file[at + 0x40] = std::byte(length);
        found = true;
      }
    }
    ASSERT_TRUE(found);
    const std::vector<std::byte> original = file;
    try {
      AppendAAFIdentification(file, Ident(), {false, kDate});
      ADD_FAILURE() << length << ": appended";
    } catch (const EAAFFileError& e) {
      EXPECT_EQ(e.Reason, EAAFFileError::TReason::Damaged) << length;
      EXPECT_NE(std::string(e.what()).find("disagrees with its length field"), std::string::npos)
          << length << ": " << e.what();
    }
    EXPECT_EQ(file, original) << length;
  }
}

// Sector 0, where the SDK keeps its directory, is freed by the first append
// and never taken again: some readers take a next-sector number of 0 for none.
TEST(AAFAppendTest, NoAppendTakesSectorZero) {
  const TOrder o{false};
  // In 4,096-byte sectors the mini stream, which every append moves, is in sector 0.
  for (const unsigned sector : {4096u}) {
    std::vector<std::byte> file = Written(
        testing::AAFEntries(o, testing::Header(o), {testing::Identification(o, u"first")}), sector);
    bool freed = false;
    for (int n = 1; n <= 4; ++n) {
      ASSERT_TRUE(AppendHolds(file, std::to_string(sector) + " #" + std::to_string(n)));
      const std::vector<std::uint32_t> fat = FAT(file);
      if (freed) {
        EXPECT_EQ(fat.at(0), 0xFFFFFFFFu) << sector << " #" << n << ": taken again";
      }
      freed = freed || fat.at(0) == 0xFFFFFFFFu;
      EXPECT_EQ(std::count(fat.begin(), fat.end(), 0u), 0) << sector << " #" << n;
      for (const std::size_t start : {0x30u, 0x3Cu, 0x44u, 0x4Cu})
        EXPECT_NE(U32(file, start), 0u) << sector << " #" << n << " at " << start;
    }
    EXPECT_TRUE(freed) << sector << ": sector 0 was never freed, so the case shows nothing";
  }
}

// A Header without a list whose index and elements a removed list left
// behind: the new list takes the index's place, and the new element is the
// only one read back.
TEST(AAFAppendTest, ALeftoverListIsNoPartOfTheFile) {
  const TOrder o{false};
  std::vector<testing::TEntry> entries = testing::AAFEntries(
      o, testing::Header(o),
      {testing::Identification(o, u"old"), testing::Identification(o, u"older")});
  entries[2] = {"Header-2/properties", o.Properties(testing::Header(o))};  // no list
  std::vector<std::byte> file = Written(entries);
  ASSERT_TRUE(ReadAAFFile(file).Identifications.empty());
  ASSERT_TRUE(AppendHolds(file, "leftover"));
  const TAAFFile after = ReadAAFFile(file);
  ASSERT_EQ(after.Identifications.size(), 1u);
  EXPECT_EQ(after.Identifications[0].CompanyName, u"Appended");
  ASSERT_TRUE(AppendHolds(file, "leftover, twice"));
}

}  // namespace
}  // namespace aafpack
