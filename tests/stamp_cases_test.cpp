// aafident stamp and versioninfo on small files made here, one row a case:
// the tables a block has are edited and none is added, options that set one
// value, --language's forms, a block no reader reads, --strip-signature
// alone, files cut short, and what the stamp says.
#include <gtest/gtest.h>

#include <functional>

#include "formats/ByteReader.h"
#include "formats/pe/ResourceTree.h"
#include "formats/version/VersionInfo.h"
#include "support/AafIdentRun.h"

namespace aafpack {
namespace {

using namespace testing;

// Runs the aafident command in-process over small PE and ELF images built in memory and checks
// what it prints and what it writes. Each row of the table pairs a function that makes a file with
// a command line, an exit status, the expected output and, in some rows, a check of the bytes
// afterwards. The one parameterised test writes the file, puts its path in place of FILE, runs the
// command and compares. The helpers before the table build the starting images and parse the
// stamped ones back, so the checks see what the format readers see.
Bytes CompanyBlock(std::u16string_view key = u"040904B0") {
  return Root({Block(u"StringFileInfo",
                     {Block(std::u16string(key), {Text(u"CompanyName", u"Old Company"),
                                                  Text(u"ProductVersion", u"1.0")})}),
               Block(u"VarFileInfo", {[] {
                       TNode t{u"Translation", 0, {}, {}};
                       Append32(t.value, 0x04B00409);
                       return t;
                     }()})})
      .Build();
}

Bytes Pe(std::vector<TResource> languages) {
  Bytes image = PEImage(languages, true);
  SetLinkerSizes(image);
  return image;
}

// The block of `language` in the PE file `file`, parsed.
std::optional<formats::TVersionBlock> BlockOf(const Bytes& file, std::uint16_t language) {
  // The image, the tree and the language list are dereferenced unchecked, so the file must parse
  // as a PE with version resources; only a language that is absent or has no data gives nullopt.
  formats::TByteReader bytes(file);
  const auto image = formats::TPEImage::Read(bytes);
  const auto tree = formats::TResourceTree::Read(*image);
  const auto languages = tree->VersionLanguages();
  for (const formats::TVersionLanguage& l : *languages)
    if (l.Language == language && l.Data)
      return formats::TVersionBlock::Parse(formats::VersionBlockOf(*image, *l.Data));
  return std::nullopt;
}

// The first table that holds the name wins. A missing name gives "(none)", so a comparison fails
// with no optional to unwrap.
std::u16string Value(const formats::TVersionBlock& block, std::u16string_view name) {
  for (const formats::TStringTable* t : block.StringTables())
    for (const formats::TVersionString& v : t->Values)
      if (v.Name == name) return v.Value;
  return u"(none)";
}

// An empty err still asserts that standard error is empty, while an empty out asserts nothing. The
// name also becomes the file's name and the test's, so it must be unique and fit for both.
struct TCase {
  const char* name;
  std::function<Bytes()> file;
  std::vector<std::string> args;  // "FILE" stands for the file
  int status;
  std::string err;       // standard error, "FILE" for the file's path
  std::string out = {};  // a line that standard output holds; empty: nothing asked
  std::function<void(const Bytes&)> check = {};
};

const TCase kCases[] = {
    {"only_the_tables_there",
     [] {
       return Pe({{0x0409, CompanyBlock()}});
     },
     {"stamp", "FILE", "--set", "CompanyName=Kestrin"},
     0,
     "",
     "",
     [](const Bytes& f) {
       // The key 040904B0 and the translation 0x04B00409 are the same pair: language 0409 in the
       // low word, code page 04B0 in the high one. Both must survive an edit of one string.
       const auto block = BlockOf(f, 0x0409);
       ASSERT_EQ(block->StringTables().size(), 1u);
       EXPECT_TRUE(block->StringTables()[0]->Key == u"040904B0");
       EXPECT_EQ(block->Translations(), std::vector<std::uint32_t>{0x04B00409});
       EXPECT_TRUE(Value(*block, u"CompanyName") == u"Kestrin");
     }},
    {"no_refresh_table_said_with_verbose",
     [] {
       return Pe({{0x0409, CompanyBlock()}});
     },
     {"stamp", "FILE", "--set", "CompanyName=Kestrin", "--verbose"},
     0,
     "",
     "FILE: the component's refresh finds none of its string tables (080904E4, 040904E4)"},
    {"a_later_set_wins_over_the_version_text",
     [] {
       return Pe({{0x0409, CompanyBlock()}});
     },
     {"stamp", "FILE", "--product-version", "7.0.4.453", "--set", "ProductVersion=7.0.4-beta"},
     0,
     "",
     "",
     [](const Bytes& f) {
       const auto block = BlockOf(f, 0x0409);
       EXPECT_TRUE(Value(*block, u"ProductVersion") == u"7.0.4-beta");
       EXPECT_EQ(block->FixedFileInfo->ProductVersionMS, 0x00070000u);
       EXPECT_EQ(block->FixedFileInfo->ProductVersionLS, 0x000401C5u);
     }},
    {"a_later_version_wins_over_the_set",
     [] {
       return Pe({{0x0409, CompanyBlock()}});
     },
     {"stamp", "FILE", "--set", "ProductVersion=7.0.4-beta", "--product-version", "7.0.4.453"},
     0,
     "",
     "",
     [](const Bytes& f) {
       // The same two options in the other order: the last one given decides the text.
       EXPECT_TRUE(Value(*BlockOf(f, 0x0409), u"ProductVersion") == u"7.0.4.453");
     }},
    {"language_1033_is_decimal",
     [] {
       return Pe({{0x0409, CompanyBlock()}, {0x1033, CompanyBlock()}});
     },
     {"stamp", "FILE", "--language", "1033", "--set", "CompanyName=Decimal"},
     0,
     "",
     "",
     [](const Bytes& f) {
       EXPECT_TRUE(Value(*BlockOf(f, 0x0409), u"CompanyName") == u"Decimal");
       EXPECT_TRUE(Value(*BlockOf(f, 0x1033), u"CompanyName") == u"Old Company");
     }},
    {"language_0x1033_is_hexadecimal",
     [] {
       return Pe({{0x0409, CompanyBlock()}, {0x1033, CompanyBlock()}});
     },
     {"stamp", "FILE", "--language", "0x1033", "--set", "CompanyName=Hex"},
     0,
     "aafident: FILE: language 1033: read where the user's UI language is 1033; other readers "
     "read language 0409's\n",
     "",
     [](const Bytes& f) {
       EXPECT_TRUE(Value(*BlockOf(f, 0x0409), u"CompanyName") == u"Old Company");
       EXPECT_TRUE(Value(*BlockOf(f, 0x1033), u"CompanyName") == u"Hex");
     }},
    {"a_block_read_in_its_language_only",
     [] {
       return Pe({{0x0000, CompanyBlock()}});
     },
     {"stamp", "FILE", "--language", "0x0409", "--set", "CompanyName=Unread"},
     0,
     "aafident: FILE: the section holding the resources grew by 512 bytes\n"
     "aafident: FILE: language 0409: read where the user's UI language is 0409; other readers "
     "read language 0000's\n"},
    {"a_new_language_copies_the_block_read_now",
     [] {
       return Pe({{0x0409, CompanyBlock()}});
     },
     {"stamp", "FILE", "--language", "0x0407", "--set", "Comments=Neu"},
     0,
     "aafident: FILE: the section holding the resources grew by 512 bytes\n"
     "aafident: FILE: language 0407: read where the user's UI language is 0407; other readers "
     "read language 0409's\n",
     "",
     [](const Bytes& f) {
       const auto made = BlockOf(f, 0x0407), model = BlockOf(f, 0x0409);
       ASSERT_TRUE(made && model);
       EXPECT_TRUE(Value(*made, u"CompanyName") == u"Old Company");
       EXPECT_TRUE(Value(*made, u"Comments") == u"Neu");
       ASSERT_EQ(made->StringTables().size(), 1u);
       EXPECT_TRUE(made->StringTables()[0]->Key == u"040704B0");
       EXPECT_EQ(made->Translations(), std::vector<std::uint32_t>{0x04B00407});
       EXPECT_EQ(made->FixedFileInfo.has_value(), model->FixedFileInfo.has_value());
       if (made->FixedFileInfo && model->FixedFileInfo) {
         EXPECT_EQ(made->FixedFileInfo->FileVersionMS, model->FixedFileInfo->FileVersionMS);
         EXPECT_EQ(made->FixedFileInfo->FileType, model->FixedFileInfo->FileType);
       }
     }},
    {"a_neutral_block_beside_others_is_said",
     [] {
       return Pe({{0x0407, CompanyBlock(u"040704B0")}, {0x0409, CompanyBlock()}});
     },
     {"stamp", "FILE", "--language", "0", "--set", "CompanyName=Neutral"},
     0,
     "aafident: FILE: the section holding the resources grew by 512 bytes\n"
     "aafident: FILE: language 0000: now read in place of language 0409's by every reader whose "
     "UI language has no block of its own\n"},
    {"a_long_section_name_escaped",
     [] {
       // The section named "/4" in the COFF string table appended at the
       // end, its name holding a byte that is no UTF-8; its raw data runs
       // past the end of the file.
       Bytes image = Pe({{0x0409, CompanyBlock()}});
       constexpr std::size_t kSection = 0x40 + 24 + 240;  // PE32+: the first section header
       const std::uint32_t table = static_cast<std::uint32_t>(image.size());
       const char short_name[8] = {'/', '4'};
       for (std::size_t i = 0; i < 8; ++i)
         image[kSection + i] = std::byte(short_name[i]);
       const std::string name("\x10\0\0\0.rsrc\xE8long", 14);
       for (const char c : name)
         image.push_back(std::byte(static_cast<unsigned char>(c)));
       image.push_back(std::byte{0});
       Put32(image, 0x40 + 4 + 8, table);     // PointerToSymbolTable, no symbols
       Put32(image, kSection + 16, 0x10000);  // SizeOfRawData past the end
       return image;
     },
     {"stamp", "FILE", "--set", "CompanyName=X"},
     1,
     std::string("aafident: FILE: its section .rsrc") + (kUtf8 ? "\\xe8" : "\xE8") +
         "long runs past the end of the file\n"},
    {"a_dry_run_says_what_would_be",
     [] {
       return Pe({{0x0000, CompanyBlock()}});
     },
     {"stamp", "FILE", "--language", "0x0409", "--set", "CompanyName=Unread", "--dry-run"},
     0,
     "aafident: FILE: the section holding the resources would grow by 512 bytes\n"
     "aafident: FILE: language 0409: read where the user's UI language is 0409; other readers "
     "read language 0000's\n"},
    {"a_resource_directory_outside_said_by_stamp",
     [] {
       Bytes image = Pe({{0x0409, CompanyBlock()}});
       SetDirectory(image, 2, 0x900000, 0x100);
       return image;
     },
     {"stamp", "FILE", "--set", "CompanyName=X"},
     1,
     "aafident: FILE: its resource directory lies outside its sections' data\n"},
    {"a_resource_directory_outside_said_by_versioninfo_alike",
     [] {
       Bytes image = Pe({{0x0409, CompanyBlock()}});
       SetDirectory(image, 2, 0x900000, 0x100);
       return image;
     },
     {"versioninfo", "FILE"},
     1,
     "aafident: FILE: no version information: its resource directory lies outside its sections' "
     "data\n"},
    {"strip_signature_alone",
     [] {
       Bytes image = Pe({{0x0409, CompanyBlock()}});
       // Directory 4 is the security entry, whose address is a file offset. It must be set before
       // the resize, while size() is still where the 16 signature bytes will start.
       SetDirectory(image, 4, static_cast<std::uint32_t>(image.size()), 16);
       image.resize(image.size() + 16, std::byte{0x5A});
       return image;
     },
     {"stamp", "FILE", "--strip-signature"},
     0,
     "aafident: FILE: the signature was removed\n",
     "",
     [](const Bytes& f) {
       formats::TByteReader bytes(f);
       const auto image = formats::TPEImage::Read(bytes);
       EXPECT_EQ(image->Header().Directory(formats::TDirectory::Security),
                 formats::TDataDirectory{});
       // Clearing the entry is not enough: the signature's bytes must be gone from the end of the
       // file too.
       EXPECT_EQ(image->ImageEnd(), f.size());
     }},
    {"a_pe_cut_short",
     [] {
       Bytes image = Pe({{0x0409, CompanyBlock()}});
       image.resize(image.size() - 0x40);
       return image;
     },
     {"stamp", "FILE", "--set", "CompanyName=Cut"},
     1,
     "aafident: FILE: its section .rsrc runs past the end of the file\n"},
    {"an_elf_header_cut_short_versioninfo",
     [] {
       Bytes ident{std::byte{0x7F}, std::byte{'E'}, std::byte{'L'}, std::byte{'F'},
                   std::byte{2},    std::byte{1},   std::byte{1}};
       ident.resize(16);
       return ident;
     },
     {"versioninfo", "FILE"},
     1,
     "aafident: FILE: the file is cut short within its ELF header\n"},
    {"an_elf_header_cut_short_stamp",
     [] {
       Bytes ident{std::byte{0x7F}, std::byte{'E'}, std::byte{'L'}, std::byte{'F'},
                   std::byte{2},    std::byte{1},   std::byte{1}};
       ident.resize(16);
       return ident;
     },
     {"stamp", "FILE", "--set", "CompanyName=Cut"},
     1,
     "aafident: FILE: the file is cut short within its ELF header\n"},
    {"a_remove_that_finds_nothing_said_once",
     [] {
       // Two languages lack the string, but standard error is compared whole, so a second message
       // would fail the row.
       return Pe({{0x0409, CompanyBlock()}, {0x0407, CompanyBlock()}});
     },
     {"stamp", "FILE", "--remove", "Nope"},
     0,
     "aafident: --remove 'Nope': no string table holds it\n"},
    {"dry_run_of_no_change",
     [] {
       return Pe({{0x0409, CompanyBlock()}});
     },
     {"stamp", "FILE", "--set", "CompanyName=Old Company", "--dry-run"},
     0,
     "",
     "FILE: no change"},
    {"verbose_flags_in_hexadecimal",
     [] {
       return Pe({{0x0409, CompanyBlock()}});
     },
     {"stamp", "FILE", "--flags", "debug,prerelease", "--verbose"},
     0,
     "",
     "FILE: Flags: $00000000 -> $00000003"},
};

std::string Replaced(std::string text, const std::string& path) {
  // Each search starts again from the beginning, so the path must not itself contain FILE.
  for (std::size_t at; (at = text.find("FILE")) != std::string::npos;)
    text.replace(at, 4, path);
  return text;
}

class StampCaseTest : public ::testing::TestWithParam<TCase> {};

TEST_P(StampCaseTest, SaysAndDoesWhatTheRowSays) {
  const TCase& c = GetParam();
  const std::string path = TempPath(std::string(c.name) + ".exe");
  WriteBytes(path, c.file());
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "FILE" ? path : a);
  const TRun run = AafIdent(args);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err, Replaced(c.err, path));
  if (!c.out.empty()) {
    // The added newlines make the match a whole line, even when it is the first one printed.
    EXPECT_NE(("\n" + run.out).find("\n" + Replaced(c.out, path) + "\n"), std::string::npos)
        << run.out;
  }
  // The file is read back only after the run. A failed ASSERT in a check leaves just that lambda,
  // so the file is still removed.
  if (c.check) c.check(ReadBytes(path));
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, StampCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aafpack
