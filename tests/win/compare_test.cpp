// The portable reader of version information against the system's own:
// every lookup, in every file, both ways.
#include <windows.h>
#include <winver.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "formats/VersionStamp.h"
#include "formats/pe/PEFormat.h"
#include "formats/pe/ResourceTree.h"
#include "formats/version/VersionInfo.h"
#include "platform/Platform.h"
#include "support/DamagedFiles.h"

namespace aafpack {
namespace {

using Bytes = std::vector<std::byte>;

// Running totals that one test passes by reference through each file it compares. They let a test
// demand that a minimum was really compared, since a loop over no files would otherwise pass.
struct TCounts {
  int files = 0;
  int with_version_information = 0;
  int lookups = 0;
  int found = 0;  // lookups that found a value

  void Print(const char* what) const {
    std::cout << what << ": " << files << " files, " << with_version_information
              << " with version information; " << lookups << " lookups compared, " << found
              << " of them found a value\n";
  }
};

// What a lookup found: nothing, or the value's text or bytes.
struct TFound {
  // False by default, so a plain `return {}` in either reader means that nothing was found.
  bool found = false;
  std::u16string text;
  Bytes bytes;
  // Compares all three members. An Exists lookup fills neither text nor bytes, so there only
  // `found` can differ.
  friend bool operator==(const TFound&, const TFound&) = default;
};

// Reads UTF-16 low byte first from bytes of any alignment, up to a NUL or until fewer than two
// bytes are left. An odd last byte is ignored, and `end` is never passed.
std::u16string TextAt(const std::byte* p, const std::byte* end) {
  std::u16string text;
  for (; end - p >= 2; p += 2) {
    // The shift binds tighter than the `|`: bytes 0x41 0x00 give 0x0041, an A.
    const auto c = char16_t(std::to_integer<unsigned>(p[0]) | std::to_integer<unsigned>(p[1]) << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

// Chooses which part of a found value is compared. Fixed and Bytes both compare raw bytes, but
// only Fixed allows for a root whose length counts characters.
enum class TKind { Fixed, Text, Bytes, Exists };

// The translation 0407, 04B0 as the Translation value holds it.
constexpr std::byte kGerman[] = {std::byte{0x07}, std::byte{0x04}, std::byte{0xB0},
                                 std::byte{0x04}};

// Asks the system's library, over a buffer that GetFileVersionInfo filled. The result is copied
// out, so it doesn't depend on the buffer afterwards.
TFound System(const Bytes& buffer, const std::u16string& path, TKind kind) {
  // wchar_t has 16 bits on Windows, so each UTF-16 unit carries over unchanged, halves of
  // surrogate pairs included.
  const std::wstring wide(path.begin(), path.end());
  LPVOID value = nullptr;
  UINT length = 0;
  // A lookup that succeeds but gives a null pointer counts as nothing found, like one that fails.
  if (!VerQueryValueW(buffer.data(), wide.c_str(), &value, &length) || !value) return {};
  const auto* p = static_cast<const std::byte*>(value);
  const auto* end = buffer.data() + buffer.size();
  TFound found{true, {}, {}};
  // A text's length counts its characters, the NUL included where there is
  // one; a value stored without text has length 0.
  if (kind == TKind::Text) found.text = TextAt(p, std::min(end, p + std::size_t{length} * 2));
  // The root's value: its length counts characters where the root is of text
  // type, as every value's does.
  const bool text_root = buffer.size() >= 6 && std::to_integer<unsigned>(buffer[4]) != 0;
  // With a text root, a length of 26 means 52 bytes; with a binary root, 52 is already the byte
  // count. The type word lies at offset 4 of the block, which is why the check above wants 6
  // bytes.
  const std::size_t bytes = kind == TKind::Fixed && text_root ? std::size_t{length} * 2 : length;
  // The copy is cut at the end of the buffer, because a damaged file can state a length that runs
  // past it.
  if (kind == TKind::Fixed || kind == TKind::Bytes)
    found.bytes.assign(p, p + std::min<std::size_t>(bytes, std::size_t(end - p)));
  return found;
}

// The counterpart of System: it takes the same path and kind but works on the block our own reader
// took from the file, so neither result depends on the other's parsing.
TFound Portable(const Bytes& block, const std::u16string& path, TKind kind) {
  auto node = formats::FindVersionNode(block, path);
  if (!node) return {};
  TFound found{true, {}, {}};
  if (kind == TKind::Text) found.text = node->Text();
  if (kind == TKind::Fixed || kind == TKind::Bytes)
    found.bytes.assign(node->Value().begin(), node->Value().end());
  return found;
}

// Changes ASCII letters only, 32 apart in code: 'a' (97) becomes 'A' (65). Other characters stay
// as they are, so the lookups built with it vary case only within ASCII.
std::u16string Upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return s;
}
std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return s;
}

// Every lookup of one file on which the two readers differ; adds to `counts`.
std::vector<std::string> Disagreements(const std::string& path, TCounts& counts) {
  // Counted before anything is read, so a file on which the readers differ from the start is
  // counted too.
  ++counts.files;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  const Bytes block = formats::ReadVersionBlock(path);
  // The readers must first agree on whether there is anything to read. If they don't, this is the
  // sole entry returned, and MutantsOfTheFixtures recognises it by its exact wording.
  if ((size != 0) != !block.empty())
    return {std::string("whether the file has version information: the system says ") +
            (size ? "yes" : "no")};
  // Both found no version information, which is agreement: an empty list.
  if (size == 0) return {};
  ++counts.with_version_information;
  Bytes buffer(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, buffer.data()))
    return {"GetFileVersionInfoA failed"};

  // Paths tried on every file, whatever it holds. The root is asked for in two spellings, the
  // translation in two cases, and one block is named that should be missing, so that agreement on
  // finding nothing is tested as well.
  std::vector<std::pair<std::u16string, TKind>> lookups = {
      {u"\\", TKind::Fixed},
      {u"", TKind::Fixed},
      {u"\\VarFileInfo\\Translation", TKind::Bytes},
      {u"\\varfileinfo\\translation", TKind::Bytes},
      {u"\\VarFileInfo", TKind::Exists},
      {u"\\StringFileInfo", TKind::Exists},
      {u"\\NoSuchBlock", TKind::Exists},
  };
  // These tables are looked up even where the file lacks them. With the seven paths above and the
  // five fixed names below, a file with version information gets at least 7 + 3 * (2 + 5 * 4) = 73
  // lookups.
  std::vector<std::u16string> tables = {u"080904E4", u"040904E4", u"040904B0"};
  // Adds the tables the portable reader lists. A key that is already among the fixed ones is
  // looked up again and counted again.
  if (auto info = formats::FindVersionNode(block, u"\\StringFileInfo"))
    for (const auto& table : info->Children())
      tables.push_back(table.Key());
  for (const std::u16string& table : tables) {
    const std::u16string base = u"\\StringFileInfo\\" + table;
    lookups.emplace_back(base, TKind::Exists);
    lookups.emplace_back(base + u"\\", TKind::Exists);
    // "Company" is a prefix of "CompanyName": a reader that compared only the beginning of a key
    // would wrongly find it.
    std::vector<std::u16string> names = {u"CompanyName", u"ProductName", u"FileVersion",
                                         u"NoSuchValue", u"Company"};
    if (auto node = formats::FindVersionNode(block, base))
      for (const auto& value : node->Children())
        names.push_back(value.Key());
    for (const std::u16string& name : names) {
      // Four spellings of each name: plain, with a trailing backslash, with the cases swapped
      // about, and without the leading backslash but with a doubled separator. For 040904B0 and
      // FileVersion the third is \stringfileinfo\040904b0\FILEVERSION.
      lookups.emplace_back(base + u"\\" + name, TKind::Text);
      lookups.emplace_back(base + u"\\" + name + u"\\", TKind::Text);
      lookups.emplace_back(Lower(base) + u"\\" + Upper(name), TKind::Text);
      lookups.emplace_back(u"StringFileInfo\\\\" + table + u"\\" + name, TKind::Text);
    }
  }
  std::vector<std::string> differing;
  for (const auto& [lookup, kind] : lookups) {
    ++counts.lookups;
    const TFound system = System(buffer, lookup, kind);
    // Adds 1 or 0. Only what the system finds is counted, not what the portable reader finds.
    counts.found += system.found;
    const TFound portable = Portable(block, lookup, kind);
    // The message quotes texts only. Where a Fixed or Bytes lookup differs in its bytes, both
    // sides are quoted as empty.
    if (!(system == portable))
      differing.push_back(platform::WideToAnsi(lookup) + ": the system " +
                          (system.found ? "finds \"" + platform::WideToAnsi(system.text) + "\""
                                        : std::string("finds nothing")) +
                          ", the portable reader " +
                          (portable.found ? "finds \"" + platform::WideToAnsi(portable.text) + "\""
                                          : std::string("finds nothing")));
  }
  return differing;
}

// Compares every lookup of one file; adds to `counts`.
void CompareFile(const std::string& path, TCounts& counts) {
  SCOPED_TRACE(path);
  // ADD_FAILURE doesn't end the test, so every disagreement of a file is reported and the files
  // after it are still compared.
  for (const std::string& d : Disagreements(path, counts))
    ADD_FAILURE() << d;
}

TEST(CompareTest, TheFixturesReadTheSameBothWays) {
  TCounts counts;
  for (const auto& entry : std::filesystem::directory_iterator(AAFPACK_FIXTURE_DIR))
    if (entry.path().extension() == ".exe") CompareFile(entry.path().string(), counts);
  counts.Print("fixtures");
  // Guards against a wrong or empty directory, with which the loop would compare nothing and pass.
  EXPECT_GE(counts.with_version_information, 10);
}

TEST(CompareTest, WinesOwnFilesReadTheSameBothWays) {
  TCounts counts;
  // Every file: DLLs and EXEs, drivers, control panels and the rest.
  for (const auto& entry : std::filesystem::directory_iterator(AAFPACK_WINE_PE_DIR))
    if (entry.is_regular_file()) CompareFile(entry.path().string(), counts);
  counts.Print("wine");
  EXPECT_GE(counts.with_version_information, 100);
}

// The damaged files of the Linux suite's DamagedFileTest, read by both.
TEST(CompareTest, DamagedFilesReadTheSameBothWays) {
  TCounts counts;
  // One path serves all the damaged files in turn; the trace with the file's name tells which of
  // them a failure belongs to.
  const std::string path =
      (std::filesystem::temp_directory_path() / "aafpack_damaged.exe").string();
  const auto files = testing::DamagedFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    testing::WriteBytes(path, file.image);
    CompareFile(path, counts);
  }
  counts.Print("damaged");
  // Each file was read by both, and some lookups had something to compare.
  EXPECT_EQ(counts.files, static_cast<int>(files.size()));
  // Damaged files may lose their version information for both readers, which counts as agreement
  // without a single lookup; at least one file has to get further than that.
  EXPECT_GT(counts.lookups, 0);
}

// Must match, character for character, what Disagreements builds when the system reports size 0
// and the portable reader finds a block. A change of wording there would count these mutants under
// `other` and fail the test.
constexpr const char* kSystemRefuses =
    "whether the file has version information: the system says no";

// Seeded byte changes of the fixtures: each mutant read by both; every
// disagreement is printed, with how many mutants agree in full.
TEST(CompareTest, MutantsOfTheFixtures) {
  std::vector<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(AAFPACK_FIXTURE_DIR))
    if (entry.path().extension() == ".exe") sources.push_back(entry.path().string());
  // The order in which a directory is listed isn't specified, and all sources draw from one
  // generator, so without sorting the same seed could give other mutants.
  std::sort(sources.begin(), sources.end());
  // The standard fixes this engine's sequence for a seed but not how the distributions use it, so
  // the mutants repeat only with the same standard library.
  std::mt19937 random(20261217);
  const std::string path = (std::filesystem::temp_directory_path() / "aafpack_mutant.exe").string();
  TCounts counts;
  int mutants = 0, agreeing = 0, refused = 0, other = 0, shown = 0;
  for (const std::string& source : sources) {
    const Bytes original = testing::ReadBytes(source);
    // At least 16384 bytes keep `size - 8192` below from wrapping round, and keep the tail clear
    // of the first 1024 bytes.
    if (original.size() < 0x4000) continue;
    for (int round = 0; round < 40; ++round) {
      // The headers and the end of the file, where .rsrc lies, take the changes.
      Bytes mutant = original;
      // For a file of 20000 bytes the head is 0 to 1023 and the tail 11808 to 19999, both ends
      // included.
      std::uniform_int_distribution<std::size_t> head(0, 1023),
          tail(mutant.size() - 8192, mutant.size() - 1);
      // One to four bytes are changed. A drawn byte may equal the one it replaces, so a mutant can
      // be identical to its source.
      std::uniform_int_distribution<int> changes(1, 4), byte(0, 255), coin(0, 1);
      const auto where = [&] { return coin(random) ? head(random) : tail(random); };
      for (int n = changes(random); n > 0; --n)
        mutant[where()] = std::byte(byte(random));
      // Rounds 7, 15, 23, 31 and 39 also cut the file short, by 1 to 8192 bytes, after the byte
      // changes are made.
      if (round % 8 == 7) mutant.resize(tail(random));
      testing::WriteBytes(path, mutant);
      ++mutants;
      // Called directly rather than through CompareFile, which would turn the tolerated refusals
      // into failures.
      const std::vector<std::string> differing = Disagreements(path, counts);
      if (differing.empty()) {
        ++agreeing;
        continue;
      }
      // The one kind that stays: the system's loader refuses an image whose
      // section table it finds invalid, which the portable reader does not
      // check; it then reads what the file holds.
      if (differing.front() == kSystemRefuses)
        ++refused;
      else
        ++other;
      // At most 20 disagreeing mutants are printed, each with its first difference; refused ones
      // take up places among the 20 too.
      if (shown++ < 20)
        std::cout << "mutant " << round << " of " << source << ": " << differing.front() << '\n';
    }
  }
  std::cout << "mutants: " << agreeing << " of " << mutants << " agree in full; " << refused
            << " refused by the system's loader\n";
  EXPECT_GT(mutants, 0);
  // Refused mutants are only counted. Any other difference fails the test.
  EXPECT_EQ(other, 0) << "the disagreements are printed above";
}

