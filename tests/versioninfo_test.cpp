// Version information: the block reader, PE and ELF files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/ByteReader.h"
#include "formats/VersionStamp.h"
#include "formats/version/VersionInfo.h"
#include "platform/Platform.h"
#include "support/DamagedFiles.h"
#include "support/Fixtures.h"
#include "support/VersionBlock.h"

namespace aafpack {
namespace {

using namespace aafpack::testing;
using formats::FindVersionNode;
using formats::ReadVersionBlock;
using formats::ReadVersionBlockOf;
using formats::TVersionBlockRead;

// The test application's block: on Linux as the build wrote it, on Windows as
// the fixture executable's resource holds it.
Bytes TestAppBlock() {
#ifdef _WIN32
  // The Windows branch obtains the block through the same reader that the tests exercise, while
  // the other branch takes it from a bare file that needs no parsing.
  return ReadVersionBlock(Fixture("vi_testapp"));
#else
  return ReadBytes(AAFPACK_FIXTURE_DIR "/testapp.bin");
#endif
}

// Two outcomes that must stay apart: nullopt means that the path names no node, and an empty
// string means that the node exists with no text. Returning u"" for a missing node would hide the
// difference that many of the tests below check.
std::optional<std::u16string> Query(const Bytes& block, std::u16string_view path) {
  auto node = FindVersionNode(block, path);
  if (!node) return std::nullopt;
  return node->Text();
}

// A block as most files have it, with VarFileInfo first.
Bytes TypicalBlock() {
  // A binary value (type 0) of one 32-bit pair, with the language in the low word and the code
  // page in the high word. 0x04E40809 is therefore language 0x0809 with code page 0x04E4 (1252),
  // which matches the table key 080904E4 below.
  TNode translation{u"Translation", 0, Bytes(4), {}};
  Put32(translation.value, 0, 0x04E40809);
  // The lookups of strings have to step over VarFileInfo, and CompanyName stands in both tables
  // with different text, so a lookup that ignored the table part of the path would be noticed.
  return Root({
                  TNode{u"VarFileInfo", 1, {}, {translation}},
                  Block(u"StringFileInfo", {Block(u"080904E4", {Text(u"CompanyName", u""),
                                                                Text(u"FileVersion", u"1.0.0.1237"),
                                                                Text(u"ProductName", u"")}),
                                            Block(u"040904E4", {Text(u"CompanyName", u"Other")})}),
              })
      .Build();
}

TEST(VersionBlockTest, LooksUpLikeVerQueryValue) {
  const Bytes block = TypicalBlock();
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\080904E4\\FileVersion"), u"1.0.0.1237");
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\080904E4\\CompanyName"), u"")
      << "present with empty text";
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\040904E4\\CompanyName"), u"Other");
  // Keys compare without regard to case at each level of the path.
  EXPECT_EQ(Query(block, u"\\stringfileinfo\\080904e4\\FILEVERSION"), u"1.0.0.1237");
  // Empty path parts are skipped: a missing leading backslash, a doubled one and a trailing one
  // change nothing.
  EXPECT_EQ(Query(block, u"StringFileInfo\\\\080904E4\\FileVersion\\"), u"1.0.0.1237");
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\080904E4\\File"), std::nullopt) << "whole keys only";
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\080904E4\\FileVersionX"), std::nullopt);
  // FileVersion stands only in the 080904E4 table. A lookup in the other table fails and does not
  // fall back to the first.
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\040904E4\\FileVersion"), std::nullopt);
  EXPECT_EQ(Query(block, u"\\Nowhere"), std::nullopt);

  // A path of only a backslash names the root node itself, whose value is the fixed file
  // information rather than text.
  auto root = FindVersionNode(block, u"\\");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Key(), u"VS_VERSION_INFO");
  const auto fixed = formats::ReadFixedFileInfo(root->Value());
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->Signature, 0xFEEF04BDu);
  // The high word is the major number and the low word the minor one, so this is 1.2. It is
  // independent of the FileVersion string, which says 1.0.0.1237.
  EXPECT_EQ(fixed->FileVersionMS, 0x00010002u);
  auto translation = FindVersionNode(block, u"\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation);
  EXPECT_EQ(translation->Value().size(), 4u);
}

TEST(VersionBlockTest, AnEmptyValueIsPresentWhicheverWayItIsWritten) {
  // The two empty strings are written differently on purpose: this one loses its value bytes
  // altogether, while ProductName keeps what Text writes for an empty text. FileVersion comes
  // last, so a wrong step over either of them would show in its lookup.
  TNode zero_length = Text(u"CompanyName", u"");
  zero_length.value.clear();  // wValueLength 0 and no value bytes
  const Bytes block =
      Root({Block(u"StringFileInfo", {Block(u"080904E4", {zero_length, Text(u"ProductName", u""),
                                                          Text(u"FileVersion", u"7.0.4.453")})})})
          .Build();
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\080904E4\\CompanyName"), u"");
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\080904E4\\ProductName"), u"");
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\080904E4\\FileVersion"), u"7.0.4.453")
      << "an empty value must not shift the next one";
}

TEST(VersionBlockTest, AValueLengthInTheWrongUnitReadsOnWithinTheBlock) {
  TNode bytes_not_chars = Text(u"FileVersion", u"1.2.3.4");
  bytes_not_chars.value_length = int(bytes_not_chars.value.size());  // twice what it should be
  TNode far_too_long = Text(u"CompanyName", u"Kestrin");
  // 0xFFFF units would be 131070 bytes, far more than the block has, so the reader has to cut the
  // value at the block's end.
  far_too_long.value_length = 0xFFFF;
  const Bytes block =
      Root({Block(u"StringFileInfo", {Block(u"080904E4", {bytes_not_chars, far_too_long,
                                                          Text(u"ProductName", u"P")})})})
          .Build();
  // The text stays right although the value is too long, because it ends at the first NUL.
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\080904E4\\FileVersion"), u"1.2.3.4");
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\080904E4\\CompanyName"), u"Kestrin");
  // The next sibling is found from the node's own length, not from its value's length, so the two
  // wrong lengths before it do no harm.
  EXPECT_EQ(Query(block, u"\\StringFileInfo\\080904E4\\ProductName"), u"P");
  auto node = FindVersionNode(block, u"\\StringFileInfo\\080904E4\\CompanyName");
  // "Kestrin" with its NUL is 16 bytes, and 2 more allow for padding. Anything larger shows that
  // the value really goes on into the following nodes.
  EXPECT_GT(node->Value().size(), 16u + 2) << "past its node, as the system returns it";
  EXPECT_LE(node->Value().size(), block.size()) << "within the block";
}

// Offsets of the nodes of a block built from
// Root({Block("StringFileInfo", {Block("080904E4", {A, B})})}).
struct TMalformed {
  // Both offsets index into this block and point at a node's first field, its 16-bit length, so a
  // test can damage a node by writing there. They hold only while the block keeps its size.
  Bytes block;
  std::size_t first, second;  // the two String nodes
};
// Builds a small sound block and finds its two strings by searching for their keys, so the tests
// don't depend on how the builder pads the nodes before them.
TMalformed TwoValues() {
  TMalformed m;
  m.block =
      Root({Block(u"StringFileInfo",
                  {Block(u"080904E4", {Text(u"CompanyName", u"C"), Text(u"ProductName", u"P")})})})
          .Build();
  const auto find = [&](std::u16string_view key) {
    // Keys are little-endian UTF-16 on even offsets, hence the step of 2 and the bound of two
    // bytes per character. The comparison wants a zero high byte, so it works for ASCII keys only.
    for (std::size_t i = 0; i + 2 * key.size() <= m.block.size(); i += 2) {
      bool same = true;
      for (std::size_t k = 0; k < key.size() && same; ++k)
        same = std::to_integer<char16_t>(m.block[i + 2 * k]) == key[k] &&
               m.block[i + 2 * k + 1] == std::byte{0};
      // Three 16-bit fields (length, value length, type) come before the key, so the node starts 6
      // bytes earlier.
      if (same) return i - 6;
    }
    // Zero is also the root's offset, so callers must ask only for keys that the block holds, as
    // the two calls below do.
    return std::size_t{0};
  };
  m.first = find(u"CompanyName");
  m.second = find(u"ProductName");
  return m;
}

TEST(VersionBlockTest, AChildOfLengthZeroEndsTheScanOfItsParent) {
  TMalformed m = TwoValues();
  // With a length of 0 there is no way to step to the next sibling. The scan has to stop instead
  // of looping, so the intact ProductName behind this node is lost as well.
  Put16(m.block, m.first, 0);
  EXPECT_EQ(Query(m.block, u"\\StringFileInfo\\080904E4\\CompanyName"), std::nullopt);
  EXPECT_EQ(Query(m.block, u"\\StringFileInfo\\080904E4\\ProductName"), std::nullopt);
}

TEST(VersionBlockTest, AChildRunningPastTheBlockEndsTheScan) {
  TMalformed m = TwoValues();
  // 0x400 is 1024 bytes, more than the whole block. Children are scanned in order, so CompanyName,
  // which comes first, is still found.
  Put16(m.block, m.second, 0x400);
  EXPECT_EQ(Query(m.block, u"\\StringFileInfo\\080904E4\\CompanyName"), u"C");
  EXPECT_EQ(Query(m.block, u"\\StringFileInfo\\080904E4\\ProductName"), std::nullopt);
}

TEST(VersionBlockTest, AKeyWithoutNulReadsOnAndNamesNothingAsked) {
  TMalformed m = TwoValues();
  // Fill the second node after its header with letters: its key never ends.
  const std::size_t length = std::to_integer<std::size_t>(m.block[m.second]);
  // The loop starts after the 6 header bytes, so the node's length stays valid and only the key
  // and value are overwritten. One byte is enough for that length, as the node is far shorter than
  // 256 bytes. It is also the last node, so no later key supplies the missing NUL.
  for (std::size_t i = m.second + 6; i + 1 < m.second + length; i += 2)
    Put16(m.block, i, 'X');
  EXPECT_EQ(Query(m.block, u"\\StringFileInfo\\080904E4\\CompanyName"), u"C");
  EXPECT_EQ(Query(m.block, u"\\StringFileInfo\\080904E4\\ProductName"), std::nullopt);
}

TEST(VersionBlockTest, ATruncatedBlockNeverReadsOutsideItself) {
  const Bytes whole = TypicalBlock();
  // Cuts the block at each possible length, from no bytes to one byte short, so that a cut falls
  // within headers, keys, padding and values alike.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    // A copy of exactly `size` bytes, so that a read beyond it is caught by
    // the sanitizers and the span's bounds.
    const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(size));
    for (auto path : {u"\\", u"\\StringFileInfo\\080904E4\\FileVersion",
                      u"\\StringFileInfo\\040904E4\\CompanyName", u"\\VarFileInfo\\Translation"}) {
      auto node = FindVersionNode(part, path);
      if (node) {
        // The value is a view into the block that was passed in, so its end can be compared
        // directly with the block's end.
        EXPECT_LE(node->Value().data() + node->Value().size(), part.data() + part.size());
        (void)node->Text();
      }
    }
  }
  // The root claims more than there is: nothing at all.
  EXPECT_FALSE(formats::TVersionNode::Root(Bytes(whole.begin(), whole.end() - 1)));
}

