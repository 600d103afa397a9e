// The refresh from the executable's version information.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <aafpack/AAFPack.h>
#include "support/Fixtures.h"

namespace aafpack {
namespace {

class TProbeIdent : public TAAFProductIdent {
 public:
  using TAAFProductIdent::RefreshFromExecutable;
  using TAAFProductIdent::TAAFProductIdent;

  // Puts the component into a state without going through the write rules.
  void Set(std::u16string company, std::u16string product, std::u16string version,
           std::uint16_t major, std::uint16_t minor, std::uint16_t tertiary) {
    company_name_ = std::move(company);
    product_name_ = std::move(product);
    version_string_ = std::move(version);
    major_ = major, minor_ = minor, tertiary_ = tertiary;
  }
  void Flags(bool use_exe_name, bool use_exe_version) {
    use_exe_name_ = use_exe_name;
    use_exe_version_ = use_exe_version;
  }
  void Platform(std::u16string platform) { platform_ = std::move(platform); }
};

class RefreshTest : public ::testing::Test {
 protected:
  void Executable(const std::string& fixture) { exe_.emplace(testing::Fixture(fixture)); }
  std::optional<TExecutableNameScope> exe_;

  void ExpectVersion(const std::u16string& text, std::uint16_t major, std::uint16_t minor,
                     std::uint16_t tertiary) {
    EXPECT_EQ(ident.AAFVersionString(), text);
    EXPECT_EQ(ident.AAFVersionMajor(), major);
    EXPECT_EQ(ident.AAFVersionMinor(), minor);
    EXPECT_EQ(ident.AAFVersionTertiary(), tertiary);
  }

