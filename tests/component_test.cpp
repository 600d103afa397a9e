// The product identification component: construction, version texts, the
// integer text conversion and the product UID.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>
#include <string>

#include <aafpack/AAFPack.h>
#include "platform/Platform.h"
#include "support/Fixtures.h"
#include "support/ProbeIdent.h"

namespace aafpack {
namespace {

using namespace aaf;

// Reaches the component's own operations.
using testing::TProbeIdent;

TEST(ConstructionTest, WithoutAnOwnerTheComponentHoldsItsConstructionValues) {
  const TAAFProductIdent ident(nullptr);
  EXPECT_EQ(ident.AAFProductName(), u"");
  EXPECT_EQ(ident.AAFCompanyName(), u"");
  EXPECT_EQ(ident.AAFVersionString(), u"1.0.0.0");
  EXPECT_EQ(ident.AAFVersionMajor(), 1);
  EXPECT_EQ(ident.AAFVersionMinor(), 0);
  EXPECT_EQ(ident.AAFVersionTertiary(), 0);
  EXPECT_EQ(ident.AAFPatchLevel(), 0);
  EXPECT_EQ(ident.AAFProductRelease(), kAAFVersionUnknown);
  EXPECT_EQ(ident.AAFPlatform(), u"OS_WINDOWS");
  EXPECT_EQ(ident.AAFProductUIDString(), "");
  EXPECT_FALSE(ident.UseExeVersionString());
  EXPECT_FALSE(ident.UseExeName());
  // A default-made version record must agree with the component's own starting values.
  EXPECT_EQ(ident.ProductVersion(), TAAFProductVersion{});
}

TEST(ConstructionTest, PublishesTwelvePropertiesInDeclaredOrderAfterTheBase) {
  std::vector<std::string> names;
  for (const TPropInfo* p : TAAFProductIdent::StaticClass().PublishedProperties())
    names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Name", "Tag", "AAFProductName", "AAFCompanyName", "AAFVersionString",
                       "AAFVersionMajor", "AAFVersionMinor", "AAFVersionTertiary", "AAFPatchLevel",
                       "AAFProductRelease", "AAFPlatform", "AAFProductUIDString",
                       "UseExeVersionString", "UseExeName"}));
  const TClass& cls = TAAFProductIdent::StaticClass();
  EXPECT_EQ(std::get<std::int64_t>(*cls.FindProperty("AAFVersionMajor")->Default), 1);
  EXPECT_EQ(std::get<std::int64_t>(*cls.FindProperty("AAFVersionMinor")->Default), 0);
  EXPECT_FALSE(cls.FindProperty("AAFVersionString")->Default.has_value());
  // Names is indexed by the enumerator's ordinal, so this fixes the place of
  // kAAFVersionPrivateBuild at 5 as well as its spelling.
  EXPECT_EQ(cls.FindProperty("AAFProductRelease")->Type->Names[5], "kAAFVersionPrivateBuild");
  // No registration is made in this test, so the class must already be in the registry. The
  // addresses are compared: the registry hands out the same object as StaticClass().
  EXPECT_EQ(GetClass("TAAFProductIdent"), &cls);
}

// --- ParseVersionString ------------------------------------------------------

struct VersionCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char16_t* text;
  bool result;
  // What each argument holds afterwards; the arguments start at 111, 222, 333.
  std::uint16_t major, minor, tertiary;
};

class ParseVersionStringTest : public ::testing::TestWithParam<VersionCase> {};

// The start values 111, 222 and 333 show which arguments were written. A failure keeps the numbers
// converted before it: "1..3.4" returns false with major 1, while minor and tertiary still hold
// 222 and 333.
TEST_P(ParseVersionStringTest, WritesEachNumberAsItConverts) {
  const VersionCase& c = GetParam();
  std::uint16_t major = 111, minor = 222, tertiary = 333;
  EXPECT_EQ(TProbeIdent::ParseVersionString(c.text, major, minor, tertiary), c.result);
  EXPECT_EQ(major, c.major);
  EXPECT_EQ(minor, c.minor);
  EXPECT_EQ(tertiary, c.tertiary);
}

