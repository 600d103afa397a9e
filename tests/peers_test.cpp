// What the controls ask of their peers, the same for every backend: checked
// on a backend that writes it down.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/StdCtrls.h"
#include "support/RecordingWidgetSet.h"
#include "testapp/Unit1.h"

namespace aafpack {
namespace {

using Log = std::vector<std::string>;

// Open builds three things in order: the widget set that keeps the log, the application that is
// handed it by reference, then the form. Tests read the log whole or filter it through Entries by
// the entry's first word.
class PeersTest : public ::testing::Test {
 protected:
  void Open(std::int32_t pixelsPerInch = 96) {
    widgets = std::make_unique<testing::TRecordingWidgetSet>(pixelsPerInch);
    application = std::make_unique<TApplication>(*widgets);
    application->CreateForm(form);
  }
  // The application goes first, while the widget set still exists, because destroying the form's
  // peers writes to the log. Resetting an application that a test has already reset does nothing.
  void TearDown() override { application.reset(); }

  std::unique_ptr<testing::TRecordingWidgetSet> widgets;
  std::unique_ptr<TApplication> application;
  TTestForm* form = nullptr;
};

TEST_F(PeersTest, TheFormsPeerComesFirstAndShowsEverythingOnceItsControlsHaveTheirs) {
  Open();
  // Peers come in the order form, Label1, Memo, Button1. The comparison is of the whole list, so a
  // peer for another component would fail it.
  EXPECT_EQ(widgets->Entries("create"),
            (Log{"create TestForm", "create Label1", "create Memo", "create Button1"}))
      << "no peer for the non-visual component";
  EXPECT_EQ(widgets->log.back(), "changed TestForm all");
  EXPECT_EQ(widgets->Entries("box"), Log{});
}

TEST_F(PeersTest, AChangeReachesThePeerOfItsControlOnly) {
  Open();
  // Creating the form has filled the log. Clearing it leaves just the entries of the change under
  // test.
  widgets->log.clear();
  form->Label1->SetCaption(u"changed");
  EXPECT_EQ(widgets->log, Log{"changed Label1 text"});
  widgets->log.clear();
  form->Button1->Click();
  // An empty log would pass the loop below without a check, so it is ruled out first. How many
  // times the click writes to the memo is left open.
  ASSERT_FALSE(widgets->log.empty());
  for (const std::string& entry : widgets->log)
    EXPECT_EQ(entry, "changed Memo text");
}

TEST_F(PeersTest, EachAspectChangedAtRunTimeReachesThePeerAsThatAspect) {
  Open();
  // The rows run in order on one form, so a row starts from what the earlier rows left. A new row
  // has to set a value that differs from the one in force at that point. Autosize has no aspect of
  // its own and is logged as bounds.
  const struct {
    const char* name;
    void (*change)(TTestForm&);
    const char* logged;
  } cases[] = {
      {"caption", [](TTestForm& f) { f.Button1->SetCaption(u"Other"); }, "changed Button1 text"},
      {"lines", [](TTestForm& f) { f.Memo->Lines()->Add("x"); }, "changed Memo text"},
      {"bounds", [](TTestForm& f) { f.Button1->SetBounds(1, 2, 3, 4); }, "changed Button1 bounds"},
      {"autosize", [](TTestForm& f) { f.Label1->SetAutoSize(true); }, "changed Label1 bounds"},
      {"font", [](TTestForm& f) { f.Memo->Font()->SetHeight(-20); }, "changed Memo font"},
      {"colour", [](TTestForm& f) { f.Memo->SetColor(TColor{0x0000FF}); }, "changed Memo color"},
      {"label word wrap", [](TTestForm& f) { f.Label1->SetWordWrap(false); },
       "changed Label1 wordwrap"},
      {"memo word wrap", [](TTestForm& f) { f.Memo->SetWordWrap(false); }, "changed Memo wordwrap"},
      {"scroll bars", [](TTestForm& f) { f.Memo->SetScrollBars(ssBoth); },
       "changed Memo scrollbars"},
      {"tab order", [](TTestForm& f) { f.Button1->SetTabOrder(0); }, "changed Button1 taborder"},
      {"border style", [](TTestForm& f) { f.SetBorderStyle(bsSingle); }, "changed TestForm border"},
  };
  for (const auto& c : cases) {
    widgets->log.clear();
    c.change(*form);
    // The whole log is compared, so a second entry, or one for another control, fails the row.
    EXPECT_EQ(widgets->log, Log{c.logged}) << c.name;
  }
}

TEST_F(PeersTest, TextTheUserTypedReachesTheMemoWithoutAnEcho) {
  Open();
  widgets->log.clear();
  // TextEdited is the path from peer to control. The text is split at the line break into two
  // lines, and nothing goes back to the peer.
  form->Memo->TextEdited(u"typed\r\nby the user");
  EXPECT_EQ(form->Memo->Lines()->Strings(), (std::vector<std::string>{"typed", "by the user"}));
  EXPECT_EQ(widgets->log, Log{});
  form->Memo->Lines()->Add("after");
  EXPECT_EQ(widgets->log, Log{"changed Memo text"}) << "later changes reach the peer again";
}

TEST_F(PeersTest, ControlsLoseTheirPeersBeforeTheForm) {
  Open();
  widgets->log.clear();
  application.reset();
  // The reverse of the order of creation, with the form last.
  EXPECT_EQ(widgets->Entries("destroy"),
            (Log{"destroy Button1", "destroy Memo", "destroy Label1", "destroy TestForm"}));
}

TEST_F(PeersTest, TheStandardDisplayGoesOverTheMainForm) {
  Open();
  application->SetTitle("Testapp");
  application->ShowException(Exception("invalid version string"));
  // The exception's message has no full stop, and the box shows it with one. The title is the one
  // set on the application just before.
  EXPECT_EQ(widgets->Entries("box"), Log{"box TestForm|Testapp|invalid version string."});
  application->Run();
  EXPECT_EQ(widgets->log.back(), "run TestForm");
}

// The factor is 144 / 96 = 1.5, with halves rounded away from zero: a width of 392 becomes 588, a
// memo height of 153 gives 229.5 and so 230, a button width of 75 gives 112.5 and so 113. Left and
// Top of the form are not scaled.
TEST_F(PeersTest, AScreenOfOtherPixelsPerInchScalesTheForm) {
  Open(144);
  EXPECT_EQ(form->PixelsPerInch(), 144);
  EXPECT_EQ(form->Left(), 141) << "the form keeps its place";
  EXPECT_EQ(form->Top(), 283);
  EXPECT_EQ(form->ClientWidth(), 588);
  EXPECT_EQ(form->ClientHeight(), 366);
  const TMemo& memo = *form->Memo;
  EXPECT_EQ((std::vector{memo.Left(), memo.Top(), memo.Width(), memo.Height()}),
            (std::vector{0, 0, 588, 230}));
  const TButton& button = *form->Button1;
  EXPECT_EQ((std::vector{button.Left(), button.Top(), button.Width(), button.Height()}),
            (std::vector{444, 168, 113, 38}));
  const TLabel& label = *form->Label1;
  EXPECT_EQ((std::vector{label.Left(), label.Top(), label.Width(), label.Height()}),
            (std::vector{24, 240, 542, 110}));
  // -11 * 1.5 is -16.5, rounded to -17. Scaling a font twice would give -26, which is what the
  // label check guards against, since it takes its font from the parent.
  EXPECT_EQ(form->Font()->Height(), -17);
  EXPECT_EQ(memo.Font()->Height(), -17);
  EXPECT_EQ(label.Font()->Height(), -17) << "the parent's font, scaled once";
  EXPECT_TRUE(label.ParentFont());
}

TEST_F(PeersTest, AFormThatIsNotScaledKeepsItsSizes) {
  widgets = std::make_unique<testing::TRecordingWidgetSet>(144);
  application = std::make_unique<TApplication>(*widgets);
  std::string description(Unit1Description());
  // Scaled goes in just before the TextHeight line. Should that line be missing from the
  // description, find gives npos and insert throws, so the test can't go on with an unchanged
  // text.
  description.insert(description.find("  TextHeight = 13\n"), "  Scaled = False\n");
  application->CreateForm(form, description);
  EXPECT_EQ(form->ClientWidth(), 392);
  EXPECT_EQ(form->Memo->Font()->Height(), -11);
  EXPECT_EQ(form->PixelsPerInch(), 96);
}

// A control shows its parent's font until it has its own, which it is given
// when its font is first asked for, and keeps when the parent goes or
// ParentFont turns off.
TEST(ParentFontTest, AControlShowsItsParentsFontUntilItHasItsOwn) {
  TMemo parent(nullptr);
  parent.Font()->SetName(u"Tahoma");
  TLabel never_asked(nullptr), asked(nullptr), leaving(nullptr), own(nullptr), set(nullptr);
  for (TLabel* label : {&never_asked, &asked, &leaving, &own, &set})
    label->SetParent(&parent);
  EXPECT_EQ(asked.Font()->Name(), u"Tahoma");
  parent.Font()->SetHeight(-13);
  EXPECT_EQ(asked.Font()->Height(), -13) << "a font asked for follows the parent's";
  EXPECT_EQ(never_asked.Font()->Height(), -13) << "one made later copies the parent's";
  EXPECT_EQ(never_asked.Font()->Name(), u"Tahoma");
  EXPECT_TRUE(never_asked.ParentFont());

  leaving.SetParent(nullptr);
  own.SetParentFont(false);
  set.Font()->SetHeight(-20);
  parent.Font()->SetName(u"Arial");
  EXPECT_EQ(leaving.Font()->Name(), u"Tahoma") << "the font shown stays when the parent goes";
  EXPECT_EQ(leaving.Font()->Height(), -13);
  EXPECT_EQ(own.Font()->Name(), u"Tahoma") << "ParentFont off keeps the font shown";
  EXPECT_FALSE(set.ParentFont()) << "a font of its own set";
  EXPECT_EQ(set.Font()->Name(), u"Tahoma");
  EXPECT_EQ(asked.Font()->Name(), u"Arial");
  EXPECT_EQ(never_asked.Font()->Name(), u"Arial");
}

TEST(MulDivTest, RoundsToTheNearestHalvesAwayFromZero) {
  // Halves in both signs: 11 * 144 / 96 is 16.5 and gives 17, -11 gives -17, and -1 / 2 gives -1.
  // Below a half the result goes to the nearer number: 153 * 120 / 96 is 191.25 and gives 191.
  const struct {
    std::int32_t value, multiplier, divisor, result;
  } cases[] = {{392, 144, 96, 588}, {-11, 144, 96, -17}, {11, 144, 96, 17}, {75, 144, 96, 113},
               {153, 120, 96, 191}, {0, 144, 96, 0},     {7, 96, 96, 7},    {-1, 1, 2, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(MulDiv(c.value, c.multiplier, c.divisor), c.result)
        << c.value << " * " << c.multiplier << " / " << c.divisor;
}

}  // namespace
}  // namespace aafpack