// --- files ---------------------------------------------------------------------------

TEST(VersionFileTest, FindsTheBlockInTheFixtureExecutables) {
  const Bytes expected = TestAppBlock();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadVersionBlock(Fixture("vi_testapp")), expected);
  EXPECT_EQ(Query(expected, u"\\StringFileInfo\\080904E4\\FileVersion"), u"1.0.0.1237");
  EXPECT_EQ(Query(expected, u"\\StringFileInfo\\080904E4\\CompanyName"), u"");
  // A program without version information gives an empty block, not an error.
  EXPECT_TRUE(ReadVersionBlock(Fixture("vi_none")).empty());
}

TEST(VersionFileTest, FindsTheNoteThroughTheProgramHeadersWhenSectionHeadersAreStripped) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test, so the ELF edits below don't run on PE files.
  GTEST_SKIP() << "the fixtures are PE files here";
#endif
  Bytes elf = ReadBytes(Fixture("vi_testapp"));
  // 64 bytes is the size of the ELF64 header, so the fields written below, the last at 0x3E, lie
  // inside the file.
  ASSERT_GT(elf.size(), 64u);
  // e_shoff = 0, e_shnum = 0, e_shstrndx = 0 (ELF64).
  for (std::size_t i = 0x28; i < 0x30; ++i)
    elf[i] = std::byte{0};
  Put16(elf, 0x3C, 0);
  Put16(elf, 0x3E, 0);
  const std::string path = TempPath("stripped.elf");
  WriteBytes(path, elf);
  // With no section table left, only the program headers can lead to the note, and the block found
  // that way must be the same.
  EXPECT_EQ(ReadVersionBlock(path), TestAppBlock());
}

