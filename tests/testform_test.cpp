// The test window read from its built-in description, and the application
// object, on the headless backend.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "forms/headless/HeadlessWidgetSet.h"
#include "support/Fixtures.h"
#include "support/Report.h"
#include "testapp/Unit1.h"

namespace aafpack {
namespace {

// Creates the test window from its built-in description, or from an edited copy, on the headless
// backend and compares the lines in its memo with the expected report. Most of the flow is
// CreateForm, which reads the description and runs the form's start-up handler, then clicks on the
// button that report again. Edited descriptions switch off flags or spoil values to reach the
// other paths. The members are declared in the order they depend on each other: the backend writes
// to the error stream and the application uses the backend, so destruction runs the other way
// round.
class TestFormTest : public ::testing::Test {
 protected:
  std::vector<std::string> MemoLines() const { return form->Memo->Lines()->Strings(); }

  std::ostringstream err;
  THeadlessWidgetSet widgets{err};
  TApplication application{widgets};
  TTestForm* form = nullptr;
};

using testing::kStoredReport;

std::vector<std::string> Report(const char* version, int major, int minor, int tertiary) {
  std::vector<std::string> lines = kStoredReport;
  lines[3] = std::string("Product Version string     ") + version;
  lines[4] = "Product Version primary:   " + std::to_string(major);
  lines[5] = "Product Version secondary: " + std::to_string(minor);
  lines[6] = "Product Version teritiary: " + std::to_string(tertiary);
  return lines;
}

// `text` with the line `line` removed or replaced.
std::string Edited(std::string text, std::string_view line, std::string_view replacement = "") {
  // Finds the first match. A line that is not in the text is reported here, and the replace below
  // then throws std::out_of_range, which ends the test.
  const std::size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  // The extra character is the line's newline, so an empty replacement removes the whole line and
  // any other replacement has to bring its own newline.
  text.replace(at, line.size() + 1, replacement);
  return text;
}
// Edits a copy, so the built-in description stays as it is for the other tests.
std::string Description(std::string_view line, std::string_view replacement = "") {
  return Edited(std::string(Unit1Description()), line, replacement);
}

TEST_F(TestFormTest, TheWindowTakesItsStoredSettings) {
  application.CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(application.MainForm(), form);
  EXPECT_EQ(form->Name(), "TestForm");
  EXPECT_EQ(form->Caption(), u"AAFProductIdent Test Form");
  EXPECT_EQ(form->Left(), 141);
  EXPECT_EQ(form->Top(), 283);
  EXPECT_EQ(form->ClientWidth(), 392);
  EXPECT_EQ(form->ClientHeight(), 244);
  EXPECT_EQ(form->BorderStyle(), bsDialog);
  EXPECT_EQ(form->Anchors(), (TAnchors{akRight, akBottom}));
  EXPECT_EQ(form->Color(), clBtnFace);
  EXPECT_EQ(form->Font()->Name(), u"MS Sans Serif");
  EXPECT_EQ(form->Font()->Height(), -11);
  EXPECT_EQ(form->Font()->Color(), clWindowText);
  EXPECT_FALSE(form->OldCreateOrder());
  EXPECT_EQ(form->PixelsPerInch(), 96);
  EXPECT_EQ(form->TextHeight(), 13);

  const TLabel& label = *form->Label1;
  EXPECT_EQ(label.Caption(),
            u"If you have UseExeName checked, the component uses the application name stored in "
            u"the application.\r\n\r\nIf you have UseExeVersionString checked the same is true, "
            u"if not and you will get Tarvex's version string instead.");
  // Counts UTF-16 units, among them the four of the two CR LF pairs.
  EXPECT_EQ(label.Caption().size(), 216u);
  EXPECT_FALSE(label.AutoSize());
  EXPECT_TRUE(label.WordWrap());
  EXPECT_TRUE(label.ParentFont());
  // The label takes its font from the form, hence the same name as above; the memo below has
  // ParentFont off and keeps its own.
  EXPECT_EQ(label.Font()->Name(), u"MS Sans Serif");
  EXPECT_EQ(label.Parent(), form);

  const TMemo& memo = *form->Memo;
  EXPECT_EQ(memo.Align(), alTop);
  EXPECT_EQ(memo.Width(), 392);
  EXPECT_EQ(memo.Height(), 153);
  EXPECT_FALSE(memo.ParentFont());
  EXPECT_EQ(memo.Font()->Name(), u"Courier");
  EXPECT_EQ(memo.TabOrder(), 0);
  EXPECT_EQ(memo.ScrollBars(), ssNone);
  EXPECT_TRUE(memo.WordWrap());

  const TButton& button = *form->Button1;
  EXPECT_EQ(button.Caption(), u"Try Version");
  EXPECT_EQ(button.Left(), 296);
  EXPECT_EQ(button.Top(), 112);
  EXPECT_EQ(button.TabOrder(), 1);
  // Checks that the handler named in the description was bound, without running it.
  EXPECT_TRUE(button.OnClick());

  // In creation order: the button lies in front of the memo.
  EXPECT_EQ(std::vector<TControl*>(form->Controls().begin(), form->Controls().end()),
            (std::vector<TControl*>{form->Label1, form->Memo, form->Button1}));
  // Two 16-bit halves of 16 each, 1048592 as one number.
  EXPECT_EQ(form->AAFProductIdent1->DesignInfo(), 16 << 16 | 16);
  EXPECT_EQ(form->AAFProductIdent1->Owner(), form);
}

// Seven lines after a click mean that the click empties the memo before it reports; otherwise the
// first click would leave fourteen.
TEST_F(TestFormTest, TheMemoHoldsTheSevenLinesAfterStartAndAfterEveryClick) {
  application.CreateForm(form);
  EXPECT_EQ(MemoLines(), kStoredReport);
  for (int i = 0; i < 3; ++i) {
    form->Button1->Click();
    EXPECT_EQ(MemoLines(), kStoredReport);
  }
  EXPECT_EQ(err.str(), "");
  const TAAFProductIdent& ident = *form->AAFProductIdent1;
  // The fourth number stays 0 although the reported string ends in 1237, so the record is not a
  // parse of that whole string.
  EXPECT_EQ(ident.ProductVersion(), (TAAFProductVersion{1, 0, 0, 0, aaf::kAAFVersionUnknown}));
  EXPECT_TRUE(ident.UseExeVersionString());
  EXPECT_TRUE(ident.UseExeName());
}

TEST_F(TestFormTest, WithoutUseExeVersionStringTheStoredNumbersRebuildTheString) {
  application.CreateForm(form, Description("    UseExeVersionString = True"));
  EXPECT_EQ(MemoLines(), Report("7.0.4.0", 7, 0, 4));
  EXPECT_EQ(form->AAFProductIdent1->ProductVersion(),
            (TAAFProductVersion{7, 0, 4, 0, aaf::kAAFVersionUnknown}));
  form->Button1->Click();
  EXPECT_EQ(MemoLines(), Report("2.9.3.4", 2, 9, 3));
  form->Button1->Click();
  EXPECT_EQ(MemoLines(), Report("2.9.3.4", 2, 9, 3));
}

// The report is the same as with UseExeName alone, so the product version tells the two apart:
// here it is still the default one, while there it had been filled with 7, 0, 4, 0.
TEST_F(TestFormTest, WithNeitherFlagLoadedChangesNothing) {
  application.CreateForm(
      form, Edited(Description("    UseExeName = True"), "    UseExeVersionString = True"));
  EXPECT_EQ(MemoLines(), Report("7.0.4.0", 7, 0, 4));
  EXPECT_EQ(form->AAFProductIdent1->ProductVersion(), TAAFProductVersion{});
}

TEST_F(TestFormTest, AnExecutableWithoutVersionInformationLeavesTheStoredVersion) {
  {
    // The block limits the replaced executable name to the creation of the form. Both flags are
    // on, yet the outcome equals that of the test without UseExeVersionString.
    const TExecutableNameScope exe(testing::Fixture("vi_none"));
    application.CreateForm(form);
  }
  EXPECT_EQ(MemoLines(), Report("7.0.4.0", 7, 0, 4));
  EXPECT_EQ(form->AAFProductIdent1->ProductVersion(),
            (TAAFProductVersion{7, 0, 4, 0, aaf::kAAFVersionUnknown}));
}

// The first case drops the braces of the GUID, the second leaves a part of the version empty. Each
// replacement ends in a newline because Edited takes the old one away. The expected text names the
// exception's class, the component and property being read, and the cause, with no full stop
// added.
TEST_F(TestFormTest, ARefusedStoredValueStopsTheStartUp) {
  const std::pair<std::string, const char*> cases[] = {
      {Description("    AAFProductUIDString = '{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}'",
                   "    AAFProductUIDString = '11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1'\n"),
       "EReadError: Error reading AAFProductIdent1.AAFProductUIDString: Invalid GUID format\n"},
      {Description("    AAFVersionString = '7.0.4.453'", "    AAFVersionString = '7..4'\n"),
       "EReadError: Error reading AAFProductIdent1.AAFVersionString: invalid version string\n"},
  };
  for (const auto& [text, report] : cases) {
    const std::string& description = text;  // a lambda captures a variable, not a binding
    std::ostringstream errors;
    // A fresh stream and backend for each case keep the first case's message out of the second's
    // comparison.
    THeadlessWidgetSet headless(errors);
    // Stays false when the exception leaves CreateForm and skips the rest of the start-up
    // function.
    bool ran_on = false;
    EXPECT_EQ(RunProgram(headless, errors,
                         [&](TApplication& app) {
                           app.CreateForm(form, description);
                           ran_on = true;
                         }),
              1);
    EXPECT_FALSE(ran_on);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(errors.str(), report);
  }
}

TEST_F(TestFormTest, TheReportAppendsAndNeverClears) {
  application.CreateForm(form);
  form->Memo->Lines()->Add("typed by the user");
  form->FormCreate(nullptr);
  // Seven lines from the start, one typed, seven from the direct call of FormCreate: 7 + 1 + 7 =
  // 15.
  EXPECT_EQ(MemoLines().size(), 15u);
  form->Button1->Click();
  EXPECT_EQ(MemoLines(), kStoredReport) << "a click clears what the user typed";
}

TEST_F(TestFormTest, TheReportConvertsLinesOneTwoAndFourTo8BitText) {
  // With the flag off, the version string set below is the one reported, not one from the
  // executable.
  application.CreateForm(form, Description("    UseExeVersionString = True"));
  TAAFProductIdent& ident = *form->AAFProductIdent1;
  ident.SetAAFCompanyName(u"Caf\u00e9 " + std::u16string(1, char16_t(0xD800)));
  ident.SetAAFProductName(u"\u65e5\u672c");
  ident.SetAAFVersionString(u"1.2.3.\u00e9");
  form->Memo->Lines()->Clear();
  form->FormCreate(nullptr);
  // Comes after the report has run, so the conversion is exercised under other code pages too;
  // just the comparison with known bytes is skipped.
  if (!testing::AnsiIsKnown()) GTEST_SKIP() << "an ANSI code page other than 1252";
  EXPECT_EQ(MemoLines()[0], std::string("Company name: Caf") + testing::kAnsiEAcute + " ?");
  EXPECT_EQ(MemoLines()[1], std::string("Product name: ") + testing::kAnsiNihon);
  EXPECT_EQ(MemoLines()[2], "UID: {11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");
  EXPECT_EQ(MemoLines()[3],
            std::string("Product Version string     1.2.3.") + testing::kAnsiEAcute);
}

TEST_F(TestFormTest, AFailedReadDestroysTheWindowAndRaises) {
  std::string description(Unit1Description());
  // The 12 is the length of "TabOrder = 1". Text in place of a number makes the read fail at the
  // button, which comes after the label and the memo, so a partly built window has to be taken
  // down again.
  description.replace(description.find("TabOrder = 1"), 12, "TabOrder = 'x'");
  EXPECT_THROW(application.CreateForm(form, description), EReadError);
  EXPECT_EQ(form, nullptr);
  // Neither the application's component list nor its main form may still refer to the destroyed
  // window.
  EXPECT_EQ(application.ComponentCount(), 0);
  EXPECT_EQ(application.MainForm(), nullptr);
}

// A form whose handler raises, to see where the exception goes.
class TFailingForm : public TForm {
 public:
  using TForm::TForm;
  static const TClass& StaticClass() {
    // Built once, on the first call. Registering the method under its name is what lets "OnCreate
    // = Fail" in a description find it.
    static const TClass cls = TClassBuilder<TFailingForm>("TFailingForm", TForm::StaticClass())
                                  .Method("Fail", &TFailingForm::Fail);
    return cls;
  }
  const TClass& ClassType() const override { return StaticClass(); }
  void Fail(TObject*) {
    // Counts before throwing, so that calls which raise are counted too.
    ++calls;
    throw Exception("invalid version string");
  }
  int calls = 0;
};

// Unlike an error while reading, an exception from OnCreate does not leave CreateForm: it is
// displayed with the title in front and a full stop added, and the form remains.
TEST_F(TestFormTest, AnExceptionFromAHandlerGoesToTheStandardDisplay) {
  application.SetTitle("Testapp");
  TFailingForm* failing = nullptr;
  application.CreateForm(failing, "object F: TFailingForm\n  OnCreate = Fail\nend\n");
  ASSERT_NE(failing, nullptr) << "start-up goes on after OnCreate raises";
  EXPECT_EQ(failing->calls, 1);
  EXPECT_EQ(err.str(), "Testapp: invalid version string.\n");
  // DispatchEvent has to catch what the handler raises; an exception that escaped it would fail
  // the test.
  DispatchEvent(*failing, [&] { failing->Fail(nullptr); });
  EXPECT_EQ(failing->calls, 2);
}

TEST(ApplicationTest, TheStandardDisplayEndsATextWithAFullStopUnlessItEndsLow) {
  // The last byte decides: a full stop is added when its code is above that of '.', 0x2E. So ')'
  // (0x29) and '-' (0x2D) stay bare and '/' (0x2F) gets one. The last byte of the accented text,
  // 0xA9, must be compared as unsigned, since as a negative char it would count as low. An empty
  // text stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"invalid version string", "invalid version string."},
      {"Invalid GUID format", "Invalid GUID format."},
      {"already ends.", "already ends."},
      {"ends in a bracket)", "ends in a bracket)"},
      {"ends in a hyphen-", "ends in a hyphen-"},
      {"ends in a slash/", "ends in a slash/."},  // '/' is just above '.'
      {"", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9."},
  };
  for (const auto& [message, shown] : cases) {
    std::ostringstream err;
    THeadlessWidgetSet widgets(err);
    TApplication application(widgets);
    application.SetTitle("T");
    application.ShowException(Exception(message));
    EXPECT_EQ(err.str(), std::string("T: ") + shown + "\n") << message;
  }
}

// Takes the name after the last slash or backslash, cuts it at the first full stop and puts what
// follows the first letter in lower case: TestApp.Tool.bin becomes TestApp, then Testapp. The
// first letter is left as it is, so aafident keeps its small a.
TEST(ApplicationTest, TheTitleComesFromTheExecutablesName) {
  EXPECT_EQ(TitleFromExeName("C:\\Program Files\\AAF\\Project1.exe"), "Project1");
  EXPECT_EQ(TitleFromExeName("/usr/bin/TestApp.Tool.bin"), "Testapp");
  EXPECT_EQ(TitleFromExeName("/opt/x/aafident"), "aafident");
  EXPECT_EQ(TitleFromExeName("noext"), "noext");
}

TEST(ApplicationTest, AProgramThatFailsToStartReportsAndReturnsOne) {
  std::ostringstream err;
  THeadlessWidgetSet widgets(err);
  bool ran_on = false;
  const int status = RunProgram(widgets, err, [&](TApplication& application) {
    TTestForm* form = nullptr;
    application.CreateForm(form, "object TestForm: TTestForm\n  Bogus = 1\nend\n");
    ran_on = true;
  });
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(ran_on);
  // The unknown property is reported at its own place in the text: the second line, after two
  // blanks of indentation.
  EXPECT_EQ(err.str(),
            "EReadError: Property Bogus does not exist in TTestForm (line 2, column 3)\n");
  // A start-up function that returns normally gives 0, even when it creates no form and a run on
  // the same backend has failed before.
  EXPECT_EQ(RunProgram(widgets, err, [](TApplication&) {}), 0);
}

}  // namespace
}  // namespace aafpack

namespace aafpack {
namespace {

// Without an application or any use of their classes, a form's class alone
// makes the controls and the component creatable by name.
TEST(RegistrationTest, TheFormsClassRegistersWhatItsDescriptionsHold) {
  // Called for its side effect: the result is dropped, and the names must be known to GetClass
  // afterwards.
  TTestForm::StaticClass();
  for (const char* name : {"TLabel", "TMemo", "TButton", "TAAFProductIdent"})
    EXPECT_NE(GetClass(name), nullptr) << name;
}

}  // namespace
}  // namespace aafpack
