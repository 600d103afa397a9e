// A whole MXF file as any bytes can make it: it reads, or is refused as no
// MXF file or with the reason its structure does not read; nothing else
// escapes, and a file that reads has a trusted copy among its copies.
#include <aafpack/MXFFile.h>

#include <algorithm>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace aafpack;
  try {
    const TMXFFile file = ReadMXFFile(std::as_bytes(std::span(data, size)));
    if (file.Copies.empty() || file.Partitions.empty()) __builtin_trap();
    if (std::none_of(file.Copies.begin(), file.Copies.end(),
                     [&](const TMXFCopy& c) { return c.Offset == file.Trusted.Offset; }))
      __builtin_trap();
  } catch (const EMXFFileError&) {
  }
  return 0;
}