// The parameter is true for PE32+ and false for PE32. The two differ in the size of the optional
// header and so in where the data directories and the section table lie, which is why the tests
// compute those offsets from it.
class PEFileTest : public ::testing::TestWithParam<bool> {};

TEST_P(PEFileTest, FindsTheVersionResource) {
  const bool pe32plus = GetParam();
  const Bytes block = TestAppBlock();
  const std::string path = TempPath(pe32plus ? "plus.exe" : "pe32.exe");
  WriteBytes(path, PEImage({{0x0809, block}}, pe32plus));
  EXPECT_EQ(ReadVersionBlock(path), block);
}

TEST_P(PEFileTest, PicksNameOneThenTheNeutralLanguageThenUsEnglishThenTheFirst) {
  const bool pe32plus = GetParam();
  // The three blocks differ only in their FileVersion, so comparing bytes tells which language was
  // picked.
  const Bytes a =
      Root({Block(u"StringFileInfo", {Block(u"080904E4", {Text(u"FileVersion", u"A")})})}).Build();
  const Bytes b =
      Root({Block(u"StringFileInfo", {Block(u"080904E4", {Text(u"FileVersion", u"B")})})}).Build();
  const Bytes c =
      Root({Block(u"StringFileInfo", {Block(u"080904E4", {Text(u"FileVersion", u"C")})})}).Build();
  // In turn: US English (0x0409) wins over German; neutral (0x0000) wins over US English although
  // it is listed second; with neither present the first listed is taken; and name 0x00010001
  // counts as name 1, by its low 16 bits.
  const struct {
    std::vector<TResource> languages;
    std::uint32_t name;
    const Bytes* expected;
  } cases[] = {
      {{{0x0407, a}, {0x0409, b}}, 1, &b},
      {{{0x0409, a}, {0x0000, b}, {0x0407, c}}, 1, &b},
      {{{0x0407, a}, {0x040C, b}}, 1, &a},
      {{{0x0407, a}, {0x040C, b}}, 0x00010001u, &a},
  };
  const std::string path = TempPath("languages.exe");
  for (const auto& test : cases) {
    WriteBytes(path, PEImage(test.languages, pe32plus, test.name));
    EXPECT_EQ(ReadVersionBlock(path), *test.expected);
  }
  // Only name 1, as the system's version library reads it; an ID is known by
  // its low 16 bits.
  for (const std::uint32_t name : {2u, 7u, 0x80000001u}) {
    // 0x80000001 also has 1 in its low 16 bits, but its top bit marks the entry as named by a
    // string, so it is no ID at all and must not match.
    WriteBytes(path, PEImage({{0x0409, c}}, pe32plus, name));
    EXPECT_TRUE(ReadVersionBlock(path).empty()) << name;
  }
  WriteBytes(path, PEImage({{0x0409, c}}, pe32plus, 0x00010001u));
  EXPECT_EQ(ReadVersionBlock(path), c);
}

