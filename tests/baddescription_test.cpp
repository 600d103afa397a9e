// Malformed stored descriptions of the test window: each gives a clear error
// naming its line and column, builds no window, and makes aafident exit 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "forms/headless/HeadlessWidgetSet.h"
#include "support/Fixtures.h"
#include "testapp/Unit1.h"
#include "tools/aafident/AafIdent.h"

namespace aafpack {
namespace {

// Reads `description` as the test application does; the error it raises.
EReadError ReadError(const std::string& description) {
  std::ostringstream err;
  THeadlessWidgetSet widgets(err);
  TApplication application(widgets);
  TTestForm* form = nullptr;
  try {
    application.CreateForm(form, description);
  } catch (const EReadError& e) {
    // A failed read must leave nothing behind: the caller's pointer stays null and the application
    // owns no component.
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(application.ComponentCount(), 0) << "no half-built window";
    return e;
  }
  ADD_FAILURE() << "read without an error";
  // Reached only when the description was accepted. The failure is already recorded, and the empty
  // error just gives the caller something to return.
  return EReadError("");
}

// Runs the tool's main in this process on `description`, stored as a file, and gives its exit
// status. Binary mode keeps the newline bytes as they are, and the temporary stream closes at the
// end of its statement, so the text is on disk before AafIdentMain opens it.
int AafIdentExit(const std::string& description) {
  const std::string file = testing::TempPath("bad.dfm");
  std::ofstream(file, std::ios::binary) << description;
  const char* argv[] = {"aafident", "--description", file.c_str()};
  std::ostringstream out, err;
  return AafIdentMain(3, argv, out, err);
}

// Cuts the good description just before each token and expects an error whose place lies within
// what is left. The first cut, at 0, leaves an empty text.
TEST(BadDescriptionTest, TruncatedAtAnyTokenFailsWithItsPlace) {
  const std::string whole(Unit1Description());
  int cuts = 0;
  for (std::size_t at = 0; at < whole.size(); ++at) {
    // A token here is whatever follows a space or newline, so words inside a quoted string count
    // too: cutting 'Try Version' before its second word leaves an open string.
    const bool token_starts = whole[at] != ' ' && whole[at] != '\n' &&
                              (at == 0 || whole[at - 1] == ' ' || whole[at - 1] == '\n');
    if (!token_starts) continue;
    ++cuts;
    const std::string part = whole.substr(0, at);
    const EReadError e = ReadError(part);
    const int lines = int(std::count(part.begin(), part.end(), '\n')) + 1;
    EXPECT_GE(e.Line(), 1) << e.what();
    EXPECT_LE(e.Line(), lines) << e.what();
    EXPECT_GE(e.Column(), 1) << e.what();
  }
  // Guards against a loop that finds hardly any tokens and so passes without testing much.
  EXPECT_GT(cuts, 200);
  EXPECT_EQ(AafIdentExit(whole.substr(0, whole.size() / 2)), 1);
}

// One malformed description and the error it must give. `name` becomes part of the test's name, so
// it may hold only letters, digits and underscores; `line` and `column` count from 1; `message`
// need only occur somewhere in the error's text.
struct TBad {
  const char* name;
  std::string text;
  int line, column;
  const char* message;
};

// Swaps the first occurrence of `line` in the good description. Text before it keeps its place, so
// the expected positions are those of the unchanged description. If `line` is not there, find
// gives npos and replace throws std::out_of_range.
std::string Replace(const std::string& line, const std::string& with) {
  std::string text(Unit1Description());
  text.replace(text.find(line), line.size(), with);
  return text;
}

class BadDescriptionTableTest : public ::testing::TestWithParam<TBad> {};

TEST_P(BadDescriptionTableTest, GivesAClearErrorAndExitsWithOne) {
  const TBad& bad = GetParam();
  const EReadError e = ReadError(bad.text);
  EXPECT_EQ(e.Line(), bad.line) << e.what();
  EXPECT_EQ(e.Column(), bad.column) << e.what();
  EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
  EXPECT_LT(std::string(e.what()).size(), 300u) << "a message the user can read";
  EXPECT_EQ(AafIdentExit(bad.text), 1);
}

std::string Nested(int depth) {
  std::string text = "object TestForm: TTestForm\n";
  for (int i = 0; i < depth; ++i)
    text += "object Label1: TLabel\n";
  return text;
}

// Columns point at the offending token: in "    AAFVersionMajor = '7'" four spaces, fifteen
// letters and " = " put the value at column 23. The ten-megabyte rows show that the message does
// not repeat its input in full, as it must stay under 300 characters.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, BadDescriptionTableTest,
    ::testing::Values(
        TBad{"unknown_class", Replace("Button1: TButton", "Button1: TBouton"), 46, 19,
             "Class TBouton of Button1 not found"},
        TBad{"unknown_property", Replace("    TabOrder = 1", "    TabOrdre = 1"), 52, 5,
             "Property TabOrdre does not exist in TButton"},
        TBad{"wrong_type", Replace("    AAFVersionMajor = 7", "    AAFVersionMajor = '7'"), 59, 23,
             "Invalid value for property AAFVersionMajor"},
        TBad{"word_out_of_range", Replace("    AAFVersionMajor = 7", "    AAFVersionMajor = 65536"),
             59, 23, "out of range"},
        TBad{"unknown_enumeration_value", Replace("bsDialog", "bsDialogue"), 5, 17,
             "Unknown value bsDialogue"},
        TBad{"unterminated_string", Replace("'Try Version'", "'Try Version"), 51, 15,
             "Unterminated string"},
        TBad{"deep_nesting", Nested(100), kMaxObjectDepth + 1, 1, "nested too deeply"},
        TBad{"ten_megabyte_property_name",
             Replace("    TabOrder = 1", "    " + std::string(10 << 20, 'X') + " = 1"), 52, 5,
             "does not exist in TButton"},
        TBad{"ten_megabyte_string_for_a_number",
             Replace("    TabOrder = 1", "    TabOrder = '" + std::string(10 << 20, 'x') + "'"), 52,
             16, "Invalid value for property TabOrder"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aafpack