  TProbeIdent ident{nullptr};
};

TEST_F(RefreshTest, WithBothFlagsFalseChangesNothing) {
  Executable("vi_testapp");
  ident.Platform(u"elsewhere");
  ident.RefreshFromExecutable();
  EXPECT_EQ(ident.AAFCompanyName(), u"");
  EXPECT_EQ(ident.AAFPlatform(), u"elsewhere");
  EXPECT_EQ(ident.ProductVersion(), TAAFProductVersion{});
}

TEST_F(RefreshTest, TakesTheFileVersionAndKeepsNamesThatTheResourceLeavesEmpty) {
  Executable("vi_testapp");
  ident.Set(u"Kestrin Software Corporation", u"Enterprise", u"7.0.4.0", 7, 0, 4);
  ident.SetAAFPatchLevel(3);
  ident.SetAAFProductRelease(kAAFVersionPrivateBuild);
  ident.Platform(u"elsewhere");
  ident.Flags(true, true);
  ident.RefreshFromExecutable();
  EXPECT_EQ(ident.AAFPlatform(), u"OS_WINDOWS");
  EXPECT_EQ(ident.AAFCompanyName(), u"Kestrin Software Corporation");
  EXPECT_EQ(ident.AAFProductName(), u"Enterprise");
  ExpectVersion(u"1.0.0.1237", 1, 0, 0);
  EXPECT_EQ(ident.ProductVersion(), (TAAFProductVersion{1, 0, 0, 3, kAAFVersionPrivateBuild}));

  ident.RefreshFromExecutable();
  ExpectVersion(u"1.0.0.1237", 1, 0, 0);
  EXPECT_EQ(ident.ProductVersion(), (TAAFProductVersion{1, 0, 0, 3, kAAFVersionPrivateBuild}));
}

TEST_F(RefreshTest, WithOnlyUseExeNameTheVersionStays) {
  Executable("vi_testapp");
  ident.Set(u"Kestrin Software Corporation", u"Enterprise", u"7.0.4.0", 7, 0, 4);
  ident.Flags(true, false);
  ident.RefreshFromExecutable();
  ExpectVersion(u"7.0.4.0", 7, 0, 4);
  EXPECT_EQ(ident.ProductVersion(), (TAAFProductVersion{7, 0, 4, 0, kAAFVersionUnknown}));
}

TEST_F(RefreshTest, DefaultsFillEmptyValuesWhicheverFlagIsSet) {
  Executable("vi_testapp");
  ident.Flags(false, true);
  ident.RefreshFromExecutable();
  EXPECT_EQ(ident.AAFCompanyName(), u"MyCompany");
  EXPECT_EQ(ident.AAFProductName(), u"MyApplication");
  ExpectVersion(u"1.0.0.1237", 1, 0, 0);
}

TEST_F(RefreshTest, WithoutVersionInformationTheSplitDoesNotRun) {
  // vi_name2 holds its version resource under the name 2, which the system's
  // version library does not read.
  for (const char* fixture : {"vi_none", "no_such_file", "vi_name2"}) {
    SCOPED_TRACE(fixture);
    Executable(fixture);
    ident.Set(u"", u"", u"7.0.4.453", 2, 9, 3);
    ident.Platform(u"elsewhere");
    ident.Flags(false, true);
    ident.RefreshFromExecutable();
    ExpectVersion(u"7.0.4.453", 2, 9, 3);
    EXPECT_EQ(ident.AAFPlatform(), u"OS_WINDOWS");
    EXPECT_EQ(ident.AAFCompanyName(), u"MyCompany");
    EXPECT_EQ(ident.ProductVersion(), (TAAFProductVersion{2, 9, 3, 0, kAAFVersionUnknown}));
  }
}

TEST_F(RefreshTest, WithoutAFileVersionTheCurrentStringIsSplit) {
  Executable("vi_no_file_version");
  ident.Set(u"", u"", u"7.0.4.453", 2, 9, 3);
  ident.Flags(true, true);
  ident.RefreshFromExecutable();
  ExpectVersion(u"7.0.4.453", 7, 0, 4);
  EXPECT_EQ(ident.AAFCompanyName(), u"Kestrin Software Corporation");
  EXPECT_EQ(ident.AAFProductName(), u"Enterprise");
}

TEST_F(RefreshTest, ATableFoundOnlyUnderUsEnglishIsTaken) {
  Executable("vi_us_only");
  ident.Set(u"Old", u"Old", u"1.0.0.0", 1, 0, 0);
  ident.Flags(true, true);
  ident.RefreshFromExecutable();
  EXPECT_EQ(ident.AAFCompanyName(), u"Tarvex Inc.");
  EXPECT_EQ(ident.AAFProductName(), u"Tarvex Editor");
  ExpectVersion(u"3.1.4.1", 3, 1, 4);
}

TEST_F(RefreshTest, AnEmptyValueFoundFirstEndsTheSearchForItsName) {
  Executable("vi_empty_then_set");
  ident.Set(u"Kept", u"", u"7.0.4.453", 7, 0, 4);
  ident.Flags(true, true);
  ident.RefreshFromExecutable();
  EXPECT_EQ(ident.AAFCompanyName(), u"Kept");
  EXPECT_EQ(ident.AAFProductName(), u"Set Product") << "missing under 080904E4";
  ExpectVersion(u"7.0.4.453", 7, 0, 4);
}

struct FileVersionCase {
  const char* name;
  int fixture;  // fileversion_N, in the order the build lists them
  const char16_t* text;
  std::uint16_t major, minor, tertiary;
};

class FileVersionTest : public RefreshTest,
                        public ::testing::WithParamInterface<FileVersionCase> {};

TEST_P(FileVersionTest, TheSplitFollowsTheIntegerSyntax) {
  const FileVersionCase& c = GetParam();
  Executable("vi_fileversion_" + std::to_string(c.fixture));
  ident.Set(u"", u"", u"9.9.9.9", 9, 9, 9);
  ident.Flags(false, true);
  ident.RefreshFromExecutable();
  ExpectVersion(c.text, c.major, c.minor, c.tertiary);
}

INSTANTIATE_TEST_SUITE_P(
    FileVersions, FileVersionTest,
    ::testing::Values(FileVersionCase{"plain", 0, u"5.6.7.8", 5, 6, 7},
                      FileVersionCase{"blanks_sign_hex", 1, u"  5.+6.$7.8", 5, 6, 7},
                      FileVersionCase{"low_16_bits", 2, u"70000.1.2.3", 4464, 1, 2},
                      FileVersionCase{"letter", 3, u"a.1.2.3", 1, 0, 0},
                      FileVersionCase{"leading_stop", 4, u".5.6.7", 1, 0, 0},
                      FileVersionCase{"empty_second", 5, u"1..3.4", 1, 0, 0},
                      // The end of the text closes the number being read; the
                      // numbers it does not supply become 0.
                      FileVersionCase{"three_numbers", 6, u"5.6.7", 5, 6, 7},
                      FileVersionCase{"two_numbers", 7, u"2.5", 2, 5, 0},
                      FileVersionCase{"empty_at_the_end", 8, u"2.", 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RefreshTest, TheSnapshotKeepsItsReleaseTypeUntilARefreshRuns) {
  Executable("vi_testapp");
  ident.SetAAFProductRelease(kAAFVersionPrivateBuild);
  EXPECT_EQ(ident.AAFProductRelease(), 5);
  ident.RefreshFromExecutable();
  EXPECT_EQ(ident.ProductVersion().type, kAAFVersionUnknown);
  ident.Flags(true, false);
  ident.RefreshFromExecutable();
  EXPECT_EQ(ident.ProductVersion().type, kAAFVersionPrivateBuild);
}

}  // namespace
}  // namespace aafpack