TEST_P(PEFileTest, ReadsWhatTheLoadedImageHoldsAndNothingPastIt) {
  const bool pe32plus = GetParam();
  const Bytes block = TypicalBlock();
  const Bytes good = PEImage({{0x0809, block}}, pe32plus);
  // The PE signature is at 0x40, the file header at 0x44 and, 20 bytes on, the optional header at
  // 0x58. The count of data directories lies 92 bytes into that for PE32 and 108 for PE32+, giving
  // 0xB4 or 0xC4.
  const std::size_t count_at = 0x44 + 20 + (pe32plus ? 108 : 92);
  // The section table follows the optional header with its 16 directories, which is 224 or 240
  // bytes long: 0x138 for PE32 and 0x148 for PE32+.
  const std::size_t section = 0x44 + 20 + (pe32plus ? 240 : 224);
  // The resource section starts at 0x200 in the file. Its type, name and language directories have
  // one entry each, so each takes 16 + 8 bytes; three of them make 72. The data entry of 16 bytes
  // follows, and the block begins at 88, or RVA 0x1058.
  const std::size_t data_entry = 0x200 + 72;  // the one language's
  const std::uint32_t data_rva = 0x1000 + 88;
  const std::string path = TempPath("image.exe");
  const auto read = [&](const Bytes& image) {
    WriteBytes(path, image);
    return ReadVersionBlock(path);
  };
  // Guards the hand-computed offsets: if the image builder's layout changes, this stops the test
  // before the edits below hit the wrong fields.
  ASSERT_EQ(std::to_integer<std::uint32_t>(good[data_entry]) |
                std::to_integer<std::uint32_t>(good[data_entry + 1]) << 8,
            data_rva);

  Bytes type_id = good;  // bits above the low 16 of the type's ID
  // The first entry of the type directory comes right after its 16-byte header. 0x00070010 has
  // 0x10 in its low word, which is the version type, 16, so the resource must still be found.
  Put32(type_id, 0x200 + 16, 0x00070010u);
  EXPECT_EQ(read(type_id), block);

  Bytes short_size = good;  // the entry states 4 bytes fewer than the block's length
  Put32(short_size, data_entry + 4, std::uint32_t(block.size() - 4));
  Bytes expected = block;
  std::fill(expected.end() - 4, expected.end(), std::byte{0});
  EXPECT_EQ(read(short_size), expected) << "the rest reads as zeros, as the system's copy has it";
  // Here the stated size is too small to be made up with zeros: the result is cut to it, whereas
  // the entry that was 4 bytes short still gave the full length.
  Put32(short_size, data_entry + 4, std::uint32_t(block.size() / 3));
  EXPECT_EQ(read(short_size).size(), block.size() / 3) << "no more than the system's buffer holds";

  // The block past the section's raw data: zeros within the section's
  // virtual size, nothing past it.
  const std::uint32_t raw = data_rva - 0x1000 + std::uint32_t(block.size()) - 8;
  Bytes past_raw = good;
  // The block begins 88 bytes into the section and raw is 88 plus its size less 8, so exactly its
  // last 8 bytes lie past the raw data. They are still in the file, and a reader that went on
  // there instead of giving zeros would return the original bytes.
  Put32(past_raw, section + 8, 0x2000);  // VirtualSize
  Put32(past_raw, section + 16, raw);
  // The resource directory is the third, so it starts 2 * 8 = 16 bytes after the first one, which
  // follows the 4-byte count; its size is 4 bytes further on.
  Put32(past_raw, count_at + 4 + 16 + 4, raw);
  expected = block;
  std::fill(expected.end() - 8, expected.end(), std::byte{0});
  EXPECT_EQ(read(past_raw), expected);
  // The virtual size now ends with the raw data, so the last 8 bytes belong to no part of the
  // section and the whole block is rejected.
  Put32(past_raw, section + 8, raw);
  EXPECT_TRUE(read(past_raw).empty()) << "a block whose own length runs past the section";
}

