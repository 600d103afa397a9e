// aafident, run in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testapp/Unit1.h"
#include "tools/aafident/AafIdent.h"

namespace aafpack {
namespace {

struct TRun {
  int status;
  std::string out;
  std::string err;
};

TRun AafIdent(std::vector<std::string> args) {
  args.insert(args.begin(), "aafident");
  std::vector<const char*> argv;
  for (const auto& a : args)
    argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = AafIdentMain(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

std::string TempFile(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

const char* const kReport =
    "Company name: \n"
    "Product name: \n"
    "UID: \n"
    "Product Version string     1.0.0.0\n"
    "Product Version primary:   1\n"
    "Product Version secondary: 0\n"
    "Product Version teritiary: 0\n";

const char* const kClickedReport =
    "Company name: \n"
    "Product name: \n"
    "UID: \n"
    "Product Version string     2.9.3.4\n"
    "Product Version primary:   1\n"
    "Product Version secondary: 0\n"
    "Product Version teritiary: 0\n";

TEST(AafIdentTest, PrintsTheMemoAfterStartAndAfterClicks) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"show"}}) {
    const TRun run = AafIdent(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kReport);
    EXPECT_EQ(run.err, "");
  }
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--click", "1"}, {"show", "--click", "3"}}) {
    const TRun run = AafIdent(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kClickedReport);
  }
}

TEST(AafIdentTest, ReadsAnotherDescription) {
  std::string description(Unit1Description());
  description.replace(description.find("    Left = 16\n    Top = 16\n"), 0,
                      "    AAFCompanyName = 'Kestrin'\n");
  const TRun run = AafIdent({"--description", TempFile("aafident_other.dfm", description)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Company name: Kestrin");
}

TEST(AafIdentTest, AReadFailureExitsWithOne) {
  const TRun bad =
      AafIdent({"--description", TempFile("aafident_bad.dfm", "object X: TTestForm\n")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "EReadError: Expected a property name, object or end but found the end of the "
            "description (line 2, column 1)\n");
  const TRun missing = AafIdent({"--description", "/nonexistent/description.dfm"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

TEST(AafIdentTest, BadUsageExitsWithTwo) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--click"}, {"--click", "-1"}, {"--click", "x"}, {"--bogus"}, {"frobnicate"}}) {
    const TRun run = AafIdent(args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: aafident"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace aafpack
