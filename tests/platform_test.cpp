// What the platform layer gives: the text form of GUIDs and 8-bit text.
#include <gtest/gtest.h>

#include <string>

#include "platform/Platform.h"
#include "support/Fixtures.h"

namespace aafpack {
namespace {

// The first three groups are numbers in hexadecimal with the highest digits first, whatever the
// byte order in memory. The eight bytes follow as stored, two in the fourth group and six in the
// last. Zeros are padded to full width.
TEST(UIDTest, TheTextFormPutsTheNumbersFirstThenTheBytesInOrder) {
  const platform::TGUID guid{
      0x11A3CB7C, 0xFBDA, 0x4094, {0x8E, 0x8E, 0x42, 0x91, 0xE8, 0x0C, 0xDE, 0xE1}};
  EXPECT_EQ(platform::GUIDToString(guid), u"{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");
  EXPECT_EQ(platform::GUIDToString({}), u"{00000000-0000-0000-0000-000000000000}");
}

// --- 8-bit text ----------------------------------------------------------------

TEST(TextTest, WideToAnsiNeverLetsAnUnpairedSurrogateThrough) {
  // The expected bytes depend on the ANSI code page, so an unknown one skips the test.
  if (!testing::AnsiIsKnown()) GTEST_SKIP() << "an ANSI code page other than 1252";
  EXPECT_EQ(platform::WideToAnsi(u"Kestrin"), "Kestrin");
  EXPECT_EQ(platform::WideToAnsi(u"caf\u00e9"), std::string("caf") + testing::kAnsiEAcute);
  EXPECT_EQ(platform::WideToAnsi(u"\u65e5\u672c"), testing::kAnsiNihon);
  EXPECT_EQ(platform::WideToAnsi(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
  EXPECT_EQ(platform::WideToAnsi(std::u16string(1, char16_t(0xDC00))), "?");
  // A low half before a high half is no pair, so both are replaced singly.
  EXPECT_EQ(platform::WideToAnsi(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), "??");
  EXPECT_EQ(platform::AnsiToWide(std::string("caf") + testing::kAnsiEAcute), u"caf\u00e9");
  if (testing::kUtf8) {
    EXPECT_EQ(platform::WideToAnsi(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    EXPECT_EQ(platform::AnsiToWide("a\xFF"
                                   "b"),
              u"a\uFFFDb");
  }
}

}  // namespace
}  // namespace aafpack