// A number is read as a signed 32-bit value and cut to its low 16 bits: 70000 - 65536 gives 4464,
// -1 gives 65535, and 123456789 - 1883 * 65536 gives 52501. A value out of 32-bit range fails
// instead of being cut. Both $ and 0x introduce hexadecimal, but a leading zero does not mean
// octal, so 010 is 10. After the stop that closes the third number nothing is examined, so
// "1.2.3.x.y" succeeds.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseVersionStringTest,
    ::testing::Values(VersionCase{"four_numbers", u"7.0.4.453", true, 7, 0, 4},
                      VersionCase{"build_number", u"1.0.0.1237", true, 1, 0, 0},
                      VersionCase{"try_version", u"2.9.3.4", true, 2, 9, 3},
                      VersionCase{"default", u"1.0.0.0", true, 1, 0, 0},
                      VersionCase{"end_closes_third", u"2.9.3", true, 2, 9, 3},
                      VersionCase{"two_digit_third", u"2.9.34", true, 2, 9, 34},
                      VersionCase{"trailing_stop", u"2.9.3.", true, 2, 9, 3},
                      VersionCase{"rest_not_examined", u"1.2.3.x.y", true, 1, 2, 3},
                      VersionCase{"empty", u"", false, 111, 222, 333},
                      VersionCase{"empty_second", u"1..3.4", false, 1, 222, 333},
                      VersionCase{"empty_third", u"1.2..4", false, 1, 2, 333},
                      VersionCase{"leading_stop", u".1.2.3", false, 111, 222, 333},
                      VersionCase{"trailing_blank_in_first", u"7 .0.4.1", false, 111, 222, 333},
                      VersionCase{"blanks_sign_hex", u"  7.+0.$A.1", true, 7, 0, 10},
                      VersionCase{"hex_prefixes_and_leading_zero", u"0x10.0X1F.010.0", true, 16, 31,
                                  10},
                      VersionCase{"low_16_bits", u"70000.0.0.0", true, 4464, 0, 0},
                      VersionCase{"minus_one", u"-1.0.0.0", true, 65535, 0, 0},
                      VersionCase{"beyond_32_bits", u"4294967296.0.0.0", false, 111, 222, 333},
                      // Nine digits or fewer take a path of their own; ten go through
                      // the grammar: the values agree at the edge.
                      VersionCase{"nine_digits", u"123456789.0.0", true, 52501, 0, 0},
                      VersionCase{"nine_digits_leading_zeros", u"000000007.1.2", true, 7, 1, 2},
                      VersionCase{"ten_digits_largest", u"2147483647.1.2", true, 65535, 1, 2},
                      VersionCase{"ten_digits_beyond", u"2147483648.1.2", false, 111, 222, 333},
                      VersionCase{"prefix_without_digits", u"$.1.2.3", false, 111, 222, 333},
                      // The end of the text closes the number being read in every stage,
                      // and the numbers the text does not supply become 0.
                      VersionCase{"one_number", u"7", true, 7, 0, 0},
                      VersionCase{"two_numbers", u"2.9", true, 2, 9, 0},
                      VersionCase{"empty_after_first", u"2.", false, 2, 222, 333},
                      VersionCase{"empty_after_second", u"2.9.", false, 2, 9, 333},
                      VersionCase{"empty_between", u"1..3", false, 1, 222, 333},
                      VersionCase{"lone_stop", u".", false, 111, 222, 333},
                      VersionCase{"lone_letter", u"x", false, 111, 222, 333},
                      VersionCase{"non_ascii_digit", u"\uFF11.0.0", false, 111, 222, 333},
                      VersionCase{"lone_surrogate", u"1.\xD800.0", false, 1, 222, 333}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildVersionStringTest, WritesTheThreeNumbersAndZero) {
  const struct {
    std::uint16_t major, minor, tertiary;
    const char16_t* text;
  } cases[] = {{7, 0, 4, u"7.0.4.0"},
               {1, 0, 0, u"1.0.0.0"},
               {2, 9, 3, u"2.9.3.0"},
               {65535, 65535, 65535, u"65535.65535.65535.0"}};
  for (const auto& c : cases) {
    TProbeIdent ident(nullptr);
    // A patch level other than zero shows that the fourth number written is a fixed 0 and not the
    // patch level.
    ident.SetAAFPatchLevel(9);
    ident.SetAAFVersionMajor(c.major);
    ident.SetAAFVersionMinor(c.minor);
    ident.SetAAFVersionTertiary(c.tertiary);
    EXPECT_EQ(ident.BuildVersionString(), c.text);
  }
}

