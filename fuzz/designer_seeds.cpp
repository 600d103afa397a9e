// Writes the designer fuzz target's seeds: the chains of the property test
// (DesignerTest's seeded chains), each as the bytes of its picks.
//   designer_seeds FOLDER [COUNT]
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "support/DesignChains.h"

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  const int count = argc > 2 ? std::stoi(argv[2]) : 100;
  for (int seed = 0; seed < count; ++seed) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    std::string bytes;
    const auto draw = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // The host and the description the test picks first are not the target's.
    draw(2), draw(2);
    const std::size_t length = 1 + draw(8);
    const aafpack::testing::TPick pick = [&](std::size_t n) {
      const std::size_t v = draw(n);
      bytes.push_back(static_cast<char>(v));
      return v;
    };
    aafpack::testing::DesignChain(pick, length);
    std::ofstream(std::string(argv[1]) + "/chain" + std::to_string(seed), std::ios::binary)
        << bytes;
  }
  return 0;
}
