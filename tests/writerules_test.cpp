// What writing each property does, and Loaded.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <aafpack/AAFPack.h>
#include "support/Expect.h"
#include "support/Fixtures.h"

namespace aafpack {
namespace {

using namespace aaf;

using testing::Fixture;

// Everything a write could change: the published values and the snapshot.
struct TState {
  std::vector<std::string> values;
  // Kept apart because it is not read through the published properties. It also follows its own
  // rule: a refresh changes it, a plain property write does not.
  TAAFProductVersion snapshot;
  friend bool operator==(const TState&, const TState&) = default;
};

// Wide units are cut to char one at a time, which is exact for the ASCII texts written in this
// file. An alternative other than these three gives "?" instead of failing.
std::string Text(const TValue& v) {
  if (auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  if (auto* w = std::get_if<std::u16string>(&v)) return std::string(w->begin(), w->end());
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return "?";
}

TState StateOf(const TAAFProductIdent& ident) {
  TState state{{}, ident.ProductVersion()};
  for (const TPropInfo* p : ident.ClassType().PublishedProperties())
    state.values.push_back(p->Name + "=" + Text(p->Get(ident)));
  return state;
}

// Goes through the class table instead of the typed setter, so the table's Set is tested too. The
// name must be a published property, because the result of FindProperty is used at once, and the
// value must have the alternative that fits its kind, hence the explicit std::int64_t and
// std::u16string at the calls.
void Write(TAAFProductIdent& ident, std::string_view name, TValue value) {
  ident.ClassType().FindProperty(name)->Set(ident, value);
}

class WriteRulesTest : public ::testing::Test {
 protected:
  // The scope sits in an optional so that a test can switch to another executable with emplace,
  // which ends the old scope before the new one starts.
  void SetUp() override { exe_.emplace(Fixture("vi_testapp")); }
  std::optional<TExecutableNameScope> exe_;

  // A component owned by a designer (design mode) or by a plain owner.
  TAAFProductIdent& Make(bool designing) {
    // The tests delete nothing: a component belongs to the owner given here. Both owners live as
    // long as the fixture, so the returned reference is good for the whole test.
    TComponent& owner = designing ? designer : running;
    return *new TAAFProductIdent(&owner);
  }
  void ExpectVersion(const TAAFProductIdent& ident, const std::u16string& text, std::uint16_t major,
                     std::uint16_t minor, std::uint16_t tertiary) {
    EXPECT_EQ(ident.AAFVersionString(), text);
    EXPECT_EQ(ident.AAFVersionMajor(), major);
    EXPECT_EQ(ident.AAFVersionMinor(), minor);
    EXPECT_EQ(ident.AAFVersionTertiary(), tertiary);
  }

  TComponent designer{nullptr};
  TComponent running{nullptr};
  // SetUp does not call this. A test has to call it before Make(true); otherwise `designer` is a
  // plain owner and the design mode case runs as a run time one.
  void SetUpDesigner() { designer.SetDesigning(true); }
};

// The test application's stored values, one write at a time, then Loaded.
TEST_F(WriteRulesTest, TheStoredConfigurationStepByStep) {
  TAAFProductIdent& c = Make(false);
  const auto expect = [&](const char* step, const std::u16string& version, std::uint16_t major,
                          std::uint16_t minor, std::uint16_t tertiary) {
    SCOPED_TRACE(step);
    ExpectVersion(c, version, major, minor, tertiary);
  };
  expect("0 construction", u"1.0.0.0", 1, 0, 0);
  // Construction sets the version to 1, 0, 0 but takes no snapshot, which is still all zero.
  EXPECT_EQ(c.ProductVersion(), TAAFProductVersion{});

  Write(c, "AAFProductName", std::u16string(u"Enterprise"));
  Write(c, "AAFCompanyName", std::u16string(u"Kestrin Software Corporation"));
  EXPECT_EQ(c.AAFProductName(), u"Enterprise");
  EXPECT_EQ(c.AAFCompanyName(), u"Kestrin Software Corporation");
  expect("2 names", u"1.0.0.0", 1, 0, 0);
  // The write splits the text: 7, 0 and 4 go to the number properties, while 453 lives on in the
  // text alone.
  Write(c, "AAFVersionString", std::u16string(u"7.0.4.453"));
  expect("3 version string", u"7.0.4.453", 7, 0, 4);
  // Major is 7 already, yet the write rebuilds the text from the three numbers with 0 as the
  // fourth part, so 453 is lost. Writing the numbers before the string would end with 453 in
  // place.
  Write(c, "AAFVersionMajor", std::int64_t{7});
  expect("4 major", u"7.0.4.0", 7, 0, 4);
  Write(c, "AAFVersionTertiary", std::int64_t{4});
  expect("5 tertiary", u"7.0.4.0", 7, 0, 4);
  Write(c, "AAFPlatform", std::u16string(u"OS_WINDOWS"));
  Write(c, "AAFProductUIDString", std::string("{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}"));
  EXPECT_EQ(c.AAFProductUIDString(), "{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");
  EXPECT_EQ(c.ProductVersion(), TAAFProductVersion{});
  // The owner is not in design mode, so setting the switch refreshes at once, and the executable's
  // 1.0.0.1237 replaces 7.0.4.0.
  Write(c, "UseExeVersionString", std::int64_t{1});
  expect("8 UseExeVersionString", u"1.0.0.1237", 1, 0, 0);
  // The file's 1237 appears in the version text but not in the snapshot, whose fourth number is
  // the patch level, 0.
  EXPECT_EQ(c.ProductVersion(), (TAAFProductVersion{1, 0, 0, 0, kAAFVersionUnknown}));
  EXPECT_EQ(c.AAFCompanyName(), u"Kestrin Software Corporation");
  Write(c, "UseExeName", std::int64_t{1});
  expect("9 UseExeName", u"1.0.0.1237", 1, 0, 0);
  // This refreshes once more and nothing moves: the version was taken before, and names that are
  // not empty are left alone.
  c.Loaded();
  expect("10 Loaded", u"1.0.0.1237", 1, 0, 0);
  EXPECT_EQ(c.AAFCompanyName(), u"Kestrin Software Corporation");
  EXPECT_EQ(c.AAFProductName(), u"Enterprise");
  EXPECT_EQ(c.AAFPlatform(), u"OS_WINDOWS");
  EXPECT_EQ(c.AAFPatchLevel(), 0);
  EXPECT_EQ(c.AAFProductRelease(), kAAFVersionUnknown);
  EXPECT_TRUE(c.UseExeVersionString());
  EXPECT_TRUE(c.UseExeName());
  EXPECT_EQ(c.ProductVersion(), (TAAFProductVersion{1, 0, 0, 0, kAAFVersionUnknown}));
}

TEST_F(WriteRulesTest, ANumberWriteStoresAndRebuildsEvenForTheSameValue) {
  TAAFProductIdent& c = Make(false);
  c.SetAAFVersionString(u"7.0.4.453");
  c.SetAAFVersionMajor(7);
  ExpectVersion(c, u"7.0.4.0", 7, 0, 4);
  TAAFProductIdent& d = Make(false);
  d.SetAAFVersionMinor(3);
  ExpectVersion(d, u"1.3.0.0", 1, 3, 0);
}

TEST_F(WriteRulesTest, WithUseExeVersionStringANumberWriteRefreshesAtRunTimeOnly) {
  exe_.emplace(Fixture("vi_us_only"));  // file version 3.1.4.1
  TAAFProductIdent& run = Make(false);
  run.SetUseExeVersionString(true);
  ExpectVersion(run, u"3.1.4.1", 3, 1, 4);
  // The expected minor is 1, not 3: at run time the write ends in a refresh that puts the file's
  // number back.
  run.SetAAFVersionMinor(3);
  ExpectVersion(run, u"3.1.4.1", 3, 1, 4);

  SetUpDesigner();
  TAAFProductIdent& design = Make(true);
  design.SetUseExeVersionString(true);
  ExpectVersion(design, u"1.0.0.0", 1, 0, 0);  // design mode only stores the flag
  const TState before = StateOf(design);
  design.SetAAFVersionMinor(3);
  EXPECT_EQ(StateOf(design), before) << "and a number write does nothing";
}

TEST_F(WriteRulesTest, WithUseExeVersionStringAVersionStringWriteDoesNothing) {
  SetUpDesigner();
  for (bool designing : {false, true}) {
    exe_.emplace(Fixture("vi_none"));
    TAAFProductIdent& c = Make(designing);
    c.SetUseExeVersionString(true);
    // Taken after the switch is set, because at run time that write refreshes and may itself
    // change the state.
    const TState before = StateOf(c);
    c.SetAAFVersionString(u"2.9.3.4");
    // With the switch off, this text and the empty one raise EAAFPackFailure. Here an exception
    // would fail the test, so the switch must be looked at before the text is parsed.
    c.SetAAFVersionString(u"1..3.4");
    c.SetAAFVersionString(u"");
    EXPECT_EQ(StateOf(c), before) << "designing " << designing;
  }
}

TEST_F(WriteRulesTest, AVersionStringIsSplitAndStoredAsWritten) {
  // Missing parts count as 0 but the text is not padded: "2.9" gives 2, 9, 0 and still reads
  // "2.9". A fourth part has no number property to go to.
  const struct {
    const char16_t* text;
    std::uint16_t major, minor, tertiary;
  } cases[] = {{u"2.9.3.4", 2, 9, 3}, {u"7.0.4.453", 7, 0, 4}, {u"2.9", 2, 9, 0}, {u"7", 7, 0, 0}};
  for (const auto& test : cases) {
    TAAFProductIdent& c = Make(false);
    c.SetAAFVersionString(test.text);
    ExpectVersion(c, test.text, test.major, test.minor, test.tertiary);
  }
}

TEST_F(WriteRulesTest, ARefusedWriteChangesNothing) {
  SetUpDesigner();
  // The version texts have an empty part or a letter where a number belongs. The first UID is one
  // digit short, with 11 in its last group.
  const struct {
    const char* property;
    TValue value;
    const char* message;
  } cases[] = {
      {"AAFVersionString", std::u16string(u"1..3.4"), "invalid version string"},
      {"AAFVersionString", std::u16string(u""), "invalid version string"},
      {"AAFVersionString", std::u16string(u"2."), "invalid version string"},
      {"AAFVersionString", std::u16string(u"x.1"), "invalid version string"},
      {"AAFProductUIDString", std::string("{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE}"),
       "Invalid GUID format"},
      {"AAFProductUIDString", std::string(""), "Invalid GUID format"},
  };
  for (bool designing : {false, true})
    for (const auto& test : cases) {
      TAAFProductIdent& c = Make(designing);
      // The held UID must differ from both refused ones. A write of the held text is not checked,
      // so on a new component the empty UID would be accepted.
      c.SetAAFProductUIDString("{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");
      // This switch makes Loaded refresh without blocking the version writes. With
      // UseExeVersionString on instead, they would be ignored and raise nothing.
      c.SetUseExeName(true);
      c.Loaded();  // a snapshot that is not all zero
      const TState before = StateOf(c);
      const auto raised =
          testing::Raised<EAAFPackFailure>([&] { Write(c, test.property, test.value); });
      // The message is read if an exception was caught; the comparison of states below runs either
      // way.
      if (raised) {
        EXPECT_STREQ(raised->what(), test.message) << test.property;
      }
      EXPECT_EQ(StateOf(c), before) << test.property << " " << Text(test.value);
    }
}

TEST_F(WriteRulesTest, TheHeldTextIsNeverChecked) {
  TAAFProductIdent& c = Make(false);
  c.SetAAFVersionString(u"1.0.0.0");  // held: nothing happens
  // A new component holds an empty UID, and the comparison with the held text comes before the
  // format check. Once another UID is held, the same write raises "Invalid GUID format".
  c.SetAAFProductUIDString("");       // held: no check, no exception
  EXPECT_EQ(c.AAFProductUIDString(), "");
  c.SetAAFProductUIDString("{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");
  // The comparison minds case, so this is a real write: it passes the check and is stored with its
  // small letters.
  c.SetAAFProductUIDString("{11a3cb7c-fbda-4094-8e8e-4291e80cdee1}");
  EXPECT_EQ(c.AAFProductUIDString(), "{11a3cb7c-fbda-4094-8e8e-4291e80cdee1}")
      << "another case is another text";
}

TEST_F(WriteRulesTest, StraightWritesStoreAnyValueAndTouchNothingElse) {
  TAAFProductIdent& c = Make(false);
  c.SetUseExeName(true);
  const TAAFProductVersion snapshot = c.ProductVersion();
  c.SetAAFCompanyName(u"");
  c.SetAAFProductName(u"");
  c.SetAAFPlatform(u"");
  c.SetAAFPatchLevel(65535);
  c.SetAAFProductRelease(kAAFVersionBeta);
  EXPECT_EQ(c.AAFCompanyName(), u"") << "UseExeName refreshes nothing";
  EXPECT_EQ(c.AAFPlatform(), u"");
  EXPECT_EQ(c.AAFPatchLevel(), 65535);
  // The patch level is now 65535 and the release is beta, but the snapshot still has the values it
  // had before these writes.
  EXPECT_EQ(c.ProductVersion(), snapshot);
  ExpectVersion(c, u"1.0.0.0", 1, 0, 0);
}

TEST_F(WriteRulesTest, ClearingUseExeVersionStringKeepsWhatWasTaken) {
  TAAFProductIdent& c = Make(false);
  c.SetAAFVersionString(u"7.0.4.453");
  c.SetUseExeVersionString(true);
  ExpectVersion(c, u"1.0.0.1237", 1, 0, 0);
  const TState taken = StateOf(c);
  c.SetUseExeVersionString(true);
  EXPECT_EQ(StateOf(c), taken) << "a second refresh changes nothing more";
  c.SetUseExeVersionString(false);
  ExpectVersion(c, u"1.0.0.1237", 1, 0, 0);
}

TEST_F(WriteRulesTest, LoadedRefreshesInAndOutOfDesignModeAndNotWithBothFlagsFalse) {
  SetUpDesigner();
  for (bool designing : {false, true}) {
    TAAFProductIdent& idle = Make(designing);
    const TState before = StateOf(idle);
    idle.Loaded();
    EXPECT_EQ(StateOf(idle), before);

    TAAFProductIdent& c = Make(designing);
    // One switch is enough to make Loaded refresh. In design mode too, the company name, empty
    // until then, is filled from the executable.
    c.SetUseExeName(true);
    c.Loaded();
    EXPECT_EQ(c.AAFCompanyName(), u"MyCompany") << "designing " << designing;
    EXPECT_EQ(c.ProductVersion(), (TAAFProductVersion{1, 0, 0, 0, kAAFVersionUnknown}));
  }
}

}  // namespace
}  // namespace aafpack
