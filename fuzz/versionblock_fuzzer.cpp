// Random version information blocks and sub-block paths: every lookup stays
// inside the block and ends.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "formats/version/VersionInfo.h"

namespace {
void Walk(const aafpack::formats::TVersionNode& node, int depth) {
  (void)node.Key();
  (void)node.Text();
  if (depth < 8)
    for (const auto& child : node.Children())
      Walk(child, depth + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace aafpack::formats;
  // The first byte says how many of the last bytes form the path.
  if (size == 0) return 0;
  const std::size_t path_bytes = std::min<std::size_t>(data[0], size - 1) & ~std::size_t{1};
  const std::span<const std::byte> block(reinterpret_cast<const std::byte*>(data) + 1,
                                         size - 1 - path_bytes);
  std::u16string path;
  for (std::size_t i = size - path_bytes; i + 1 < size; i += 2)
    path += char16_t(data[i] | data[i + 1] << 8);

  for (const std::u16string& p :
       {path, std::u16string(u"\\"), std::u16string(u"\\StringFileInfo\\080904E4\\FileVersion"),
        std::u16string(u"\\VarFileInfo\\Translation")})
    if (auto node = FindVersionNode(block, p)) {
      const auto value = node->Value();
      if (value.data() < block.data() || value.data() + value.size() > block.data() + block.size())
        std::abort();
      (void)node->Text();
    }
  if (auto root = TVersionNode::Root(block)) Walk(*root, 0);
  return 0;
}
