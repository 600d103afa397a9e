// aafident design: what it adds, removes and lists reads back as it wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classes/Reader.h"
#include "support/AafIdentRun.h"
#include "support/DesignChains.h"
#include "support/Fixtures.h"
#include "testapp/Unit1.h"

namespace aafpack {
namespace {

using testing::AafIdent;
using testing::Fixture;
using ::testing::PrintToString;
using testing::TempFile;
using testing::TRun;

// The designer on `args`, hosted by an executable without version
// information, so that Loaded changes nothing.
TRun Design(std::vector<std::string> args) {
  // The subcommand and host go in front of the caller's options. `args` is a copy, so the tables
  // that pass their rows here keep them unchanged.
  args.insert(args.begin(), {"design", "--exe", Fixture("vi_none")});
  return AafIdent(args);
}

// The test window with every switch off: reading it back changes nothing.
std::string Window() {
  std::string text(Unit1Description());
  // Each text spans the whole line with its newline. Both lines must be in the description: were
  // one absent, `find` would give npos and `erase` would throw std::out_of_range instead of
  // leaving a switch on unnoticed.
  for (const char* line : {"    UseExeVersionString = True\n", "    UseExeName = True\n"})
    text.erase(text.find(line), std::string_view(line).size());
  return text;
}

// A live form read from the designer's text, so that a test can ask the controls themselves for
// bounds and order instead of searching the output.
struct TForm1 {
  explicit TForm1(const std::string& description) {
    // The form is set to designing before the read, so that the components are read into a form
    // already in that state.
    form.SetDesigning(true);
    ReadComponent(form, description);
  }
  TTestForm form{nullptr};
};

// A round trip for one component of each class: add it, set a value, read the result in both
// programs, then remove it.
TEST(DesignerTest, AnAddedComponentReadsBackWithItsValues) {
  const struct {
    const char* cls;
    const char* set;
  } cases[] = {
      {"TAAFProductIdent", "AAFProductName=It's"},
      {"TLabel", "Caption=It's"},
      {"TButton", "Caption=It's"},
      {"TMemo", "Lines=x"},
  };
  const std::string window = TempFile("window.dfm", Window());
  for (const auto& c : cases) {
    // Drops the leading T and adds a 2: "TLabel" gives "Label2", which does not clash with the
    // window's own Label1.
    const std::string name = std::string(c.cls).substr(1) + "2";
    const TRun added = Design({"--description", window, "--add", name + ":" + c.cls});
    ASSERT_EQ(added.status, 0) << c.cls << added.err;
    // For a label this gives "Label2.Caption=It's". The apostrophe is typed plainly here, though
    // it is also the character that quotes a text in a description, so the writer has to escape it
    // for the later passes to read it.
    const std::string set =
        std::string(c.cls) == "TMemo" ? name + ".Color=clRed" : name + "." + c.set;
    const std::string added_file = TempFile("added.dfm", added.out);
    const TRun edited = Design({"--description", added_file, "--set", set});
    ASSERT_EQ(edited.status, 0) << c.cls << edited.err;
    const std::string file = TempFile("edited.dfm", edited.out);

    // The designer and the running program both read it back.
    const TRun again = Design({"--description", file});
    EXPECT_EQ(again.status, 0) << again.err;
    // Text the designer wrote must come back byte for byte when no edit is given.
    EXPECT_EQ(again.out, edited.out) << c.cls;
    // One listing comes from values read out of the file, the other from the same value set in
    // memory during the run. Equal output means that writing and reading lost nothing on the way.
    EXPECT_EQ(Design({"--description", file, "--list", "--properties"}).out,
              Design({"--description", added_file, "--set", set, "--list", "--properties"}).out)
        << "the same objects and values";
    // Without "design" in front the same file goes to the running program; only its exit status is
    // checked here.
    const TRun shown = AafIdent({"--description", file});
    EXPECT_EQ(shown.status, 0) << c.cls << shown.err;

    // --remove gives back the description it was added to.
    const TRun removed = Design({"--description", file, "--remove", name});
    // Compared with the window after a pass through the designer, not with the raw text, so that
    // both sides have the writer's own layout.
    EXPECT_EQ(removed.out, Design({"--description", window}).out) << c.cls;
  }
}

TEST(DesignerTest, AnAddedControlIsVisible) {
  for (const char* cls : {"TLabel", "TButton", "TMemo"}) {
    const std::string name = std::string(cls).substr(1) + "2";
    // No --description is given, so the control is added to the built-in test window, which
    // already holds a label, a memo and a button.
    const TRun run = Design({"--add", name + ":" + cls});
    ASSERT_EQ(run.status, 0) << run.err;
    TForm1 read(run.out);
    const TForm& form = read.form;
    const auto controls = form.Controls();
    // The last control in the list is the one just added, as it is placed in front of its
    // siblings.
    const TControl& added = *controls.back();  // in front
    EXPECT_EQ(added.Name(), name);
    EXPECT_GT(added.Width(), 0);
    EXPECT_GT(added.Height(), 0);
    EXPECT_GE(added.Left(), 0);
    EXPECT_GE(added.Top(), 0);
    // Right and bottom edges may touch the client area's border but not pass it.
    EXPECT_LE(added.Left() + added.Width(), form.ClientWidth()) << cls;
    EXPECT_LE(added.Top() + added.Height(), form.ClientHeight()) << cls;
    // A new memo shows its name as its only line, the others show it as their caption. Names are
    // ASCII here, so widening them char by char gives the right UTF-16.
    if (const auto* memo = dynamic_cast<const TMemo*>(&added))
      EXPECT_EQ(memo->Lines()->Strings(), std::vector<std::string>{name});
    else
      EXPECT_EQ(added.Caption(), std::u16string(name.begin(), name.end()));
    // Overlap is allowed on this window, which may have no free space left; what must differ is
    // the top left corner, so that the new control does not hide exactly where another one starts.
    for (const TControl* other : controls) {
      if (other != &added) {
        EXPECT_FALSE(other->Left() == added.Left() && other->Top() == added.Top())
            << cls << " on a corner of its own";
      }
    }
    // Controls that are not a TWinControl give null and skip the check, since they have no tab
    // order.
    if (const auto* windowed = dynamic_cast<const TWinControl*>(&added)) {
      EXPECT_EQ(windowed->TabOrder(), 2) << "after the memo's 0 and the button's 1";
    }
  }
}

TEST(DesignerTest, OnAFormWithRoomAddedControlsOverlapNothing) {
  // A form without components, so that the five controls below compete only with each other for
  // its 392 by 244 pixels.
  const std::string empty = TempFile("empty.dfm",
                                     "object TestForm: TTestForm\n  ClientHeight = 244\n"
                                     "  ClientWidth = 392\n  TextHeight = 13\nend\n");
  const TRun run =
      Design({"--description", empty, "--add", "Memo1:TMemo", "--add", "Button2:TButton", "--add",
              "Label2:TLabel", "--add", "Button3:TButton", "--add", "Memo2:TMemo"});
  ASSERT_EQ(run.status, 0) << run.err;
  TForm1 read(run.out);
  const auto controls = read.form.Controls();
  // The indexes used at the end follow the order of the --add options: 0 is Memo1 and 1 is
  // Button2.
  ASSERT_EQ(controls.size(), 5u);
  for (const TControl* a : controls) {
    EXPECT_LE(a->Left() + a->Width(), 392);
    EXPECT_LE(a->Top() + a->Height(), 244);
    for (const TControl* b : controls) {
      if (a != b) {
        // Two rectangles are apart when one starts at or after the other's end on either axis.
        // Touching edges pass: a button at Left 8 with Width 75 ends at 83, and a neighbour at
        // Left 83 is clear of it.
        EXPECT_TRUE(a->Left() >= b->Left() + b->Width() || b->Left() >= a->Left() + a->Width() ||
                    a->Top() >= b->Top() + b->Height() || b->Top() >= a->Top() + a->Height())
            << a->Name() << " overlaps " << b->Name();
      }
    }
  }
  // The sizes a memo and a button get when nothing sets them, on a form with room for both.
  EXPECT_EQ(controls[0]->Width(), 185);
  EXPECT_EQ(controls[0]->Height(), 89);
  EXPECT_EQ(controls[1]->Width(), 75);
  EXPECT_EQ(controls[1]->Height(), 25);
}

TEST(DesignerTest, SetTakesValuesWrittenAsInADescription) {
  // Four ways to write a value: a list in parentheses, a quoted text with character codes, bare
  // text, and a set in brackets.
  const TRun run = Design({"--set", "Memo.Lines=('a', 'it'#39's')", "--set",
                           "Label1.Caption='quoted'#13#10'lines'", "--set",
                           "Button1.Caption=Plain text", "--set", "TestForm.Anchors=[akLeft]"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The list set on Memo.Lines is written as Lines.Strings, one entry a line, and #39 stays a code
  // between two quoted pieces.
  EXPECT_NE(run.out.find("    Lines.Strings = (\n      'a'\n      'it'#39's')\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("    Caption = 'quoted'#13#10'lines'\n"), std::string::npos);
  // Bare text is taken as it stands and gains its quotes only when written.
  EXPECT_NE(run.out.find("    Caption = 'Plain text'\n"), std::string::npos);
  EXPECT_NE(run.out.find("  Anchors = [akLeft]\n"), std::string::npos);
}

TEST(DesignerTest, ListsTheComponentsAndTheirProperties) {
  const TRun list = Design({"--list"});
  EXPECT_EQ(list.status, 0) << list.err;
  // Children are indented by two spaces below the form; the controls come first and the component
  // that is no control last.
  EXPECT_EQ(list.out,
            "TestForm: TTestForm\n  Label1: TLabel\n  Memo: TMemo\n  Button1: TButton\n"
            "  AAFProductIdent1: TAAFProductIdent\n");
  // AAFPlatform is given without a component name and still reaches AAFProductIdent1, as the note
  // on standard error shows. The edits are applied first, so the listing must show their result.
  const TRun properties =
      Design({"--set", "AAFPlatform=", "--remove", "Label1", "--list", "--properties"});
  EXPECT_EQ(properties.status, 0) << properties.err;
  // The form as the edits left it; what loading changes is said.
  EXPECT_TRUE(
      properties.err.ends_with("aafident: --set AAFPlatform=: the loaded form holds "
                               "AAFProductIdent1.AAFPlatform = 'OS_WINDOWS'\n"))
      << properties.err;
  // "(not stored)" marks a value the object holds but a description would leave out. AAFPlatform
  // is listed as '' because the listing shows the edited form, while the note tells what loading
  // makes of it.
  for (const char* line :
       {"    Left: Integer = 296\n", "    Caption: WideString = 'Try Version'\n",
        "    OnClick: TNotifyEvent = Button1Click\n",
        "    Font.Name: WideString = 'MS Sans Serif'  (not stored)\n",
        "    AAFPlatform: WideString = ''\n", "    AAFVersionMinor: Word = 0  (not stored)\n"})
    EXPECT_NE(properties.out.find(line), std::string::npos) << line << properties.out;
  EXPECT_EQ(properties.out.find("Label1"), std::string::npos);
  // A component that is not there is a fault of the command line, hence 2 and not 1.
  EXPECT_EQ(Design({"--remove", "Nope"}).status, 2);
}

// The designer does what the classic designer does: each row a command line
// and what its result must hold.
TEST(DesignerTest, BehavesAsTheClassicDesigner) {
  // The client area of 50 by 20 pixels is smaller than one button of 75 by 25, so no free place
  // exists. The added controls then step down the diagonal instead: 8, 16, 24.
  const std::string small = TempFile("small.dfm",
                                     "object TestForm: TTestForm\n  ClientHeight = 20\n"
                                     "  ClientWidth = 50\n  TextHeight = 13\nend\n");
  // Both positions fit an unsigned 16-bit number but not a signed one, where 40000 would turn into
  // -25536 and 65535 into -1. They have to be written back as they were read.
  const std::string far =
      TempFile("far.dfm",
               "object TestForm: TTestForm\n  object AAFProductIdent1: "
               "TAAFProductIdent\n    Left = 40000\n    Top = 65535\n  end\nend\n");
  // The fault is expected at column 20, counted in characters. The four letters of the caption
  // take ten bytes in UTF-8, so a count of bytes would say 26.
  const std::string wide = TempFile(
      "wide.dfm", "object TestForm: TTestForm\n  Caption = '\u00e9\u00e9\u65e5\u65e5' @\nend\n");
  // The binary form keeps a name in at most 255 bytes.
  const std::string longest(255, 'N'), too_long(256, 'N');
  // The same overlong name as in an --add row, but coming from a file: the run then ends with 1
  // and names the file and line, not the option.
  const std::string long_stored = TempFile(
      "long.dfm", "object TestForm: TTestForm\n  object " + too_long + ": TButton\n  end\nend\n");
  // Tab orders stay a gapless run from 0. With the memo at 0 and the button at 1, setting the
  // button to 0 moves the memo to 1; setting it to 5 leaves it at 1, the last place, and the next
  // control added gets 2.
  const struct {
    const char* name;
    // Options are applied from left to right, so a row that removes or resizes something before an
    // --add tests the state the new control meets. The huge client areas rule out a search pixel
    // by pixel, as a million by a million is 10^12 places, and 2147483647 leaves no room to add to
    // an edge in 32 bits.
    std::vector<std::string> args;
    // 0 when the form was written, 1 when the description does not read, 2 when an option cannot
    // be carried out.
    int status;
    std::vector<std::string> shown;  // in standard output, or standard error on a failure
  } rows[] = {
      {"controls on a form too small for them",
       {"--description", small, "--add", "Button2:TButton", "--add", "Button3:TButton", "--add",
        "Memo1:TMemo"},
       0,
       {"object Button2: TButton\n    Left = 8\n    Top = 8\n",
        "object Button3: TButton\n    Left = 16\n    Top = 16\n",
        "object Memo1: TMemo\n    Left = 24\n    Top = 24\n"}},
      {"a designer position past 32767",
       {"--description", far},
       0,
       {"    Left = 40000\n    Top = 65535\n"}},
      {"an empty name",
       {"--add", ":TButton"},
       2,
       {"aafident: --add :TButton: \"\" is not a valid component name\n"}},
      {"a control named like the form",
       {"--add", "TestForm:TButton"},
       2,
       {"aafident: --add TestForm:TButton: A component named TestForm already exists\n"}},
      {"a quoted memo line",
       {"--set", "Memo.Lines='a'"},
       0,
       {"    Lines.Strings = (\n      'a')\n"}},
      {"memo lines that are no list of texts",
       {"--set", "Memo.Lines=(a b)"},
       0,
       {"    Lines.Strings = (\n      '(a b)')\n"}},
      {"a control removed before one is added",
       {"--remove", "Memo", "--add", "Button2:TButton"},
       0,
       {"object Button1: TButton\n", "    TabOrder = 0\n", "'Button2'\n    TabOrder = 1\n"}},
      {"a new caption for an auto-sized label",
       {"--add", "Label2:TLabel", "--set", "Label2.Caption=A much longer caption"},
       0,
       {"    Width = 106\n    Height = 13\n    Caption = 'A much longer caption'\n"}},
      {"a label as wide as the classic designer measures MS Sans Serif",
       {"--add", "Label2:TLabel"},
       0,
       {"    Width = 32\n    Height = 13\n    Caption = 'Label2'\n"}},
      {"a tab order set before the others",
       {"--set", "Button1.TabOrder=0"},
       0,
       {"object Memo: TMemo\n", "    TabOrder = 1\n", "'Try Version'\n    TabOrder = 0\n"}},
      {"a tab order past the siblings, then a control added",
       {"--set", "Button1.TabOrder=5", "--add", "B2:TButton"},
       0,
       {"'Try Version'\n    TabOrder = 1\n", "'B2'\n    TabOrder = 2\n"}},
      {"a client area of a million pixels, covered",
       {"--set", "TestForm.ClientWidth=1000000", "--set", "TestForm.ClientHeight=1000000", "--set",
        "Memo.Align=alClient", "--add", "B2:TButton"},
       0,
       {"object B2: TButton\n    Left = 8\n    Top = 8\n"}},
      {"the largest client area, covered",
       {"--set", "TestForm.ClientWidth=2147483647", "--set", "TestForm.ClientHeight=2147483647",
        "--set", "Memo.Align=alClient", "--add", "B2:TButton"},
       0,
       {"object B2: TButton\n    Left = 8\n    Top = 8\n"}},
      {"a label's size for a text height past a 32-bit width",
       {"--set", "TestForm.TextHeight=429496730", "--add", "L2:TLabel"},
       0,
       {"    Width = 386547057\n    Height = 429496730\n"}},
      {"an aligned control of the least width, then others added",
       {"--set", "Label1.Align=alRight", "--add", "C1:TMemo", "--set", "Label1.Width=-2147483648",
        "--add", "C2:TLabel"},
       0,
       {"object C2: TLabel\n"}},
      {"a fault after non-ASCII text",
       {"--description", wide},
       1,
       {"aafident: " + wide + ":2:20: Unexpected character '@'"}},
      {"a name of 255 characters", {"--add", longest + ":TButton"}, 0, {"object " + longest}},
      {"a name of 256 characters",
       {"--add", too_long + ":TButton"},
       2,
       {"aafident: --add " + too_long + ":TButton: \"" + too_long +
        "\" is not a valid component name\n"}},
      {"a stored name of 256 characters",
       {"--description", long_stored},
       1,
       {"aafident: " + long_stored + ":2:", too_long + "\" is not a valid component name\n"}},
      {"a rename",
       {"--set", "Memo.Name=Foo"},
       2,
       {"aafident: --set Memo.Name=Foo: renaming a component is not supported (--remove it and "
        "--add it under the new name)\n"}},
  };
  for (const auto& row : rows) {
    const TRun run = Design(row.args);
    EXPECT_EQ(run.status, row.status) << row.name << ": " << run.err;
    const std::string& text = row.status == 0 ? run.out : run.err;
    // Each part is searched for on its own from the start, so a row does not check the order in
    // which its parts appear.
    for (const std::string& part : row.shown)
      EXPECT_NE(text.find(part), std::string::npos) << row.name << ": " << part << "\n" << text;
    // Failures have no text to read again. For the others, the written form must be stable, which
    // also shows that corrected values such as a clamped tab order were stored corrected.
    if (row.status == 0) {
      const TRun again = Design({"--description", TempFile("again.dfm", run.out)});
      EXPECT_EQ(again.out, run.out) << row.name << ": reads back as written";
    }
  }
}

// The designer writes the form as it stands, as the classic designer does:
// after any chain of edits, a second pass over its text changes only what
// loading changes, each said by a note of the first ("the loaded form holds
// C.P = V"), and a third pass changes nothing. The chains are seeded, so a
// failure names the one to replay.
// Each class's properties in the classic designer's order: a description
// written so, with every property of the class set, comes back byte for
// byte, and a control added writes what it has in the same order.
TEST(DesignerTest, WritesEachClassInTheClassicOrder) {
  // The form's own properties without the closing "end", so that an object, or nothing, can follow
  // before it is closed.
  const std::string form_head =
      "object TestForm: TTestForm\n"
      "  Left = 10\n  Top = 20\n  Anchors = [akRight, akBottom]\n  BorderStyle = bsDialog\n"
      "  Caption = 'Classic'\n  ClientHeight = 300\n  ClientWidth = 400\n  Color = clBtnFace\n"
      "  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -11\n"
      "  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = True\n"
      "  Scaled = False\n  OnCreate = FormCreate\n  PixelsPerInch = 96\n  TextHeight = 13\n";
  const std::string font =
      "    Font.Charset = DEFAULT_CHARSET\n    Font.Color = clRed\n    Font.Height = -13\n"
      "    Font.Name = 'Courier'\n    Font.Style = [fsBold]\n";
  // `object` tests that a full text survives unchanged, `classic` that a freshly added control
  // writes its few properties in the same sequence. The TForm row has neither, and so tests the
  // head alone.
  const struct {
    const char* cls;
    std::string object;                // the object, every property set, in the classic order
    // Top-level names only: Font stands for all the Font lines and Lines for Lines.Strings, as the
    // walk below cuts each name at its first dot.
    std::vector<std::string> classic;  // the class's properties, in the classic order
  } rows[] = {
      {"TForm", "", {}},
      {"TMemo",
       "  object M2: TMemo\n    Left = 0\n    Top = 0\n    Width = 400\n    Height = 50\n"
       "    Align = alTop\n    Anchors = [akLeft, akTop, akRight]\n    Color = clYellow\n" +
           font +
           "    Lines.Strings = (\n      'one'\n      'two')\n    ParentFont = False\n"
           "    ScrollBars = ssBoth\n    TabOrder = 0\n    WordWrap = False\n  end\n",
       {"Left", "Top", "Width", "Height", "Align", "Anchors", "Color", "Font", "Lines",
        "ParentFont", "ScrollBars", "TabOrder", "WordWrap"}},
      {"TLabel",
       "  object L2: TLabel\n    Left = 8\n    Top = 60\n    Width = 32\n    Height = 13\n"
       "    Anchors = [akLeft, akBottom]\n    AutoSize = False\n    Caption = 'Label2'\n"
       "    Color = clAqua\n" +
           font + "    ParentFont = False\n    WordWrap = True\n  end\n",
       {"Left", "Top", "Width", "Height", "Align", "Anchors", "AutoSize", "Caption", "Color",
        "Font", "ParentFont", "WordWrap"}},
      {"TButton",
       "  object B2: TButton\n    Left = 8\n    Top = 80\n    Width = 75\n    Height = 25\n"
       "    Anchors = [akRight]\n    Caption = 'Go'\n    Color = clLime\n" +
           font + "    ParentFont = False\n    TabOrder = 1\n    OnClick = Button1Click\n  end\n",
       {"Left", "Top", "Width", "Height", "Align", "Anchors", "Caption", "Color", "Font",
        "ParentFont", "TabOrder", "OnClick"}},
  };
  for (const auto& row : rows) {
    const std::string text = form_head + row.object + "end\n";
    const TRun run = Design({"--description", TempFile("classic.dfm", text)});
    EXPECT_EQ(run.status, 0) << row.cls << ": " << run.err;
    EXPECT_EQ(run.out, text) << row.cls;
    // The form's row has no class to add.
    if (row.classic.empty()) continue;
    // A control added writes its properties in the class's order.
    const TRun added = Design({"--description", TempFile("classic.dfm", form_head + "end\n"),
                               "--add", std::string("Added:") + row.cls});
    // Starts at the added object. If the run failed and wrote nothing, `find` gives npos and
    // `substr` throws, which ends the test here.
    std::istringstream lines(added.out.substr(added.out.find("object Added:")));
    std::string line;
    // Index in `classic` of the last name found. The next search starts at this place and not
    // after it, because several lines in a row can share a name, as Font.Charset and Font.Color
    // do.
    std::size_t at = 0;
    // Skips the "object Added:" line itself.
    std::getline(lines, line);
    while (std::getline(lines, line) && line != "  end") {
      if (line.starts_with("      ")) continue;  // a value's next line
      // A property line is indented by four. In "    Font.Charset = ..." the first dot is at 8, so
      // 8 - 4 = 4 characters are taken: "Font".
      const std::string name = line.substr(4, line.find_first_of(" .", 4) - 4);
      // Names in between may be skipped, as an added control does not write them all; a name that
      // stands earlier in the list is not found and fails.
      const auto found =
          std::find(row.classic.begin() + std::ptrdiff_t(at), row.classic.end(), name);
      EXPECT_NE(found, row.classic.end()) << row.cls << ": " << name << " out of order";
      // Moves forward only on a match, so after one misplaced name the remaining lines are still
      // checked from the last good place.
      if (found != row.classic.end()) at = std::size_t(found - row.classic.begin());
    }
  }
}

// A value that loading stops storing is said as one it changes is.
TEST(DesignerTest, SaysAValueThatLoadingDrops) {
  // Hosted by an executable of version 1.0.0.1237, whose refresh the switch asks for.
  const TRun run =
      AafIdent({"design", "--exe", Fixture("vi_testapp"), "--set", "UseExeVersionString=False",
                "--set", "AAFVersionMajor=7", "--set", "UseExeVersionString=True"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The switch is off while 7 is set, so 7 is stored at first. Turning it on again makes loading
  // take the version from the executable: the major becomes 1 and is no longer stored, which the
  // note must tell with both numbers.
  EXPECT_NE(run.err.find("aafident: --set AAFVersionMajor=7: the loaded form no longer stores "
                         "AAFProductIdent1.AAFVersionMajor = 7 (it holds 1)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("AAFProductIdent1.AAFVersionString = '1.0.0.1237'"), std::string::npos)
      << run.err;
}

TEST(DesignerTest, ASecondPassChangesOnlyWhatLoadingSaysAndAThirdNothing) {
  const std::string window = TempFile("window.dfm", Window());
  // One host without version information and one with it, since the second lets loading refresh
  // values that the first leaves alone.
  const std::string hosts[] = {Fixture("vi_none"), Fixture("vi_testapp")};
  // Counts the chains that got as far as writing a form. At the end it must exceed 500 / 3 = 166,
  // so at least 167 of them have to succeed.
  int written = 0;
  const int chains = 500;
  for (int seed = 0; seed < chains; ++seed) {
    // A generator for each seed, so a failing chain can be replayed without running the ones
    // before it.
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    // Gives an index from 0 to count - 1. `count` must be at least 1: at 0 the subtraction would
    // wrap around to the largest size.
    const testing::TPick pick = [&](std::size_t count) {
      return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    // The order of the draws is part of what a seed means: host, description, length, then the
    // edits. A draw put in between changes every chain.
    const std::string host = hosts[pick(2)];
    std::vector<std::string> args = {"design", "--exe", host};
    if (pick(2)) args.insert(args.end(), {"--description", window});
    // Asks for a chain length of 1 to 8.
    const auto edits = testing::DesignChain(pick, 1 + pick(8));
    args.insert(args.end(), edits.begin(), edits.end());
    const TRun first = AafIdent(args);
    const std::string chain = "seed " + std::to_string(seed) + ": " + PrintToString(args);
    // A random chain may ask for something impossible, and is then refused as a whole with no
    // partial output. Status 1 would blame the description, which is valid in all chains.
    if (first.status != 0) {
      EXPECT_EQ(first.out, "") << chain << ": a failed run writes nothing";
      EXPECT_NE(first.status, 1) << chain << ": " << first.err;
      continue;
    }
    ++written;
    // Reads a text back under the same host and without edits, so that loading is the only thing
    // that can change it.
    const auto pass = [&](const std::string& text) {
      return AafIdent({"design", "--exe", host, "--description", TempFile("pass.dfm", text)});
    };
    const TRun second = pass(first.out);
    ASSERT_EQ(second.status, 0) << chain << ": " << second.err;
    // Matches by property name alone: if AAFPlatform differs between the passes, ".AAFPlatform = "
    // must occur in the first run's notes.
    for (const std::string& property : testing::ChangedProperties(first.out, second.out))
      EXPECT_NE(first.err.find("." + property + " = "), std::string::npos)
          << chain << ": loading changed " << property << " unsaid\n"
          << first.err;
    const TRun third = pass(second.out);
    ASSERT_EQ(third.status, 0) << chain << ": " << third.err;
    // Whatever loading had to change was changed by the second pass, so one more load must find
    // nothing to do.
    ASSERT_EQ(third.out, second.out) << chain;
  }
  // The chains must mostly go through for the property to say anything.
  EXPECT_GT(written, chains / 3);
}

// Whatever the designer writes, every mode of show reads it without a
// crash: a description without the memo, without the component, with
// neither, or empty, says what it lacks and exits with 1.
TEST(DesignerTest, ShowReadsWhatTheDesignerWrites) {
  const struct {
    const char* name;
    std::vector<std::string> design;
  } descriptions[] = {
      {"the test window", {}},
      {"without the memo", {"--remove", "Memo"}},
      {"without the component", {"--remove", "AAFProductIdent1"}},
      {"without either", {"--remove", "Memo", "--remove", "AAFProductIdent1"}},
      {"empty",
       {"--remove", "Memo", "--remove", "AAFProductIdent1", "--remove", "Button1", "--remove",
        "Label1"}},
  };
  // The first three modes show the form as the designer holds it, the last two run it. They differ
  // in which components they need, which the checks below work out for each mode.
  const std::vector<std::vector<std::string>> modes = {
      {"--design"},
      {"--design", "--json"},
      {"--design", "--set", "AAFProductName=Other"},
      {},
      {"--click", "1"}};
  for (const auto& d : descriptions) {
    const TRun written = Design(d.design);
    ASSERT_EQ(written.status, 0) << d.name << ": " << written.err;
    const std::string path = TempFile("written.dfm", written.out);
    // Taken from the written text and not from the row, so the expectation follows what the file
    // really holds.
    const bool memo = written.out.find("object Memo:") != std::string::npos;
    const bool ident = written.out.find("object AAFProductIdent1:") != std::string::npos;
    for (const auto& mode : modes) {
      std::vector<std::string> args = {"--exe", Fixture("vi_testapp"), "--description", path};
      args.insert(args.end(), mode.begin(), mode.end());
      const TRun run = AafIdent(args);
      const bool design = !mode.empty() && mode.front() == "--design";
      const bool json = std::find(mode.begin(), mode.end(), "--json") != mode.end();
      // True for any argument beyond "--design": both --json and setting a product name work on
      // the component. For modes that do not start with "--design" the value is not read.
      const bool needs_ident = json || mode.size() > 1;
      // Outside design mode the form's fields must all be there.
      const bool whole = memo && ident;
      // Worked out for each design mode: alone it needs only the memo, with --json only the
      // component, and with --set both.
      const bool ok = design ? (needs_ident ? ident : true) && (json || memo) : whole;
      EXPECT_EQ(run.status, ok ? 0 : 1)
          << d.name << " " << ::testing::PrintToString(mode) << ": " << run.err;
      if (!ok) {
        // A refusal is a single line that begins with the program's name; `rfind` from position 0
        // matches only at the very start.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("aafident: ", 0), 0u) << run.err;
      }
    }
  }
}

}  // namespace
}  // namespace aafpack