TEST_P(PEFileTest, AMalformedImageGivesNoBlock) {
  const bool pe32plus = GetParam();
  const Bytes good = PEImage({{0x0809, TypicalBlock()}}, pe32plus);
  const std::size_t optional = 0x44 + 20;
  const std::size_t count_at = optional + (pe32plus ? 108 : 92);
  const std::size_t section = optional + (pe32plus ? 240 : 224);
  // Starts from a new copy of the good image each time, so a case has one damaged field and no
  // other. Fields of 16 bits need word set, as a 32-bit write would also overwrite the field
  // behind them.
  const auto with = [&](std::size_t at, std::uint32_t v, bool word = false) {
    Bytes b = good;
    word ? Put16(b, at, v) : Put32(b, at, v);
    return b;
  };
  // The resource directory has index 2, so a count of two directories leaves it out. 0x8000FFF0
  // has the top bit that marks a subdirectory, with an offset of 0xFFF0 outside the section. 48 +
  // 16 + 8 is 72, the data entry, whose first field is the RVA. The truncated file ends at 0x210,
  // after the first directory's header and before its entry.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"lfanew beyond the file", with(0x3C, 0x7FFFFFF0)},
      {"no PE signature", with(0x40, 0x00004551)},
      {"unknown magic", with(optional, 0x107, true)},
      {"two data directories", with(count_at, 2)},
      {"resource RVA in no section", with(count_at + 4 + 16, 0x9000)},
      {"huge section count", with(0x46, 0xFFFF, true)},
      {"raw data beyond the file", with(section + 20, 0x7FFFFF00)},
      {"huge entry count", with(0x200 + 14, 0xFFFF, true)},
      {"directory offset outside", with(0x200 + 20, 0x8000FFF0)},
      {"data RVA outside", with(0x200 + 48 + 16 + 8, 0x00FF0000)},
      {"truncated", Bytes(good.begin(), good.begin() + 0x210)},
  };
  const std::string path = TempPath("malformed.exe");
  for (const auto& [name, image] : cases) {
    WriteBytes(path, image);
    EXPECT_TRUE(ReadVersionBlock(path).empty()) << name;
  }
  WriteBytes(path, good);
  // The control: without it, an image builder that gave unreadable files would let the cases above
  // pass.
  EXPECT_FALSE(ReadVersionBlock(path).empty()) << "the unchanged image still reads";
}

// Each damaged file as the system's version library reads it; compare_test
// checks the same files against the system itself under wine.
TEST(DamagedFileTest, ReadAsTheSystemReadsThem) {
  const std::string path = TempPath("damaged.exe");
  for (const auto& file : testing::DamagedFiles()) {
    WriteBytes(path, file.image);
    const Bytes block = ReadVersionBlock(path);
    // The node refers to the block's bytes, so the block is kept in a variable for as long as the
    // node is used. A rejected file leaves it empty, and the lookup then finds nothing.
    const auto node = FindVersionNode(block, file.lookup);
    // This has to stop the test, because the text comparison below dereferences the expected value
    // whenever a node was found.
    ASSERT_EQ(node.has_value(), file.expected.has_value()) << file.name;
    if (node) {
      EXPECT_EQ(node->Text(), *file.expected) << file.name;
    }
  }
  // An MZ file without a PE header, such as a font of 16-bit Windows.
  Bytes dos(0x200);
  dos[0] = std::byte('M'), dos[1] = std::byte('Z');
  // The header offset at 0x3C leads to 0x80, where the signature is NE instead of PE.
  Put32(dos, 0x3C, 0x80);
  dos[0x80] = std::byte('N'), dos[0x81] = std::byte('E');
  WriteBytes(path, dos);
  // Unlike ReadVersionBlock, this also reports why there is no block and what format was seen, so
  // a recognised DOS file can be told from a plain text file.
  const auto read = ReadVersionBlockOf(path);
  EXPECT_EQ(read.Status, TVersionBlockRead::TStatus::NotExecutable);
  EXPECT_EQ(read.Format, TVersionBlockRead::TFormat::DOS);
}