TEST(BuildVersionStringTest, ParseGivesBackWhatBuildWrote) {
  // The fixed seed makes a failure repeat on the next run with the same standard library.
  std::mt19937 random(20261216);
  // Both bounds are included, so the whole range of a 16-bit number can be drawn.
  std::uniform_int_distribution<int> word(0, 65535);
  TProbeIdent ident(nullptr);
  for (int i = 0; i < 20000; ++i) {
    const auto a = std::uint16_t(word(random)), b = std::uint16_t(word(random)),
               c = std::uint16_t(word(random));
    ident.SetAAFVersionMajor(a);
    ident.SetAAFVersionMinor(b);
    ident.SetAAFVersionTertiary(c);
    std::uint16_t major = 0, minor = 0, tertiary = 0;
    // The assertions stop at the first mismatch, as one broken conversion could otherwise fail
    // thousands of times. The text ends in .0, which the parser leaves unread, so only three
    // numbers make the round trip.
    ASSERT_TRUE(
        TProbeIdent::ParseVersionString(ident.BuildVersionString(), major, minor, tertiary));
    ASSERT_EQ(major, a);
    ASSERT_EQ(minor, b);
    ASSERT_EQ(tertiary, c);
  }
}

// --- the UID -----------------------------------------------------------------

TEST(UIDTest, IsValidUIDStringAcceptsOnlyTheBracedForm) {
  // The form is 38 characters long: braces at 0 and 37, hyphens at 9, 14, 19 and 24, and
  // hexadecimal digits elsewhere. The positions in the refused list below count from the opening
  // brace.
  const std::string stored = "{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}";
  // Returns a changed copy and leaves stored as it was, so each refused text differs from a valid
  // one in just the place named.
  const auto with = [&](std::size_t pos, char c) {
    std::string s = stored;
    s[pos] = c;
    return s;
  };
  // Changes two places at once for faults that need a pair. Moving the hyphen from 9 to 8, for
  // example, keeps both the length and the number of hyphens right, so only a check by position
  // can refuse it.
  const auto with2 = [&](std::size_t pos, char c, std::size_t pos2, char c2) {
    std::string s = with(pos, c);
    s[pos2] = c2;
    return s;
  };
  EXPECT_TRUE(TProbeIdent::IsValidUIDString(stored));
  EXPECT_TRUE(TProbeIdent::IsValidUIDString("{11a3cb7c-fbda-4094-8e8e-4291e80cdee1}"));
  EXPECT_TRUE(TProbeIdent::IsValidUIDString("{11a3CB7c-FbDa-4094-8e8E-4291e80CDEE1}"));
  EXPECT_TRUE(TProbeIdent::IsValidUIDString("{00000000-0000-0000-0000-000000000000}"));
  EXPECT_TRUE(TProbeIdent::IsValidUIDString("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"));

  // The texts cover wrong lengths, wrong characters at the right length, and right characters in
  // the wrong place. The byte '\xC1' is negative where char is signed, so a digit test that uses
  // it as an index or passes it to a <cctype> function unconverted would go wrong.
  const std::string refused[] = {
      "",
      stored.substr(1, 36),                          // no braces
      " " + stored,                                  // blank before
      stored + " ",                                  // blank after
      stored.substr(0, 5) + " " + stored.substr(5),  // blank inside
      with2(8, '-', 9, 'A'),                         // hyphen one position off
      with2(0, '(', 37, ')'),                        // parentheses
      with(3, 'G'),                                  // G among the digits
      with(3, 'g'),
      with(14, '0'),    // a hyphen replaced
      with(20, '-'),    // a digit replaced by a hyphen
      with(5, '\xC1'),  // a byte of 128 or more
      with(37, '{'),
      stored.substr(0, 37),
  };
  for (const std::string& text : refused)
    EXPECT_FALSE(TProbeIdent::IsValidUIDString(text)) << text;
}

TEST(UIDTest, OnlyAComponentInDesignModeGetsAFreshUID) {
  TComponent designer(nullptr);
  designer.SetDesigning(true);
  TComponent running(nullptr);
  EXPECT_EQ(TAAFProductIdent(nullptr).AAFProductUIDString(), "");
  // The owner destroys the component made here, so the bare new does not leak. An owner alone is
  // not enough for a UID; it must be in design mode when the component is made.
  EXPECT_EQ((new TAAFProductIdent(&running))->AAFProductUIDString(), "");

  // A set drops duplicates, so its final size of 100 proves that no two components got the same
  // UID.
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string uid = (new TAAFProductIdent(&designer))->AAFProductUIDString();
    EXPECT_TRUE(TProbeIdent::IsValidUIDString(uid)) << uid;
    // The cast is needed because std::islower is undefined for negative values other than EOF,
    // which a plain char may hold.
    for (char c : uid)
      EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << uid;
    EXPECT_EQ(uid[15], '4') << "version 4: " << uid;
    // Position 20 is the first digit of the fourth group. Its top two bits are 10 in a standard
    // random UUID, which leaves 8, 9, A or B; the digit at 15 is the version.
    EXPECT_NE(std::string("89AB").find(uid[20]), std::string::npos) << "variant: " << uid;
    seen.insert(uid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace aafpack
