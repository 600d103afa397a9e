// Lists every stream of a compound file as our reader reads it, one line a
// stream: its path from the root, its size and its bytes' FNV-1a hash, in
// the order of the names, for the comparison with readers no one here wrote:
//   cfb_dump FILE
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/ByteReader.h"
#include "formats/cfb/CompoundFile.h"
#include "platform/Platform.h"

using namespace aafpack;

namespace {

std::uint64_t Hash(const std::vector<std::byte>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325;
  for (std::byte b : bytes)
    h = (h ^ std::to_integer<std::uint64_t>(b)) * 0x100000001b3;
  return h;
}

void List(formats::TCompoundFile& file, std::uint32_t storage, const std::string& path,
          std::vector<std::string>& lines) {
  for (std::uint32_t id : file.Children(storage)) {
    const formats::TDirectoryEntry e = file.Entry(id);
    const std::string name = path + platform::Utf16ToUtf8(e.Name);
    if (e.Type == formats::TDirectoryEntry::TType::Storage) {
      List(file, id, name + "/", lines);
    } else if (e.Type == formats::TDirectoryEntry::TType::Stream) {
      char text[64];
      std::snprintf(text, sizeof text, " %llu %016llx", static_cast<unsigned long long>(e.Size),
                    static_cast<unsigned long long>(Hash(file.Stream(id, ~std::uint64_t{0}))));
      lines.push_back(name + text);
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cfb_dump FILE\n");
    return 2;
  }
  const platform::TReadFile file(argv[1]);
  if (!file.IsOpen()) return 1;
  formats::TByteReader bytes(file);
  try {
    auto cfb = formats::TCompoundFile::Open(bytes);
    if (!cfb) return 1;
    std::vector<std::string> lines;
    List(*cfb, 0, "", lines);
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
      std::printf("%s\n", line.c_str());
  } catch (const formats::ECompoundFileError& e) {
    std::fprintf(stderr, "cfb_dump: %s\n", e.what());
    return 1;
  }
  return 0;
}
