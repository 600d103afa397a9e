// Random files as PE or ELF executables: the reader finds a block or none,
// and never reads outside the file. A block may be longer than what the file
// holds of it, by the zeros of the loaded image: at most twice its stated
// size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/version/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("executable", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  const auto block = aafpack::formats::ReadVersionBlock(path);
  if (block.size() > 2 * aafpack::formats::kMaxVersionBlock) std::abort();
  return 0;
}
