// The refresh from the executable's version information.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include <aafpack/AAFPack.h>
#include "platform/Platform.h"
#include "support/Fixtures.h"
#include "support/ProbeIdent.h"

namespace aafpack {
namespace {

using namespace aaf;

using testing::TProbeIdent;

class RefreshTest : public ::testing::Test {
 protected:
  void Executable(const std::string& fixture) { exe_.emplace(testing::Fixture(fixture)); }
  std::optional<TExecutableNameScope> exe_;
  TProbeIdent ident{nullptr};
};

// The component's values that a refresh reads and writes.
struct TValues {
  std::u16string company, product, version;
  std::uint16_t major, minor, tertiary;
  friend bool operator==(const TValues&, const TValues&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TValues& v) {
    return out << platform::Utf16ToUtf8(v.company) << " / " << platform::Utf16ToUtf8(v.product)
               << " / " << platform::Utf16ToUtf8(v.version) << " " << v.major << "." << v.minor
               << "." << v.tertiary;
  }
};

struct TRefreshCase {
  const char* name;
  const char* fixture;
  TValues before;
  bool use_exe_name, use_exe_version;
  TValues after;
};

class RefreshTableTest : public RefreshTest, public ::testing::WithParamInterface<TRefreshCase> {};

// Each row: the executable, the component before, the two switches, the
// component after. A refresh that runs resets the platform and takes the
// numbers, patch level and release type into the snapshot; a second refresh
// changes nothing more.
TEST_P(RefreshTableTest, TakesWhatTheSwitchesAskFromTheExecutable) {
  const TRefreshCase& c = GetParam();
  Executable(c.fixture);
  ident.Set(c.before.company, c.before.product, c.before.version, c.before.major, c.before.minor,
            c.before.tertiary);
  ident.SetAAFPatchLevel(3);
  ident.SetAAFProductRelease(kAAFVersionPrivateBuild);
  ident.Platform(u"elsewhere");
  ident.Flags(c.use_exe_name, c.use_exe_version);
  const bool runs = c.use_exe_name || c.use_exe_version;
  for (int pass = 1; pass <= 2; ++pass) {
    ident.RefreshFromExecutable();
    const TValues now{ident.AAFCompanyName(),  ident.AAFProductName(),  ident.AAFVersionString(),
                      ident.AAFVersionMajor(), ident.AAFVersionMinor(), ident.AAFVersionTertiary()};
    EXPECT_EQ(now, c.after) << "refresh " << pass;
    EXPECT_EQ(ident.AAFPlatform(), runs ? u"OS_WINDOWS" : u"elsewhere");
    const TAAFProductVersion taken{c.after.major, c.after.minor, c.after.tertiary, 3,
                                   kAAFVersionPrivateBuild};
    EXPECT_EQ(ident.ProductVersion(), runs ? taken : TAAFProductVersion{});
  }
}

const TValues kNamed{u"Kestrin Software Corporation", u"Enterprise", u"7.0.4.0", 7, 0, 4};
const TValues kNoNames{u"", u"", u"7.0.4.453", 2, 9, 3};
// The refresh's defaults for empty names.
const TValues kDefaults{u"MyCompany", u"MyApplication", u"7.0.4.453", 2, 9, 3};
// A file version that the split reads: only the text and the numbers change.
TValues FileVersion(const char16_t* text, std::uint16_t major, std::uint16_t minor,
                    std::uint16_t tertiary) {
  return {u"MyCompany", u"MyApplication", text, major, minor, tertiary};
}
const TValues kNines{u"", u"", u"9.9.9.9", 9, 9, 9};

INSTANTIATE_TEST_SUITE_P(
    Refresh, RefreshTableTest,
    ::testing::Values(
        TRefreshCase{"both_switches_off", "vi_testapp", kNamed, false, false, kNamed},
        // The resource's names are empty: the component keeps its own.
        TRefreshCase{"testapp_both_switches",
                     "vi_testapp",
                     kNamed,
                     true,
                     true,
                     {kNamed.company, kNamed.product, u"1.0.0.1237", 1, 0, 0}},
        TRefreshCase{"testapp_names_only", "vi_testapp", kNamed, true, false, kNamed},
        TRefreshCase{"testapp_version_only_empty_names",
                     "vi_testapp",
                     {u"", u"", u"", 0, 0, 0},
                     false,
                     true,
                     {u"MyCompany", u"MyApplication", u"1.0.0.1237", 1, 0, 0}},
        // Without version information the split does not run; the defaults fill the names.
        TRefreshCase{"no_version_information", "vi_none", kNoNames, false, true, kDefaults},
        TRefreshCase{"no_such_file", "no_such_file", kNoNames, false, true, kDefaults},
        // The name 2 is one that the system's version library does not read.
        TRefreshCase{"version_resource_named_2", "vi_name2", kNoNames, false, true, kDefaults},
        // Without a FileVersion the string the component holds is split.
        TRefreshCase{"no_file_version",
                     "vi_no_file_version",
                     kNoNames,
                     true,
                     true,
                     {u"Kestrin Software Corporation", u"Enterprise", u"7.0.4.453", 7, 0, 4}},
        TRefreshCase{"us_english_table_only",
                     "vi_us_only",
                     {u"Old", u"Old", u"1.0.0.0", 1, 0, 0},
                     true,
                     true,
                     {u"Tarvex Inc.", u"Tarvex Editor", u"3.1.4.1", 3, 1, 4}},
        // An empty value found first ends the search for its name: the
        // company stays; the product, missing under 080904E4, comes from 040904E4.
        TRefreshCase{"empty_value_then_set",
                     "vi_empty_then_set",
                     {u"Kept", u"", u"7.0.4.453", 7, 0, 4},
                     true,
                     true,
                     {u"Kept", u"Set Product", u"7.0.4.453", 7, 0, 4}},
        // The split follows the integer syntax.
        TRefreshCase{"file_version_plain", "vi_fileversion_0", kNines, false, true,
                     FileVersion(u"5.6.7.8", 5, 6, 7)},
        TRefreshCase{"file_version_blanks_sign_hex", "vi_fileversion_1", kNines, false, true,
                     FileVersion(u"  5.+6.$7.8", 5, 6, 7)},
        TRefreshCase{"file_version_low_16_bits", "vi_fileversion_2", kNines, false, true,
                     FileVersion(u"70000.1.2.3", 4464, 1, 2)},
        TRefreshCase{"file_version_letter", "vi_fileversion_3", kNines, false, true,
                     FileVersion(u"a.1.2.3", 1, 0, 0)},
        TRefreshCase{"file_version_leading_stop", "vi_fileversion_4", kNines, false, true,
                     FileVersion(u".5.6.7", 1, 0, 0)},
        TRefreshCase{"file_version_empty_second", "vi_fileversion_5", kNines, false, true,
                     FileVersion(u"1..3.4", 1, 0, 0)},
        // The end of the text closes the number being read; the numbers it
        // does not supply become 0.
        TRefreshCase{"file_version_three_numbers", "vi_fileversion_6", kNines, false, true,
                     FileVersion(u"5.6.7", 5, 6, 7)},
        TRefreshCase{"file_version_two_numbers", "vi_fileversion_7", kNines, false, true,
                     FileVersion(u"2.5", 2, 5, 0)},
        TRefreshCase{"file_version_empty_at_the_end", "vi_fileversion_8", kNines, false, true,
                     FileVersion(u"2.", 1, 0, 0)}),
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
