// The floor of reading many files: replays a plan of opens, positioned reads
// and closes (taken from strace of `aafident versioninfo FILE...`), doing no
// parsing. The plan has one line a file: PATH, then OFFSET:SIZE pairs.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: replay_reads PLAN\n");
    return 2;
  }
  struct TFile {
    std::string path;
    std::vector<std::pair<off_t, std::size_t>> reads;
  };
  std::vector<TFile> plan;
  std::ifstream in(argv[1]);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    TFile file;
    fields >> file.path;
    for (std::string read; fields >> read;) {
      const std::size_t colon = read.find(':');
      file.reads.emplace_back(std::stoll(read.substr(0, colon)),
                              std::stoull(read.substr(colon + 1)));
    }
    plan.push_back(std::move(file));
  }
  std::vector<char> buffer(1 << 20);
  std::size_t total = 0;
  for (const TFile& file : plan) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    for (const auto& [offset, size] : file.reads) {
      if (size > buffer.size()) buffer.resize(size);
      const ssize_t n = ::pread(fd, buffer.data(), size, offset);
      if (n > 0) total += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  std::printf("%zu\n", total);
  return 0;
}