// Runs the PEFileTest cases once for each format and names them PE32 and PE32plus instead of by
// number.
INSTANTIATE_TEST_SUITE_P(Formats, PEFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PE32plus" : "PE32"; });

// A text file, an empty file, a missing path and a directory all end in an empty block, so callers
// need no check of the path beforehand.
TEST(VersionFileTest, AnythingElseGivesNoBlock) {
  const std::string text = TempPath("text.txt");
  WriteBytes(text, Bytes(100, std::byte{'x'}));
  const std::string empty = TempPath("empty");
  WriteBytes(empty, Bytes());
  EXPECT_TRUE(ReadVersionBlock(text).empty());
  EXPECT_TRUE(ReadVersionBlock(empty).empty());
  EXPECT_TRUE(ReadVersionBlock("/nonexistent/file").empty());
  EXPECT_TRUE(ReadVersionBlock(std::filesystem::temp_directory_path().string()).empty());
}

// The one load that the refresh makes, on each system through its own means.
TEST(VersionInfoTest, LoadsOnceAndLooksUpLikeVerQueryValue) {
  const auto info = formats::TVersionInfo::Load(Fixture("vi_testapp"));
  ASSERT_FALSE(info.Empty());
  EXPECT_EQ(info.QueryText(u"\\StringFileInfo\\080904E4\\FileVersion"), u"1.0.0.1237");
  EXPECT_EQ(info.QueryText(u"\\stringfileinfo\\080904e4\\companyname"), u"") << "present, empty";
  EXPECT_EQ(info.QueryText(u"\\StringFileInfo\\040904E4\\FileVersion"), std::nullopt);
  // A failed load is seen through Empty(), the same way for a missing file as for one that gives
  // no block.
  for (const char* none : {"vi_none", "vi_name2", "no_such_file"})
    EXPECT_TRUE(formats::TVersionInfo::Load(Fixture(none)).Empty()) << none;
}

}  // namespace
}  // namespace aafpack

namespace aafpack {
namespace {

using formats::TVersionBlock;

// Every block that the build's resource compiler made, and (on Linux) every
// version block of the PE files that wine ships.
std::vector<std::vector<std::byte>> Blocks() {
  std::vector<std::vector<std::byte>> blocks;
  for (const auto& entry : std::filesystem::directory_iterator(AAFPACK_FIXTURE_DIR))
    if (entry.path().extension() == ".bin" && entry.file_size() > 0)
      blocks.push_back(testing::ReadBytes(entry.path().string()));
  const std::filesystem::path wine = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";
  // Passing the error code makes a missing wine directory an empty range instead of an exception,
  // so these blocks are an optional extra. The fixture directory above is opened without one and
  // has to exist.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(wine, error)) {
    auto block = formats::ReadVersionBlock(entry.path().string());
    if (!block.empty()) blocks.push_back(std::move(block));
  }
  return blocks;
}

// A block written as new: nothing kept of what was read.
TVersionBlock Fresh(TVersionBlock block) {
  // The argument is a copy, so the caller's block keeps its bytes. Clearing the stored bytes of
  // the block, its children and their tables forces Serialize to lay out the lengths and padding
  // itself.
  block.Original.clear();
  for (auto& child : block.Children) {
    // A child of kind Other keeps its stored bytes, so it is still written from what was read.
    if (child.Kind != formats::TVersionChild::TKind::Other) child.Node.clear();
    for (auto& table : child.Tables)
      table.Node.clear();
  }
  return block;
}

TEST(VersionBlockModelTest, ReadThenWrittenGivesTheSameBytes) {
  const auto blocks = Blocks();
  // Without any block the loop would check nothing and the test would still pass.
  ASSERT_FALSE(blocks.empty());
  for (const auto& bytes : blocks) {
    const auto block = TVersionBlock::Parse(bytes);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Serialize(), bytes);
    // Written anew, it reads back with the same values.
    const auto again = TVersionBlock::Parse(Fresh(*block).Serialize());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->FixedFileInfo, block->FixedFileInfo);
    EXPECT_EQ(again->Children, block->Children);
  }
}

