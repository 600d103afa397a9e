// aafident run in-process, with what it printed.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "tools/aafident/AafIdent.h"

namespace aafpack::testing {

struct TRun {
  int status;
  std::string out;
  std::string err;
};

/// Runs aafident with `args`.
inline TRun AafIdent(std::vector<std::string> args) {
  args.insert(args.begin(), "aafident");
  std::vector<const char*> argv;
  for (const auto& a : args)
    argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = AafIdentMain(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

/// A file of this test's own that holds `text`.
inline std::string TempFile(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace aafpack::testing