// PE files of Debian packages that carry foreign ones (scripts/foreign-pe):
// .NET assemblies, launchers whose version resource is not named 1, and
// files with values of length 0.
TEST(CompareTest, ForeignFilesReadTheSameBothWays) {
  std::error_code error;
  // For a directory that can't be read, is_empty returns false and sets `error`; `||` evaluates
  // its left side first, so `error` is tested only after the call. Either case skips the test
  // instead of failing it.
  if (std::filesystem::is_empty(AAFPACK_FOREIGN_PE_DIR, error) || error)
    GTEST_SKIP() << "no foreign PE files in " AAFPACK_FOREIGN_PE_DIR
                    ": scripts/foreign-pe could not fetch them";
  TCounts counts;
  for (const auto& entry : std::filesystem::directory_iterator(AAFPACK_FOREIGN_PE_DIR))
    if (entry.is_regular_file()) CompareFile(entry.path().string(), counts);
  counts.Print("foreign");
  // Counts files rather than version information, since a foreign file may properly have none.
  EXPECT_GE(counts.files, 10);
}

// Edits written by the stamp and read back through the system's version
// library: each value as set, in the file's table (080904E4) or a new one.
TEST(CompareTest, StampedValuesReadBackThroughTheSystem) {
  const std::string source = std::string(AAFPACK_FIXTURE_DIR) + "/vi_testapp.exe";
  const Bytes original = testing::ReadBytes(source);
  const std::string path =
      (std::filesystem::temp_directory_path() / "aafpack_stamped.exe").string();
  // The middle character lies outside the 16-bit range and takes two units, D83D DE00, so the
  // string has four.
  const std::u16string surrogates = u"a\U0001F600b";
  // Each row is one edit, made on a fresh copy of the source. `remove` takes the value out instead
  // of setting it, and its row leaves `value` empty to match the empty text of a failed lookup.
  const struct {
    const char* name;
    std::u16string key, table, value;
    bool remove = false;
  } rows[] = {
      {"company name", u"CompanyName", u"080904E4", u"Stamped Company"},
      {"product name", u"ProductName", u"080904E4", u"Stamped Product"},
      {"file version", u"FileVersion", u"080904E4", u"7.0.4.453"},
      {"custom name", u"BuildTag", u"080904E4", u"nightly-42"},
      {"empty value", u"Comments", u"080904E4", u""},
      {"apostrophe", u"LegalCopyright", u"080904E4", u"Kestrin's"},
      {"non-ASCII", u"ProductName", u"080904E4", u"Soci\u00e9t\u00e9 \u65e5\u672c"},
      {"surrogate pair", u"ProductName", u"080904E4", surrogates},
      {"10,000 characters", u"Comments", u"080904E4", std::u16string(10000, u'x')},
      {"a new table", u"CompanyName", u"040704B0", u"Neue Firma"},
      {"a removed value", u"CompanyName", u"080904E4", u"", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Read anew from the untouched source for each row, so that no edit carries over into the
    // next.
    const formats::TVersionBlockRead read = formats::ReadVersionBlockOf(source);
    auto block = formats::TVersionBlock::Parse(read.Block);
    ASSERT_TRUE(block);
    if (row.remove)
      block->RemoveString(row.key, row.table);
    else
      block->SetString(row.key, row.value, row.table);
    // The version halves take their extreme 16-bit values, so a mix-up of high and low words, or a
    // carry between them, would show in the checks below.
    block->FixedFileInfo->FileVersionMS = 0xFFFF0000;  // 65535.0
    block->FixedFileInfo->FileVersionLS = 0x0000FFFF;  // .0.65535
    block->FixedFileInfo->FileFlags = block->FixedFileInfo->FileFlagsMask = 0x3F;
    const formats::TStampResult stamped = formats::StampPE(original, block->Serialize(), {});
    // `*stamped.Refused` is evaluated only if the assertion fails, which is when there is a reason
    // to print.
    ASSERT_FALSE(stamped.Refused) << *stamped.Refused;
    testing::WriteBytes(path, stamped.Assemble(original));

    DWORD handle = 0;
    const DWORD size =
        GetFileVersionInfoSizeW(std::wstring(path.begin(), path.end()).c_str(), &handle);
    ASSERT_GT(size, 0u);
    Bytes buffer(size);
    ASSERT_TRUE(GetFileVersionInfoW(std::wstring(path.begin(), path.end()).c_str(), 0, size,
                                    buffer.data()));
    const TFound found =
        System(buffer, u"\\StringFileInfo\\" + row.table + u"\\" + row.key, TKind::Text);
    // This separates the empty value, which must be found with no text, from the removed one,
    // which must not be found at all. The text comparison after it can't tell them apart.
    EXPECT_EQ(found.found, !row.remove);
    EXPECT_TRUE(found.text == row.value) << platform::WideToAnsi(found.text);
    const TFound fixed = System(buffer, u"\\", TKind::Fixed);
    // The fixed information is 13 values of 32 bits, 52 bytes; a shorter one couldn't hold all the
    // fields.
    ASSERT_GE(fixed.bytes.size(), 52u);
    const auto fixed_info = formats::ReadFixedFileInfo(fixed.bytes);
    ASSERT_TRUE(fixed_info);
    EXPECT_EQ(fixed_info->FileVersionMS, 0xFFFF0000u);
    EXPECT_EQ(fixed_info->FileVersionLS, 0x0000FFFFu);
    EXPECT_EQ(fixed_info->FileFlags, 0x3Fu);
    // A string table in a new language also needs its language and code page in the Translation
    // value, where programs look to learn which tables exist. The pair is searched for as bytes,
    // so its position doesn't matter.
    if (row.table == u"040704B0") {
      const TFound translation = System(buffer, u"\\VarFileInfo\\Translation", TKind::Bytes);
      EXPECT_NE(std::search(translation.bytes.begin(), translation.bytes.end(), std::begin(kGerman),
                            std::end(kGerman)),
                translation.bytes.end());
    }
  }
  std::filesystem::remove(path);
}

// wine's kernel32.dll carries its version resource in 36 languages: a stamp
// edits each, and the system's version library reads the stamped values
// under the UI language of each (wine picks among them where it can), and
// our reader reads them in every language's block.
TEST(CompareTest, EveryLanguageReadsBackThroughTheSystem) {
  const std::string source = std::string(AAFPACK_WINE_PE_DIR) + "/kernel32.dll";
  const Bytes original = testing::ReadBytes(source);
  ASSERT_FALSE(original.empty());
  const std::string path =
      (std::filesystem::temp_directory_path() / "aafpack_languages.dll").string();
  formats::TByteReader bytes(original);
  // This form of StampPE takes a function that turns an old version block into its replacement, so
  // each language keeps its own other strings while CompanyName changes.
  const formats::TStampResult stamped =
      formats::StampPE(bytes,
                       [](std::uint16_t, std::span<const std::byte> old) {
                         auto block = formats::TVersionBlock::Parse(old);
                         block->SetString(u"CompanyName", u"Every Language");
                         return block->Serialize();
                       },
                       {});
  ASSERT_FALSE(stamped.Refused) << *stamped.Refused;
  const Bytes written = stamped.Assemble(original);
  testing::WriteBytes(path, written);

  // The portable check parses the bytes in memory; the system's check further down reads the file
  // written from the same bytes.
  formats::TByteReader out(written);
  const auto image = formats::TPEImage::Read(out);
  ASSERT_TRUE(image);
  const auto tree = formats::TResourceTree::Read(*image);
  ASSERT_TRUE(tree);
  const auto languages = tree->VersionLanguages();
  ASSERT_TRUE(languages);
  // Makes sure the resource really has many languages, without which the loop would prove little.
  EXPECT_GE(languages->size(), 30u);
  const std::wstring wide(path.begin(), path.end());
  for (const formats::TVersionLanguage& l : *languages) {
    SCOPED_TRACE(l.Language);
    ASSERT_TRUE(l.Data);
    const auto block = formats::TVersionBlock::Parse(formats::VersionBlockOf(*image, *l.Data));
    ASSERT_TRUE(block);
    for (const formats::TStringTable* t : block->StringTables()) {
      const auto value = std::find_if(t->Values.begin(), t->Values.end(),
                                      [](const auto& v) { return v.Name == u"CompanyName"; });
      // An assertion, not an expectation, because the next line dereferences the iterator.
      ASSERT_NE(value, t->Values.end());
      EXPECT_TRUE(value->Value == u"Every Language");
    }
    // Set before the size is asked for, because the version functions may choose the resource by
    // the thread's language, and the size and the data must come from the same choice.
    SetThreadUILanguage(l.Language);
    SetThreadLocale(MAKELCID(l.Language, SORT_DEFAULT));
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    ASSERT_GT(size, 0u);
    Bytes buffer(size);
    ASSERT_TRUE(GetFileVersionInfoW(wide.c_str(), 0, size, buffer.data()));
    const TFound translation = System(buffer, u"\\VarFileInfo\\Translation", TKind::Bytes);
    ASSERT_GE(translation.bytes.size(), 4u);
    // The table is taken from the Translation value the system returned, so the test needn't
    // assume which language it picked. Bytes 09 04 B0 04 give 0x0409 and 0x04B0.
    const auto key = formats::TableKey(std::uint16_t(formats::U16(translation.bytes, 0)),
                                       std::uint16_t(formats::U16(translation.bytes, 2)));
    EXPECT_TRUE(System(buffer, u"\\StringFileInfo\\" + key + u"\\CompanyName", TKind::Text).text ==
                u"Every Language");
  }
  // The setting belongs to the thread, which later tests share; 0 hands the choice of language
  // back to the system.
  SetThreadUILanguage(0);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace aafpack
