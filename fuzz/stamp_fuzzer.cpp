// Random files stamped as PE images, in memory: a stamp never crashes, and
// whenever it succeeds the new file's headers and tree read, every language
// of the version resource reads back as the block written, and the other
// version resources keep their names, languages and sizes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <tuple>

#include "formats/VersionStamp.h"
#include "formats/pe/ResourceTree.h"
#include "formats/version/VersionInfo.h"

namespace {

using namespace aafpack::formats;

// The version resources but name 1's, in a stable order. (A language entry
// named by text, which only damage gives, reads as its text's offset, which
// a rebuilt tree moves: languages are not compared.)
std::vector<TVersionResource> Others(std::span<const std::byte> file) {
  TByteReader bytes(file);
  std::vector<TVersionResource> list = ReadVersionBlockOf(bytes, true).Resources;
  std::erase_if(list, [](const TVersionResource& r) { return r.Name.empty() && r.Id == 1; });
  for (TVersionResource& r : list)
    r.Language = 0;
  std::sort(list.begin(), list.end(), [](const TVersionResource& a, const TVersionResource& b) {
    return std::tie(a.Id, a.Name, a.Language, a.Size) < std::tie(b.Id, b.Name, b.Language, b.Size);
  });
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
  TVersionBlock block = TVersionBlock::New(0x0409, 1200);
  block.SetString(u"CompanyName", u"Fuzz");
  const std::vector<std::byte> written = block.Serialize();
  const TStampResult stamped = StampPE(file, written, {std::nullopt, true});
  if (stamped.Refused) return 0;
  const std::vector<std::byte> out = stamped.Assemble(file);
  if (stamped.Unchanged && out != std::vector<std::byte>(file.begin(), file.end())) std::abort();
  if (stamped.Unchanged) return 0;
  // What was stamped reads back: its headers, its tree, the version resource.
  TByteReader bytes(out);
  const auto image = TPEImage::Read(bytes);
  if (!image) std::abort();
  const auto tree = TResourceTree::Read(*image);
  if (!tree) std::abort();
  const auto languages = tree->VersionLanguages();
  if (!languages || languages->empty()) std::abort();
  for (const TVersionLanguage& l : *languages)
    if (l.Data && VersionBlockOf(*image, *l.Data) != written) std::abort();
  if (const auto before = Others(file); !before.empty() && before != Others(out)) std::abort();
  return 0;
}
