// Where the PE stamp puts a block, one row a rule, each over a small image
// made here: in place, in the section's slack past its virtual size, after
// the tree, the section grown, the base relocations moved, a new section, a
// moved directory's place taken by what is new, and each refusal. Every
// stamped row reads back through the readers, the other resources as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "formats/VersionStamp.h"
#include "formats/pe/ResourceTree.h"
#include "formats/version/VersionInfo.h"
#include "support/VersionBlock.h"

namespace aafpack {
namespace {

using namespace testing;

// What the version resource and its section look like in `file`.
struct TShape {
  std::uint32_t Rva = 0, Size = 0, Entry = 0;  // the block, and its data entry in the tree
  std::uint32_t VirtualSize = 0, RawSize = 0;  // the tree's section
  std::size_t FileSize = 0;
};

TShape ShapeOf(const Bytes& file) {
  formats::TByteReader bytes(file);
  TShape shape;
  shape.FileSize = file.size();
  const auto image = formats::TPEImage::Read(bytes);
  if (!image) return shape;
  const auto tree = formats::TResourceTree::Read(*image);
  if (!tree) return shape;
  const formats::TPESection& section = *image->SectionOf(tree->Rva());
  shape.VirtualSize = section.VirtualSize, shape.RawSize = section.SizeOfRawData;
  const auto languages = tree->VersionLanguages();
  if (languages && !languages->empty() && languages->front().Data)
    shape.Rva = languages->front().Data->Rva, shape.Size = languages->front().Data->Size,
    shape.Entry = languages->front().Entry.Target;
  return shape;
}

// A block of at least `size` bytes (and less than 8 more).
Bytes BlockOfSize(std::size_t size) {
  for (std::size_t n = 0;; n += 4) {
    Bytes block =
        Root({Block(u"StringFileInfo",
                    {Block(u"040904B0", {Text(u"Comments", std::u16string(n / 2, u'x'))})})})
            .Build();
    if (block.size() >= size) return block;
  }
}

Bytes OtherBlock() {
  return Root({Block(u"StringFileInfo", {Block(u"040704B0", {Text(u"Other", u"kept")})})}).Build();
}

// Data after the block that is too large to move out of its way.
Bytes LargeOther() {
  Bytes other(70 * 1024);
  for (std::size_t i = 0; i < other.size(); ++i)
    other[i] = std::byte(i * 7 + 1);
  return other;
}

enum class TAfter { Nothing, Small, Large };

// The image with its version block `block` (name 1, 0409), and after it
// another resource (name 2, 0407), linker sizes set.
Bytes Image(const Bytes& block, TAfter after = TAfter::Nothing) {
  std::vector<TResourceName> names{{1, {{0x0409, block}}}};
  if (after != TAfter::Nothing)
    names.push_back({2, {{0x0407, after == TAfter::Small ? OtherBlock() : LargeOther()}}});
  Bytes image = PEImage(names, true);
  SetLinkerSizes(image);
  return image;
}

// Every resource but the version block (type 16, name 1): its path of IDs
// and its bytes.
std::vector<std::pair<std::vector<std::uint32_t>, Bytes>> Others(const Bytes& file) {
  formats::TByteReader bytes(file);
  const auto image = formats::TPEImage::Read(bytes);
  const auto tree = formats::TResourceTree::Read(*image);
  std::vector<std::pair<std::vector<std::uint32_t>, Bytes>> list;
  const std::function<void(std::uint32_t, std::vector<std::uint32_t>)> walk =
      [&](std::uint32_t at, std::vector<std::uint32_t> path) {
        const auto dir = tree->Directory(at);
        for (const formats::TResourceEntry& e : dir->Entries) {
          path.push_back(e.Name);
          if (e.IsDirectory()) {
            walk(e.TargetOffset(), path);
          } else if (path.size() < 2 || path[0] != 16 || path[1] != 1) {
            const formats::TResourceData data = *tree->Data(e.Target);
            list.emplace_back(path, *image->ReadImage(data.Rva, data.Size));
          }
          path.pop_back();
        }
      };
  if (tree) walk(0, {});
  return list;
}

constexpr std::size_t kOptional = 0x40 + 24;

// The image with 512 more bytes of zeros in its only section's raw data.
Bytes WithSlack(Bytes image) {
  constexpr std::size_t kRawSize = kOptional + 240 + 16;  // PE32+, the first section header
  Put32(image, kRawSize, Get32(image, kRawSize) + 0x200);
  image.resize(image.size() + 0x200);
  return image;
}

const Bytes kTypical = BlockOfSize(300);

// Where the resource data ends in the file: the first byte after every
// resource's data, which is where the section's slack starts.
std::size_t DataEnd(const Bytes& file) {
  formats::TByteReader bytes(file);
  const auto image = formats::TPEImage::Read(bytes);
  const auto tree = formats::TResourceTree::Read(*image);
  std::uint64_t end = 0;
  const std::function<void(std::uint32_t)> walk = [&](std::uint32_t at) {
    const auto dir = tree->Directory(at);
    for (const formats::TResourceEntry& e : dir->Entries)
      if (e.IsDirectory())
        walk(e.TargetOffset());
      else if (const auto data = tree->Data(e.Target))
        end = std::max<std::uint64_t>(end, *image->FileOffset(data->Rva, data->Size) + data->Size);
  };
  walk(0);
  return static_cast<std::size_t>(end);
}

// An image whose version block must move (another block after it), with
// what else it holds after the resource data: a lone non-zero byte of the
// slack, another directory's data (the export table, 32 bytes on), or both.
Bytes WithAfterTheData(bool lone_byte, bool directory) {
  Bytes image = WithSlack(Image(kTypical, TAfter::Large));
  const std::size_t at = (DataEnd(image) + 15) / 16 * 16;
  if (lone_byte) image[at] = std::byte{0x5A};
  if (directory) {
    formats::TByteReader bytes(image);
    const auto pe = formats::TPEImage::Read(bytes);
    const formats::TPESection& rsrc = pe->Sections().front();
    const auto rva =
        static_cast<std::uint32_t>(rsrc.VirtualAddress + (at + 32 - rsrc.PointerToRawData));
    SetDirectory(image, 0, rva, 64);  // the export table
  }
  return image;
}

// The bytes of the original that a stamp must keep as they are: the lone
// byte, the directory's data, or both.
std::function<std::vector<std::pair<std::size_t, std::size_t>>(const Bytes&)> AfterTheData(
    bool lone_byte, bool directory) {
  return [=](const Bytes& original) {
    const std::size_t at = (DataEnd(original) + 15) / 16 * 16;
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    if (lone_byte) kept.emplace_back(at, 1);
    if (directory) kept.emplace_back(at + 32, 64);
    return kept;
  };
}

struct TRow {
  const char* name;
  std::function<Bytes()> image;
  std::function<std::size_t(const TShape&)> block;  // the new block's size, from the old shape
  std::string refused;                              // empty: stamped
  std::function<void(const TShape& before, const TShape& after)> where;
  std::vector<std::string> notes;
  bool strip = false;
  /// Ranges of the original (offset, size) that the stamp may not write.
  std::function<std::vector<std::pair<std::size_t, std::size_t>>(const Bytes&)> kept = {};
};

// A block that must move goes after the tree, over none of what the image
// holds after the resource data.
TRow AfterTheTree(const char* name, bool lone_byte, bool directory) {
  return {name,
          [=] { return WithAfterTheData(lone_byte, directory); },
          [](const TShape& s) { return s.Size + 16; },
          "",
          [](const TShape& b, const TShape& a) { EXPECT_GT(a.Rva, b.Rva + b.Size); },
          {},
          false,
          AfterTheData(lone_byte, directory)};
}

const TRow kRows[] = {
    {"in_place",
     [] { return Image(kTypical); },
     [](const TShape& s) { return s.Size - 40; },
     "",
     [](const TShape& b, const TShape& a) {
       EXPECT_EQ(a.Rva, b.Rva);
       EXPECT_EQ(a.FileSize, b.FileSize);
     },
     {}},
    {"in_the_slack_past_the_virtual_size",
     [] { return Image(kTypical); },
     [](const TShape& s) { return s.Size + (s.RawSize - s.VirtualSize) / 2; },
     "",
     [](const TShape& b, const TShape& a) {
       EXPECT_EQ(a.Rva, b.Rva);
       EXPECT_EQ(a.FileSize, b.FileSize);
       EXPECT_GT(a.VirtualSize, b.VirtualSize);
       EXPECT_GE(a.Rva + a.Size, 0x1000 + b.VirtualSize);
     },
     {}},
    {"over_the_little_data_after_it_which_moves",
     [] { return WithSlack(Image(kTypical, TAfter::Small)); },
     [](const TShape& s) { return s.Size + 16; },
     "",
     [](const TShape& b, const TShape& a) {
       EXPECT_EQ(a.Rva, b.Rva);
       EXPECT_EQ(a.FileSize, b.FileSize);
     },
     {}},
    {"after_the_tree_not_over_a_lone_byte_before_the_little_data",
     [] {
       Bytes image = WithSlack(Image(kTypical, TAfter::Small));
       const TShape shape = ShapeOf(image);
       const std::size_t end = 0x200 + shape.Rva - 0x1000 + shape.Size;
       EXPECT_NE(end % 8, 0u) << "no padding between the block and the data after it";
       image[end] = std::byte{0x5A};
       return image;
     },
     [](const TShape& s) { return s.Size + 16; },
     "",
     [](const TShape& b, const TShape& a) { EXPECT_GT(a.Rva, b.Rva + b.Size); },
     {},
     false,
     [](const Bytes& original) {
       const TShape shape = ShapeOf(original);
       return std::vector<std::pair<std::size_t, std::size_t>>{
           {0x200 + shape.Rva - 0x1000 + shape.Size, 1}};
     }},
    {"after_the_tree",
     [] { return WithSlack(Image(kTypical, TAfter::Large)); },
     [](const TShape& s) { return s.Size + 16; },
     "",
     [](const TShape& b, const TShape& a) {
       EXPECT_GT(a.Rva, b.Rva + b.Size);
       EXPECT_EQ(a.FileSize, b.FileSize);
     },
     {}},
    AfterTheTree("after_the_tree_not_over_a_lone_byte_of_the_slack", true, false),
    AfterTheTree("after_the_tree_not_over_another_directory", false, true),
    AfterTheTree("after_the_tree_not_over_either", true, true),
    {"the_section_grown_at_the_end",
     [] { return Image(kTypical); },
     [](const TShape& s) { return s.Size + s.RawSize; },
     "",
     [](const TShape& b, const TShape& a) {
       EXPECT_EQ(a.Rva, b.Rva);
       EXPECT_EQ((a.FileSize - b.FileSize) % 0x200, 0u);
       EXPECT_EQ(a.RawSize - b.RawSize, a.FileSize - b.FileSize);
     },
     {"the section holding the resources grew by 512 bytes"}},
    {"the_base_relocations_moved",
     [] {
       Bytes image = Image(kTypical);
       const std::uint32_t va = AddSection(image, ".reloc", std::byte{0});
       Put32(image, image.size() - 0x200, 0x1000), Put32(image, image.size() - 0x200 + 4, 8);
       SetDirectory(image, 5, va, 8);
       SetLinkerSizes(image);
       return image;
     },
     [](const TShape& s) { return s.Size + s.RawSize + 0x1000; },
     "",
     [](const TShape& b, const TShape& a) { EXPECT_GT(a.FileSize, b.FileSize); },
     {"the section holding the resources grew by 4608 bytes",
      "the base relocations moved behind it"}},
    {"a_new_section",
     [] {
       Bytes image = Image(kTypical);
       AddSection(image, ".data", std::byte{0x11});
       SetLinkerSizes(image);
       return image;
     },
     [](const TShape& s) { return s.Size + s.RawSize; },
     "",
     [](const TShape& b, const TShape& a) { EXPECT_GT(a.Rva, b.Rva + 0x1000); },
     {"a section .rsrc2 now holds the version resources"}},
    {"a_moved_directory_leaves_its_place_to_the_new",
     [] {
       // A manifest (type 24) only: the version type's entry grows the root
       // over the next directory, which moves; a new data entry takes its place.
       Bytes image = WithSlack(Image(kTypical));
       Put32(image, 0x200 + 16, 24);
       return image;
     },
     [](const TShape&) { return kTypical.size(); },
     "",
     [](const TShape& b, const TShape& a) {
       EXPECT_EQ(b.Rva, 0u);
       EXPECT_EQ(a.Entry, 32u);  // the root, 16 + 2 * 8 bytes, then the freed place
       EXPECT_EQ(a.FileSize, b.FileSize);
     },
     {}},
    {"signed_and_stripped",
     [] {
       Bytes image = Image(kTypical);
       SetDirectory(image, 4, static_cast<std::uint32_t>(image.size()), 16);
       image.resize(image.size() + 16, std::byte{0x5A});
       return image;
     },
     [](const TShape& s) { return s.Size; },
     "",
     [](const TShape& b, const TShape& a) { EXPECT_EQ(a.FileSize, b.FileSize - 16); },
     {"the signature was removed"},
     true},
    {"refused_signed",
     [] {
       Bytes image = Image(kTypical);
       SetDirectory(image, 4, static_cast<std::uint32_t>(image.size()), 16);
       image.resize(image.size() + 16, std::byte{0x5A});
       return image;
     },
     [](const TShape& s) { return s.Size + 8; },
     "it is signed, and a change would break its signature (--strip-signature removes the "
     "signature)",
     {},
     {}},
    {"refused_no_room_for_a_section_header",
     [] {
       Bytes image = Image(kTypical);
       for (const char* name : {".data", ".bss", ".tls"})
         AddSection(image, name, std::byte{0x22});
       SetLinkerSizes(image);
       return image;
     },
     [](const TShape& s) { return s.Size + s.RawSize; },
     "its headers have no room for another section header",
     {},
     {}},
    {"refused_alignments",
     [] {
       Bytes image = Image(kTypical);
       Put32(image, kOptional + 36, 3);  // FileAlignment
       return image;
     },
     [](const TShape& s) { return s.Size + s.RawSize; },
     "its file and section alignments are not valid",
     {},
     {}},
    {"refused_a_section_past_the_end",
     [] {
       Bytes image = Image(kTypical);
       image.resize(image.size() - 0x40);
       return image;
     },
     [](const TShape& s) { return s.Size; },
     "its section .rsrc runs past the end of the file",
     {},
     {}},
    {"refused_a_certificate_table_past_the_end",
     [] {
       Bytes image = Image(kTypical);
       SetDirectory(image, 4, static_cast<std::uint32_t>(image.size()), 0x1000);
       return image;
     },
     [](const TShape& s) { return s.Size; },
     "its certificate table runs past the end of the file",
     {},
     {}},
};

class PlacementTest : public ::testing::TestWithParam<TRow> {};

TEST_P(PlacementTest, PutsTheBlockWhereTheRuleSays) {
  const TRow& row = GetParam();
  const Bytes original = row.image();
  const TShape before = ShapeOf(original);
  const Bytes block = BlockOfSize(row.block(before));
  const formats::TStampResult stamped =
      formats::StampPE(original, block, {std::nullopt, row.strip});
  if (!row.refused.empty()) {
    ASSERT_TRUE(stamped.Refused);
    EXPECT_EQ(*stamped.Refused, row.refused);
    return;
  }
  ASSERT_FALSE(stamped.Refused) << *stamped.Refused;
  EXPECT_EQ(stamped.Notes, row.notes);
  const Bytes out = stamped.Assemble(original);
  formats::TByteReader bytes(out);
  const formats::TVersionBlockRead read = formats::ReadVersionBlockOf(bytes);
  EXPECT_EQ(read.Status, formats::TVersionBlockRead::TStatus::Found);
  EXPECT_EQ(read.Block, block);
  EXPECT_EQ(Others(out), Others(original));
  row.where(before, ShapeOf(out));
  if (row.kept) {
    for (const auto& [at, size] : row.kept(original))
      EXPECT_TRUE(std::equal(original.begin() + std::ptrdiff_t(at),
                             original.begin() + std::ptrdiff_t(at + size),
                             out.begin() + std::ptrdiff_t(at)))
          << "bytes " << at << " to " << at + size << " were written";
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, PlacementTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aafpack
