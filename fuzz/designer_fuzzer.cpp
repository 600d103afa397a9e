// The designer is a fixed point of its own output: after the chain of edits
// that the input picks, a second pass over what it wrote, without edits,
// writes the same text, and a failed run writes nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DesignChains.h"
#include "tools/aafident/AafIdent.h"

namespace {

struct TRun {
  int status;
  std::string out;
};

TRun Design(std::vector<std::string> args) {
  args.insert(args.begin(), {"aafident", "design"});
  std::vector<const char*> argv;
  for (const auto& a : args)
    argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = aafpack::AafIdentMain(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status, out.str()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  const aafpack::testing::TPick pick = [&](std::size_t count) {
    return at < size ? data[at++] % count : 0;
  };
  const TRun first = Design(aafpack::testing::DesignChain(pick, 1 + size / 3));
  if (first.status != 0) {
    if (!first.out.empty()) std::abort();
    return 0;
  }
  static const std::string path = "/tmp/designer_fuzzer." + std::to_string(getpid()) + ".dfm";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << first.out;
  const TRun second = Design({"--description", path});
  if (second.status != 0 || second.out != first.out) std::abort();
  return 0;
}
