// The floor of a stamp: replaces FILE with its own bytes as a careful tool
// replaces a file, and does nothing else. It reads FILE in blocks of 1 MiB,
// writes them to a temporary file beside it, syncs that and renames it over
// FILE.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: copy_floor FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  std::string temporary = path + ".XXXXXX";
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
  struct stat st {};
  if (in < 0 || out < 0 || ::fstat(in, &st) != 0 || ::fchmod(out, st.st_mode & 07777) != 0)
    return 1;
  std::vector<char> block(std::size_t{1} << 20);
  for (ssize_t n; (n = ::read(in, block.data(), block.size())) != 0;)
    if (n < 0 || ::write(out, block.data(), static_cast<std::size_t>(n)) != n) return 1;
  if (::fsync(out) != 0 || ::close(out) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0)
    return 1;
  ::close(in);
  return 0;
}