TEST(VersionBlockModelTest, WritesAsTheResourceCompilerWrites) {
#ifdef _WIN32
  GTEST_SKIP() << "the bare blocks are written beside the ELF fixtures only";
#endif
  // The fixtures are windres's: written anew, each gives windres's bytes.
  for (const auto& entry : std::filesystem::directory_iterator(AAFPACK_FIXTURE_DIR)) {
    // Goes through the fixtures rather than Blocks(), because equal bytes after a fresh write are
    // expected only of windres's output; for the other blocks the test above asks for equal
    // values.
    if (entry.path().extension() != ".bin" || entry.file_size() == 0) continue;
    const auto bytes = testing::ReadBytes(entry.path().string());
    EXPECT_EQ(Fresh(*TVersionBlock::Parse(bytes)).Serialize(), bytes) << entry.path();
  }
}

TEST(VersionBlockModelTest, EditsKeepWhatTheyDoNotTouch) {
  const auto bytes = testing::ReadBytes(AAFPACK_FIXTURE_DIR "/testapp.bin");
  if (bytes.empty()) GTEST_SKIP() << "the bare blocks are written beside the ELF fixtures only";
  auto block = *TVersionBlock::Parse(bytes);
  // The second character beyond ASCII lies outside the basic plane and takes two UTF-16 units, so
  // the text is 12 units long. A length counted in characters would cut it short.
  block.SetString(u"CompanyName", u"Kestrin \u65E5 \U0001F600");
  block.SetString(u"Custom", u"it's");
  // Removal ignores case as the lookups do, and its result tells whether there was anything to
  // remove.
  EXPECT_TRUE(block.RemoveString(u"comments"));
  EXPECT_FALSE(block.RemoveString(u"NoSuchValue"));
  // Naming a table that doesn't exist creates it, and with it a translation: key 040704B0 gives
  // 0x04B00407. Calls without a table name go to the first table.
  block.SetString(u"ProductName", u"Deutsch", u"040704B0");
  const auto read = TVersionBlock::Parse(block.Serialize());
  ASSERT_TRUE(read);
  const auto tables = read->StringTables();
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0]->Key, u"080904E4");
  EXPECT_EQ(tables[0]->Values.front(),
            (formats::TVersionString{u"CompanyName", u"Kestrin \u65E5 \U0001F600"}))
      << "in its place";
  EXPECT_EQ(tables[0]->Values.back(), (formats::TVersionString{u"Custom", u"it's"}));
  EXPECT_EQ(tables[0]->Values.size(), 10u) << "Comments removed, Custom added";
  EXPECT_EQ(tables[1]->Key, u"040704B0");
  EXPECT_EQ(tables[1]->Values,
            (std::vector<formats::TVersionString>{{u"ProductName", u"Deutsch"}}));
  EXPECT_EQ(read->Translations(), (std::vector<std::uint32_t>{0x04E40809, 0x04B00407}));
  EXPECT_EQ(read->FixedFileInfo, TVersionBlock::Parse(bytes)->FixedFileInfo);
  // The serialized bytes are a temporary that the node points into. It lives until the end of the
  // full expression, which includes the comparison.
  EXPECT_EQ(
      formats::FindVersionNode(block.Serialize(), u"\\StringFileInfo\\080904e4\\Custom")->Text(),
      u"it's")
      << "the lookups find what was written";
}

TEST(VersionBlockModelTest, ANewBlockHasOneTableAndItsTranslation) {
  // 1200 is 0x04B0, so language 0x0409 gives the key 040904B0 and the translation 0x04B00409: the
  // key puts the language first, while the number holds it in the low word.
  auto block = TVersionBlock::New(0x0409, 1200);
  block.SetString(u"FileVersion", u"1.2.3.4");
  const auto read = TVersionBlock::Parse(block.Serialize());
  ASSERT_TRUE(read && read->FixedFileInfo);
  EXPECT_EQ(read->FixedFileInfo->Signature, 0xFEEF04BDu);
  ASSERT_EQ(read->StringTables().size(), 1u);
  EXPECT_EQ(read->StringTables()[0]->Key, u"040904B0");
  EXPECT_EQ(read->Translations(), std::vector<std::uint32_t>{0x04B00409});
}

