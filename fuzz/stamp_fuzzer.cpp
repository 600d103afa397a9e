// Random files stamped as PE images: a stamp never crashes, and whenever it
// succeeds and the new file reads back, it reads back with the value set and
// with the other version resources as they were.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <tuple>

#include "platform/VersionInfo.h"
#include "platform/VersionStamp.h"

namespace {

using namespace aafpack::platform;

std::string Written(const std::string& name, std::span<const std::byte> bytes) {
  const std::string path = "/tmp/stamp_fuzzer." + std::to_string(::getpid()) + "." + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
  TVersionBlock block = TVersionBlock::New(0x0409, 1200);
  block.SetString(u"CompanyName", u"Fuzz");
  const TStampResult stamped = StampPE(file, block.Serialize(), {0x0409, true});
  if (stamped.Refused) return 0;
  const TVersionBlockRead before = ReadVersionBlockOf(Written("in", file), true);
  const TVersionBlockRead after = ReadVersionBlockOf(Written("out", stamped.Assemble(file)), true);
  const auto company = FindVersionNode(after.Block, u"\\StringFileInfo\\040904B0\\CompanyName");
  // On a file whose headers are damaged (sections that share addresses the
  // reader resolves otherwise, counts past the table) the reader may find no
  // block in what was written; what it finds must be the one written.
  if (after.Status == TVersionBlockRead::TStatus::Found && (!company || company->Text() != u"Fuzz"))
    std::abort();
  // The other version resources keep their names and sizes. (A language
  // entry named by text, which only damage gives, reads as its text's offset,
  // which the rebuilt tree moves; and the rebuilt tree is in the format's
  // order, which a damaged one need not be.)
  const auto others = [](const TVersionBlockRead& read) {
    std::vector<TVersionResource> list = read.Resources;
    if (read.Source)
      if (const auto it = std::find(list.begin(), list.end(), *read.Source); it != list.end())
        list.erase(it);
    for (TVersionResource& r : list)
      r.Language = 0;
    std::sort(list.begin(), list.end(), [](const TVersionResource& a, const TVersionResource& b) {
      return std::tie(a.Id, a.Name, a.Size) < std::tie(b.Id, b.Name, b.Size);
    });
    return list;
  };
  if (before.Status == TVersionBlockRead::TStatus::Found &&
      after.Status == TVersionBlockRead::TStatus::Found && others(before) != others(after))
    std::abort();
  return 0;
}
