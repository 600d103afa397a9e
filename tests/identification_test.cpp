// The identification record that an AAF file writer takes, made from the
// component.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

#include <aafpack/AAFPack.h>
#include "support/Fixtures.h"
#include "support/ProbeIdent.h"

namespace aafpack {
namespace {

using namespace aaf;

// The SDK's layout, field by field, on this system.
static_assert(sizeof(aafCharacter) == (sizeof(wchar_t) == 2 ? 2 : 4));
// The record's first member sits at its very start, so the address of a record is also the address
// of its companyName pointer.
static_assert(offsetof(aafProductIdentification_t, companyName) == 0);
// The cast of -1 stays below zero only if the enum's underlying type is signed, so this pins both
// width and signedness.
static_assert(sizeof(aafProductReleaseType_t) == 4 && aafProductReleaseType_t(-1) < 0);

// The first three groups are read as whole numbers and the last two byte by byte in text order:
// 0405-060708090A0B becomes 4, 5, 6 up to 11. Hex digits count in either case. Text that does not
// parse gives the nil UID and no error, so a caller cannot tell it from a real nil.
TEST(UIDFromStringTest, TakesTheGroupsMostSignificantDigitFirst) {
  const struct {
    const char* text;
    aafUID_t uid;
  } cases[] = {
      {"{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}",
       {0x11A3CB7C, 0xFBDA, 0x4094, {0x8E, 0x8E, 0x42, 0x91, 0xE8, 0x0C, 0xDE, 0xE1}}},
      {"{11a3cb7c-fbda-4094-8e8e-4291e80cdee1}",
       {0x11A3CB7C, 0xFBDA, 0x4094, {0x8E, 0x8E, 0x42, 0x91, 0xE8, 0x0C, 0xDE, 0xE1}}},
      {"{00000001-0002-0003-0405-060708090A0B}", {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}},
      {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
       {0xFFFFFFFF, 0xFFFF, 0xFFFF, {255, 255, 255, 255, 255, 255, 255, 255}}},
      {"{00000000-0000-0000-0000-000000000000}", {}},
      {"", {}},
      {"11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1", {}},  // not the braced form: nil
  };
  for (const auto& c : cases)
    EXPECT_EQ(UIDFromString(c.text), c.uid) << c.text;
}

using testing::TProbeIdent;

TEST(IdentificationTest, HoldsTheComponentsValuesAndItsSnapshot) {
  // Declared before the component because the setters below already refresh from the executable,
  // and the 1.0.0.1237 expected later comes from this fixture.
  const TExecutableNameScope exe(testing::Fixture("vi_testapp"));
  TProbeIdent ident(nullptr);
  ident.SetAAFCompanyName(u"Kestrin Software Corporation");
  ident.SetAAFProductName(u"Enterprise");
  ident.SetAAFProductUIDString("{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");
  ident.SetAAFPatchLevel(7);
  ident.SetAAFProductRelease(kAAFVersionBeta);
  ident.SetUseExeVersionString(true);  // refreshes: 1.0.0.1237
  ident.SetAAFVersionMajor(9);         // refreshes again, the value is dropped

  // The record is reached by pointer and its texts belong to identification, which therefore has
  // to outlive every use of record below.
  const TAAFProductIdentification identification(ident);
  const aafProductIdentification_t& record = *identification.Record();
  EXPECT_STREQ(record.companyName, L"Kestrin Software Corporation");
  EXPECT_STREQ(record.productName, L"Enterprise");
  EXPECT_STREQ(record.productVersionString, L"1.0.0.1237");
  // Nothing above sets the platform, so this text is what the component supplies without being
  // told.
  EXPECT_STREQ(record.platform, L"OS_WINDOWS");
  EXPECT_EQ(record.productID, UIDFromString("{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}"));
  // An ASSERT, since the lines after it dereference the pointer.
  ASSERT_NE(record.productVersion, nullptr);
  EXPECT_EQ(record.productVersion->major, 1);
  EXPECT_EQ(record.productVersion->minor, 0);
  EXPECT_EQ(record.productVersion->tertiary, 0);
  // The patch level is the 7 set in code, not the 1237 that ends the executable's version; that
  // number shows up only in the version string.
  EXPECT_EQ(record.productVersion->patchLevel, 7);
  // The plain number checks that kAAFVersionBeta, set above, reaches the record as 4.
  EXPECT_EQ(record.productVersion->type, 4);

  // The component changes and refreshes; the record stays as it was made.
  ident.SetUseExeVersionString(false);
  // The flag has to be off before this: while it was on, a value set in code gave way to the
  // executable's, as the 9 did above.
  ident.SetAAFVersionString(u"2.9.3.4");
  ident.SetAAFCompanyName(u"Other");
  ident.SetUseExeName(true);
  ident.RefreshFromExecutable();
  EXPECT_EQ(ident.ProductVersion().major, 2);
  EXPECT_STREQ(record.productVersionString, L"1.0.0.1237");
  EXPECT_STREQ(record.companyName, L"Kestrin Software Corporation");
  EXPECT_EQ(record.productVersion->major, 1);

  // A copy points into its own texts.
  TAAFProductIdentification copy = identification;
  // Compares addresses, not characters. A memberwise copy would pass the text check on the next
  // line and still point into the source.
  EXPECT_NE(copy.Record()->companyName, record.companyName);
  EXPECT_STREQ(copy.Record()->companyName, L"Kestrin Software Corporation");
  EXPECT_NE(copy.Record()->productVersion, record.productVersion);
  // The right side is destroyed at the end of this statement, so the checks after it also need the
  // assignment to rebuild the pointers to its own texts.
  copy = TAAFProductIdentification(ident);
  EXPECT_STREQ(copy.Record()->companyName, L"Other");
  EXPECT_EQ(copy.Record()->productVersion->major, 2);
}

TEST(IdentificationTest, CarriesTheVersionSetInCode) {
  TProbeIdent ident(nullptr);
  ident.SetAAFVersionString(u"7.0.4");
  ident.SetAAFPatchLevel(12);
  ident.SetAAFProductRelease(kAAFVersionBeta);
  // ProductVersion() is the snapshot, still all defaults here. The record below must therefore
  // take its numbers from the properties: 7, 0 and 4 from the string, 12 from the separate patch
  // level.
  ASSERT_EQ(ident.ProductVersion(), TAAFProductVersion{}) << "no refresh has run";

  const TAAFProductIdentification set(ident);
  const aafProductVersion_t& v = *set.Record()->productVersion;
  EXPECT_EQ(v.major, 7);
  EXPECT_EQ(v.minor, 0);
  EXPECT_EQ(v.tertiary, 4);
  EXPECT_EQ(v.patchLevel, 12);
  EXPECT_EQ(v.type, kAAFVersionBeta);
  EXPECT_STREQ(set.Record()->productVersionString, L"7.0.4");

  // A refresh that takes only the names keeps the version values and copies
  // them into the snapshot: the record carries the same version after it.
  ident.SetUseExeName(true);
  {
    // The inner block limits the fixture's name to this one refresh.
    const TExecutableNameScope exe(testing::Fixture("vi_testapp"));
    ident.RefreshFromExecutable();
  }
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  ASSERT_EQ(ident.ProductVersion(), (TAAFProductVersion{7, 0, 4, 12, kAAFVersionBeta}));
  const TAAFProductIdentification refreshed(ident);
  const aafProductVersion_t& r = *refreshed.Record()->productVersion;
  EXPECT_EQ(std::tie(r.major, r.minor, r.tertiary, r.patchLevel, r.type),
            std::tie(v.major, v.minor, v.tertiary, v.patchLevel, v.type));
}

TEST(IdentificationTest, TextsAreUtf16CodeUnits) {
  const struct {
    const char* name;
    std::u16string text;
  } cases[] = {
      {"ascii", u"Enterprise"},
      {"latin", u"Soci\u00e9t\u00e9"},
      {"cjk", u"\u65e5\u672c\u8a9e"},
      {"beyond the BMP", u"a\U0001F600b"},
      {"lone high surrogate", std::u16string(u"a") + char16_t(0xD83D) + u"b"},
      {"lone low surrogate", std::u16string(u"a") + char16_t(0xDE00) + u"b"},
      {"empty", u""},
  };
  for (const auto& c : cases) {
    TAAFProductIdent ident(nullptr);
    ident.SetAAFCompanyName(c.text);
    ident.SetAAFProductName(c.text);
    ident.SetAAFPlatform(c.text);
    const TAAFProductIdentification identification(ident);
    const aafProductIdentification_t& record = *identification.Record();
    for (const aafCharacter* field : {record.companyName, record.productName, record.platform}) {
      // Both sides are widened to unsigned because aafCharacter is two or four bytes wide by
      // system, while the expected text is char16_t.
      std::vector<unsigned> units;
      for (const aafCharacter* p = field; *p != 0; ++p)
        units.push_back(static_cast<unsigned>(*p));
      // U+1F600 has to arrive as D83D DE00, giving four units for that row even where one
      // aafCharacter could hold the whole code point. A lone surrogate passes through unchanged,
      // neither replaced nor dropped.
      EXPECT_EQ(units, std::vector<unsigned>(c.text.begin(), c.text.end())) << c.name;
    }
  }
}

// The system's wide text, as the AAF SDK's users hold it (UTF-16 on Windows,
// UTF-32 elsewhere), through each text setter to the record's UTF-16 units,
// and back as UTF-16 and UTF-8.
TEST(IdentificationTest, WideTextSettersGiveTheRecordUtf16Units) {
  const struct {
    const char* name;
    const wchar_t* wide;
    std::u16string units;
    std::string utf8;
  } cases[] = {
      {"ascii", L"Enterprise", u"Enterprise", "Enterprise"},
      {"latin", L"Soci\u00e9t\u00e9", u"Soci\u00e9t\u00e9", "Soci\xC3\xA9t\xC3\xA9"},
      {"cjk", L"\u65e5\u672c\u8a9e", u"\u65e5\u672c\u8a9e", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"beyond the BMP", L"a\U0001F600b", u"a\U0001F600b",
       "a\xF0\x9F\x98\x80"
       "b"},
      {"empty", L"", u"", ""},
  };
  for (const auto& c : cases) {
    // The checks below carry no message of their own, so the trace names the row that failed.
    SCOPED_TRACE(c.name);
    TAAFProductIdent ident(nullptr);
    ident.SetAAFCompanyName(c.wide);
    ident.SetAAFProductName(std::wstring_view(c.wide));
    ident.SetAAFPlatform(c.wide);
    // Text after the numbers is kept in the version string as given; the empty row leaves "7.0.4."
    // with its final dot.
    ident.SetAAFVersionString(std::wstring(L"7.0.4.") + c.wide);
    EXPECT_EQ(ident.AAFCompanyName(), c.units);
    const TAAFProductIdentification identification(ident);
    const aafProductIdentification_t& record = *identification.Record();
    for (const aafCharacter* field : {record.companyName, record.productName, record.platform}) {
      EXPECT_EQ(AAFTextToUtf16(field), c.units);
      EXPECT_EQ(AAFTextToUtf8(field), c.utf8);
    }
    EXPECT_EQ(AAFTextToUtf16(record.productVersionString), u"7.0.4." + c.units);
  }
  // A null pointer reads as empty text, so an unset field can be passed without a check.
  EXPECT_EQ(AAFTextToUtf16(nullptr), u"");
}

// A lone component's stored description, read at run time without the forms.
TEST(ReadAAFProductIdentTest, ReadsALoneComponentsDescription) {
  TAAFProductIdent ident(nullptr);
  ReadAAFProductIdent(ident,
                      "object AAFProductIdent1: TAAFProductIdent\n"
                      "  AAFCompanyName = 'Kestrin'\n"
                      "  AAFVersionString = '7.0.4.453'\n"
                      "  AAFProductRelease = kAAFVersionBeta\n"
                      "  AAFProductUIDString = '{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}'\n"
                      "end\n");
  EXPECT_EQ(ident.Name(), "AAFProductIdent1");
  EXPECT_EQ(ident.AAFCompanyName(), u"Kestrin");
  EXPECT_EQ(ident.AAFVersionMajor(), 7);
  EXPECT_EQ(ident.AAFProductRelease(), kAAFVersionBeta);
  // The temporary lives until the comparison is done, so its record can be read here but its
  // pointer must not be kept.
  EXPECT_EQ(TAAFProductIdentification(ident).Record()->productID.Data1, 0x11A3CB7Cu);

  TAAFProductIdent refused(nullptr);
  try {
    ReadAAFProductIdent(refused,
                        "object AAFProductIdent1: TAAFProductIdent\n"
                        "  AAFVersionString = 'x'\n"
                        "end\n");
    // Reached only when nothing was thrown; without it, a reader that accepted 'x' would pass.
    ADD_FAILURE() << "no EReadError";
  } catch (const EReadError& e) {
    // The message locates the fault by the object's name from the description and the property,
    // then gives the reason.
    EXPECT_STREQ(e.what(),
                 "Error reading AAFProductIdent1.AAFVersionString: invalid version string");
  }
}

TEST(IdentificationTest, AnEmptyUIDIsTheNilUID) {
  TAAFProductIdent ident(nullptr);
  // No UID string was set, and the conversion still succeeds, with sixteen zero bytes as the
  // product ID.
  const TAAFProductIdentification identification(ident);
  EXPECT_EQ(identification.Record()->productID, aafUID_t{});
}

}  // namespace
}  // namespace aafpack