// The stamp's output written in blocks from the file is the output assembled
// in memory, its checksum summed as the system's image help library sums it,
// whatever the pieces' boundaries (odd ones too).
TEST(StampTest, WrittenInBlocksAsAssembledWithItsChecksum) {
  Bytes image = PEImage({{0x0409, TypicalBlock()}}, true);
  // The checksum lies 64 bytes into the optional header in both PE formats, here at 0x98.
  constexpr std::size_t kCheckSum = 0x44 + 20 + 64;
  Put32(image, kCheckSum, 1);  // the file has a checksum, so the stamp keeps one
  image.resize(image.size() + 1001, std::byte{0x5A});  // an overlay of odd length
  const std::string path =
      (std::filesystem::temp_directory_path() / "aafpack_stamp_blocks.exe").string();
  WriteBytes(path, image);
  platform::TReadFile file(path);
  ASSERT_TRUE(file.IsOpen());
  const std::span<const std::byte> mapped = file.Map();
  ASSERT_EQ(mapped.size(), image.size());

  // The sum as the help library makes it: word by word, each carry folded back.
  const auto reference = [](const Bytes& b) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 2) {
      // The two words of the checksum field count as zero, since the sum cannot include itself.
      if (i == kCheckSum || i == kCheckSum + 2) continue;
      // A last odd byte counts as the low half of a word whose high half is zero.
      sum += std::to_integer<std::uint32_t>(b[i]) |
             (i + 1 < b.size() ? std::to_integer<std::uint32_t>(b[i + 1]) << 8 : 0);
      // Adding the carry back keeps the sum within 16 bits: 0xFFFF + 2 is 0x10001, which folds to
      // 2. The file's length is added once at the end and isn't folded.
      sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return ((sum & 0xFFFF) + (sum >> 16)) + static_cast<std::uint32_t>(b.size());
  };
  const formats::TByteReader reader(file);
  const auto written = [&](const formats::TStampResult& result) {
    Bytes out;
    EXPECT_TRUE(result.Write(reader, [&](std::span<const std::byte> block) {
      // Blocks are at most 1 MiB, so an output of any size is written without being held in memory
      // whole.
      EXPECT_LE(block.size(), std::size_t{1} << 20);
      out.insert(out.end(), block.begin(), block.end());
      return true;
    }));
    return out;
  };

  TNode company = Text(u"CompanyName", u"Stamped");
  const formats::TStampResult stamped = formats::StampPE(
      mapped, Root({Block(u"StringFileInfo", {Block(u"080904E4", {company})})}).Build(), {});
  // The message is evaluated only when the assertion fails, so Refused is dereferenced only when
  // it holds a reason.
  ASSERT_FALSE(stamped.Refused) << *stamped.Refused;
  ASSERT_EQ(stamped.ChecksumAt, kCheckSum);
  const Bytes assembled = stamped.Assemble(mapped);
  EXPECT_EQ(written(stamped), assembled);
  EXPECT_EQ(Get16(assembled, kCheckSum) | Get16(assembled, kCheckSum + 2) << 16,
            reference(assembled));
  EXPECT_EQ(formats::PEChecksum(assembled), reference(assembled));

  // The same file cut at odd places: the headers, then the rest in pieces of
  // 1, 3 and 7 bytes of the file and of new bytes in turn.
  formats::TStampResult odd;
  odd.ChecksumAt = kCheckSum;
  // A piece is a file offset, a size and new bytes; without new bytes it is copied from the file.
  // The headers up to the end of the checksum field are given as new bytes, with the old checksum
  // of 1 cleared next.
  odd.Pieces.push_back({0, kCheckSum + 4, Bytes(image.begin(), image.begin() + kCheckSum + 4)});
  Put32(odd.Pieces[0].NewBytes, kCheckSum, 0);
  // The size repeats every 3 pieces and the source every 2, so within 6 pieces each size comes
  // from both the file and new bytes. From 156 the boundaries run 157, 160, 167, 168, 171, 178:
  // some are odd, so a 16-bit word is split between two pieces and the sum has to carry its first
  // half over.
  for (std::size_t at = kCheckSum + 4, n = 0; at < image.size(); ++n) {
    constexpr std::size_t kSizes[] = {1, 3, 7};
    // The last piece is cut to what remains, so the pieces cover the file exactly.
    const std::size_t size = std::min(kSizes[n % 3], image.size() - at);
    if (n % 2)
      odd.Pieces.push_back(
          {0, size,
           Bytes(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + size))});
    else
      odd.Pieces.push_back({at, size, {}});
    at += size;
  }
  const Bytes whole = odd.Assemble(mapped);
  ASSERT_EQ(whole.size(), image.size());
  EXPECT_EQ(written(odd), whole);
  EXPECT_EQ(Get16(whole, kCheckSum) | Get16(whole, kCheckSum + 2) << 16, reference(whole));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace aafpack
