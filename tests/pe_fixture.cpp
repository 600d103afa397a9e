// Writes a small PE image for the stamp test: pe_fixture OUT KIND, where KIND
// is pe32 or pe32plus (version information under name 1, English (US), and
// another version resource under name 2 that a stamp must leave alone),
// languages (name 1 in 36 languages), noversion (name 2 only), notlast (a
// section after the resources, room in the headers for one more), full (three
// sections after them, which fill the headers), norsrc (the resources'
// section is data, and no directory points at it), reloc (only the base
// relocations after the resources, and no room for a section header),
// overlay (a section after the resources, and a COFF symbol table and debug
// data located by file offset in an overlay) or lowerkey (a StringFileInfo
// key in small letters).
#include <cstring>
#include <string>

#include "support/VersionBlock.h"

using namespace aafpack::testing;

// A Var node with one translation.
TNode Translation(std::uint32_t value) {
  TNode node{u"Translation", 0, {}, {}};
  Append32(node.value, value);
  return node;
}

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  const std::string kind = argv[2];
  const Bytes block = Root({Block(kind == "lowerkey" ? u"stringfileinfo" : u"StringFileInfo",
                                  {Block(u"040904B0", {Text(u"CompanyName", u"Old Company"),
                                                       Text(u"FileVersion", u"1.0.0.0")})}),
                            Block(u"VarFileInfo", {Translation(0x04B00409)})})
                          .Build();
  const Bytes other =
      Root({Block(u"StringFileInfo", {Block(u"040704B0", {Text(u"Other", u"kept")})})}).Build();
  std::vector<TResourceName> names;
  if (kind == "languages") {
    std::vector<TResource> languages;
    for (std::uint16_t i = 0; i < 36; ++i)
      languages.push_back({static_cast<std::uint16_t>(i == 0 ? 0x0409 : 0x0420 + i), block});
    names.push_back({1, languages});
  } else if (kind != "noversion") {
    names.push_back({1, {{0x0409, block}}});
  }
  names.push_back({2, {{0x0407, other}}});
  Bytes image = PEImage(names, kind != "pe32");
  const std::size_t optional = 0x40 + 24;
  if (kind == "notlast") AddSection(image, ".data", std::byte{0x11});
  if (kind == "full")
    for (const char* name : {".data", ".bss", ".tls"})
      AddSection(image, name, std::byte{0x22});
  if (kind == "norsrc") {
    const std::size_t table = optional + Get16(image, 0x40 + 20);
    for (std::size_t i = 0; i < 8; ++i)
      image[table + i] = std::byte(".data\0\0\0"[i]);
    Put32(image, optional + 108 + 4 + 2 * 8, 0), Put32(image, optional + 108 + 4 + 2 * 8 + 4, 0);
  }
  if (kind == "reloc") {
    // One block of base relocations, for the page of the resources, and
    // something of the headers' own right after the section table.
    const std::uint32_t va = AddSection(image, ".reloc", std::byte{0});
    const std::size_t raw = image.size() - 0x200;
    Put32(image, raw, 0x1000), Put32(image, raw + 4, 8);
    SetDirectory(image, 5, va, 8);
    const std::size_t table = optional + Get16(image, 0x40 + 20);
    image[table + 40 * Get16(image, 0x40 + 6)] = std::byte{1};
  }
  if (kind == "overlay") {
    // The debug directory in .rdata; its data, and the symbol table, in the
    // overlay, by file offset.
    const std::uint32_t va = AddSection(image, ".rdata", std::byte{0});
    const std::size_t raw = image.size() - 0x200, overlay = image.size();
    Put32(image, raw + 16, 16), Put32(image, raw + 24, static_cast<std::uint32_t>(overlay + 16));
    SetDirectory(image, 6, va, 28);
    Put32(image, 0x40 + 4 + 8, static_cast<std::uint32_t>(overlay));
    for (char c : std::string("SYMBOLS.........DEBUGDATA.......trailer"))
      image.push_back(std::byte(c));
  }
  SetLinkerSizes(image);
  WriteBytes(argv[1], image);
  return 0;
}
