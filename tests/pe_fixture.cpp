// Writes a small PE image for the stamp test: pe_fixture OUT KIND, where KIND
// is pe32 or pe32plus (version information under name 1, English (US), and
// another version resource under name 2 that a stamp must leave alone),
// languages (name 1 in 36 languages), or noversion (name 2 only).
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
  const Bytes block =
      Root({Block(u"StringFileInfo", {Block(u"040904B0", {Text(u"CompanyName", u"Old Company"),
                                                          Text(u"FileVersion", u"1.0.0.0")})}),
            Block(u"VarFileInfo", {Translation(0x04B00409)})})
          .Build();
  const Bytes other =
      Root({Block(u"StringFileInfo", {Block(u"040704B0", {Text(u"Other", u"kept")})})}).Build();
  const std::string kind = argv[2];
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
  // The alignments and sizes that a linker writes, which the image helper leaves at 0.
  Bytes image = PEImage(names, kind != "pe32");
  const std::size_t optional = 0x40 + 24;
  Put32(image, optional + 32, 0x1000);  // SectionAlignment
  Put32(image, optional + 36, 0x200);   // FileAlignment
  Put32(image, optional + 56, 0x1000 + ((image.size() - 0x200 + 0xFFF) & ~std::size_t{0xFFF}));
  Put32(image, optional + 60, 0x200);  // SizeOfHeaders
  WriteBytes(argv[1], image);
  return 0;
}
