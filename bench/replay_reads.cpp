// The floor of reading many files: replays a plan of opens, positioned reads
// and closes (taken from strace of `aafident versioninfo FILE...`), doing no
// parsing. The plan has one line a file: PATH, then OFFSET:SIZE pairs. It is
// read and split before the first open, with no stream library, and the
// program is linked statically, so what it costs beyond the plan's system
// calls is the least a process costs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct TRead {
  off_t offset;
  std::size_t size;
};
struct TFile {
  const char* path;
  std::size_t first, count;  // its reads
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: replay_reads PLAN\n");
    return 2;
  }
  const int plan_fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (plan_fd < 0 || ::fstat(plan_fd, &st) != 0) return 1;
  std::vector<char> text(static_cast<std::size_t>(st.st_size) + 1);
  if (::read(plan_fd, text.data(), text.size() - 1) != st.st_size) return 1;
  ::close(plan_fd);
  std::vector<TFile> files;
  std::vector<TRead> reads;
  std::size_t largest = 0;
  for (char* p = text.data(); *p;) {
    char* end = p;
    while (*end && *end != ' ' && *end != '\n')
      ++end;
    const bool more = *end == ' ';
    const bool last = !*end;
    *end = 0;
    files.push_back({p, reads.size(), 0});
    p = last ? end : end + 1;
    while (more && *p && *p != '\n') {
      const off_t offset = std::strtoll(p, &p, 10);
      const std::size_t size = std::strtoull(p + 1, &p, 10);
      reads.push_back({offset, size});
      largest = size > largest ? size : largest;
      ++files.back().count;
      while (*p == ' ')
        ++p;
    }
    if (*p == '\n') ++p;
  }
  std::vector<char> buffer(largest ? largest : 1);
  std::size_t total = 0;
  for (const TFile& file : files) {
    const int fd = ::open(file.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    for (std::size_t i = file.first; i < file.first + file.count; ++i) {
      const ssize_t n = ::pread(fd, buffer.data(), reads[i].size, reads[i].offset);
      if (n > 0) total += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  std::printf("%zu\n", total);
  return 0;
}
