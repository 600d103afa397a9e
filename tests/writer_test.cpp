// The writer of stored descriptions: what it stores, in which text, and that
// the reader reads back what it wrote.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "classes/Reader.h"
#include "classes/Writer.h"
#include "platform/Platform.h"
#include "support/Fixtures.h"
#include "testapp/Unit1.h"

namespace aafpack {
namespace {

// A form read as a form designer reads it; Loaded refreshes from `exe`.
class DesignedForm {
 public:
  // The executable name holds while the constructor runs, which covers the read and its Loaded;
  // edits and writes made afterwards run outside that scope. Design mode is set before the read
  // because the version setters act differently in it: with UseExeVersionString on, a number write
  // does nothing, and setting the switch takes nothing from the executable until Loaded.
  explicit DesignedForm(std::string_view description, const char* exe = "vi_none") {
    const TExecutableNameScope host(testing::Fixture(exe));
    form.SetDesigning(true);
    ReadComponent(form, description);
  }
  TTestForm form{nullptr};
};

// Swaps the first occurrence of `line`. If it is absent, find returns npos and replace throws
// std::out_of_range, so a changed description fails the test instead of being compared unreplaced.
std::string Replaced(std::string text, std::string_view line, std::string_view by) {
  text.replace(text.find(line), line.size(), by);
  return text;
}

TEST(WriterTest, TheTestWindowWritesBackAsItsDescription) {
  const std::string written = WriteComponent(DesignedForm(Unit1Description()).form);
  // The stored number writes rebuilt the version string while it was read.
  EXPECT_EQ(written, Replaced(std::string(Unit1Description()), "AAFVersionString = '7.0.4.453'",
                              "AAFVersionString = '7.0.4.0'"));
  EXPECT_EQ(WriteComponent(DesignedForm(written).form), written)
      << "a second round changes nothing";
}

TEST(WriterTest, StoresWhatDiffersFromTheDefaultsAndBoundEventsByName) {
  DesignedForm designed(Unit1Description());
  TTestForm& form = designed.form;
  form.Label1->Font()->SetName(u"Arial");  // no longer the parent's font
  form.Memo->SetColor(TColor{0x0000FF});   // clRed
  form.Memo->Lines()->SetStrings({"one", "it's"});
  form.Button1->SetOnClick([](TObject*) {});  // not a published method: not stored
  // Binding the form together with a method looked up in its class table gives the writer a name
  // to store, which the lambda above cannot offer.
  form.SetOnCreate(TNotifyEvent(TBoundMethod{&form, form.ClassType().FindMethod("Button1Click")}));
  form.AAFProductIdent1->SetDesignInfo(0);
  const std::string written = WriteComponent(form);
  // The leading spaces are part of the check: four for a property of a component on the form, two
  // for one of the form itself.
  for (const char* stored :
       {"    Font.Name = 'Arial'\n", "    Color = clRed\n",
        "    Lines.Strings = (\n      'one'\n      'it'#39's')\n", "  OnCreate = Button1Click\n"})
    EXPECT_NE(written.find(stored), std::string::npos) << stored << written;
  // The whole text is searched, so this holds as long as no other object on the form stores an
  // OnClick.
  EXPECT_EQ(written.find("OnClick"), std::string::npos);
  // Left and Top are sought as adjacent lines, so a control that has just one of these values does
  // not trip the check.
  EXPECT_EQ(written.find("    Left = 16\n    Top = 16\n"), std::string::npos)
      << "a designer position of 0 is not stored";

  DesignedForm reread(written);
  EXPECT_EQ(reread.form.Label1->Font()->Name(), u"Arial");
  // Setting the font name cut the label off from its parent's font. The read must leave it cut off
  // too, or the label would follow the form's font again.
  EXPECT_FALSE(reread.form.Label1->ParentFont());
  EXPECT_EQ(reread.form.Memo->Color(), TColor{0x0000FF});
  EXPECT_EQ(reread.form.Memo->Lines()->Strings(), (std::vector<std::string>{"one", "it's"}));
}

TEST(WriterTest, StringsTakeTheTextFormThatTheReaderReads) {
  // In these cases printable ASCII stands between quotes, while the quote itself, control
  // characters and non-ASCII units become # and their decimal code: U+00E9 is #233, and the lone
  // surrogate 0xD800 is #55296. A value of 64 characters stays on the property's line. The one of
  // 66 starts on a line of its own and is cut into 64 and 2, joined by +.
  const struct {
    std::u16string value;
    const char* text;
  } cases[] = {
      {u"", "''"},
      {u"it's", "'it'#39's'"},
      {u"a\r\nb", "'a'#13#10'b'"},
      {u"\tx", "#9'x'"},
      {u"caf\u00e9", "'caf'#233"},
      {std::u16string(1, char16_t(0xD800)), "#55296"},
      {std::u16string(64, u'x'),
       "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'"},
      {std::u16string(64, u'x') + u"yz",
       "\n    'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\n    'yz'"},
  };
  for (const auto& c : cases) {
    // The object is built by hand, so a case passes through the text writer and the parser alone,
    // with no form in between.
    TStoredObject root{"A", "TX", {}, {}, {}, {}};
    TStoredProperty p;
    p.Name = "S";
    p.Value.Payload = c.value;
    root.Properties.push_back(p);
    const std::string text = DescriptionToText(root);
    // The whole text is compared, so the space after the equals sign is expected even where a long
    // value moves to the next line.
    EXPECT_EQ(text, std::string("object A: TX\n  S = ") + c.text + "\nend\n");
    // The comparison goes by 16-bit units: a lone surrogate has to come back as it was, not
    // replaced. at(0) throws if the parser lost the property.
    EXPECT_EQ(*ParseDescription(text).Properties.at(0).Value.Get<std::u16string>(), c.value)
        << c.text;
  }
}

// Texts that a designer may hold: quotes, control characters, characters
// outside any code page, and long enough to be cut.
std::u16string RandomText(std::mt19937& random, bool nonEmpty) {
  // The last character takes two units in UTF-16, so there are 23 units for 22 characters, and the
  // pick below is by unit.
  static const std::u16string alphabet = u"abcXYZ 019.'\"#+\r\n\t\u00e9\u00fc\u65e5\U0001F600";
  std::uniform_int_distribution<int> length(nonEmpty ? 1 : 0, 150);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::u16string text;
  // The loop header has no step, because a pick may add nothing and simply goes round again. A
  // pair adds two units, so a text can end one past n, for example at 151 for 150.
  for (int n = length(random); int(text.size()) < n;) {
    const std::size_t i = pick(random);
    const char16_t c = alphabet[i];
    // The high half at index 21 brings along the unit after it. The low half at 22, picked by
    // itself, falls through both branches, so the text never holds half a pair.
    if (c >= 0xD800 && c < 0xDC00)
      text += {c, alphabet[i + 1]};  // a whole pair
    else if (c < 0xDC00 || c > 0xDFFF)
      text += c;
  }
  return text;
}

std::string RandomUID(std::mt19937& random) {
  static const char digits[] = "0123456789ABCDEFabcdef";
  // The array has 22 digits and a closing NUL; the upper bound of 21 keeps the NUL out.
  std::uniform_int_distribution<int> pick(0, 21);
  std::string uid = "{";
  // These lengths give 38 characters with the four dashes and two braces. The last group is
  // recognised by its length, so no other group may be 12 long.
  for (int group : {8, 4, 4, 4, 12}) {
    for (int i = 0; i < group; ++i)
      uid += digits[pick(random)];
    uid += group == 12 ? '}' : '-';
  }
  return uid;
}

TEST(WriterTest, ReadingWhatTheWriterWroteGivesTheSameValues) {
  // A fixed seed repeats the same sequence, so a failing round comes back on the next run. Adding
  // or removing a draw changes the rounds after it.
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> coin(0, 1), number(0, 65535), release(0, 5);
  // Turns the component into texts that can be compared and printed. Integers and enumerations
  // share the last branch, and std::get throws if a value does not match its property's kind. The
  // designer position is added by hand after the published properties.
  const auto values = [](const TAAFProductIdent& ident) {
    std::vector<std::string> list;
    for (const TPropInfo* p : ident.ClassType().PublishedProperties())
      if (p->Type->Kind == TTypeKind::WString)
        list.push_back(platform::Utf16ToUtf8(std::get<std::u16string>(p->Get(ident)), '!'));
      else if (p->Type->Kind == TTypeKind::LString)
        list.push_back(std::get<std::string>(p->Get(ident)));
      else
        list.push_back(std::to_string(std::get<std::int64_t>(p->Get(ident))));
    list.push_back(std::to_string(ident.DesignInfo()));
    return list;
  };
  for (int round = 0; round < 200; ++round) {
    DesignedForm designed(Unit1Description());
    TAAFProductIdent& ident = *designed.form.AAFProductIdent1;
    // This comes before the version writes below, which would be ignored in design mode with the
    // switch on.
    ident.SetUseExeVersionString(false);
    // A state that loading reproduces: numbers that differ from their
    // defaults rebuild the version string, and with a switch set Loaded's
    // refresh resets the platform and fills empty names.
    const std::uint16_t major = coin(random) ? 1 : std::uint16_t(number(random));
    const std::uint16_t minor = coin(random) ? 0 : std::uint16_t(number(random));
    const std::uint16_t tertiary = coin(random) ? 0 : std::uint16_t(number(random));
    const bool defaults = major == 1 && minor == 0 && tertiary == 0;
    ident.SetAAFVersionString(defaults ? u"1.0.0." + RandomText(random, false) : u"1.0.0.0");
    ident.SetAAFVersionMajor(major);
    ident.SetAAFVersionMinor(minor);
    ident.SetAAFVersionTertiary(tertiary);
    ident.SetAAFPatchLevel(std::uint16_t(number(random)));
    ident.SetAAFProductRelease(TAAFProductReleaseType(release(random)));
    ident.SetAAFProductUIDString(RandomUID(random));
    const bool use_exe_name = coin(random), use_exe_version = coin(random);
    const bool refreshes = use_exe_name || use_exe_version;
    ident.SetAAFProductName(RandomText(random, refreshes));
    ident.SetAAFCompanyName(RandomText(random, refreshes));
    ident.SetAAFPlatform(refreshes ? u"OS_WINDOWS" : RandomText(random, true));
    // The switches go last: in design mode setting them stores the flag alone, so the values drawn
    // above stay as they are until written out.
    ident.SetUseExeName(use_exe_name);
    ident.SetUseExeVersionString(use_exe_version);
    // Two 16-bit draws fill the high and the low half. The shift is done unsigned because a draw
    // of 32768 or more reaches the sign bit; negative values are therefore covered as well.
    ident.SetDesignInfo(
        std::int32_t(std::uint32_t(number(random)) << 16 | std::uint32_t(number(random))));

    const std::string written = WriteComponent(designed.form);
    DesignedForm reread(written);
    // ASSERT ends the test at the first round that differs, so one written form is printed rather
    // than up to 200.
    ASSERT_EQ(values(*reread.form.AAFProductIdent1), values(ident)) << written;
  }
}

// Every property of every object of the form, with its value and whether it
// is stored: what a reader must give back.
std::vector<std::string> Values(const TForm& form) {
  // Names and class names go in ahead of the properties, so a lost, renamed or reordered component
  // changes the list even where the property values agree.
  std::vector<std::string> list;
  const auto add = [&](const TComponent& c) {
    list.push_back(c.Name() + ": " + std::string(c.ClassName()));
    for (const TPropertyState& p : PropertyStates(c, form))
      list.push_back("  " + p.Name + " = " + p.Value);
  };
  add(form);
  for (const TComponent* c : form.Components())
    add(*c);
  return list;
}

// One text in a wide text, a caption and a list of 8-bit texts.
void SetTexts(TTestForm& f, const std::u16string& text) {
  f.AAFProductIdent1->SetAAFProductName(text);
  f.Label1->SetCaption(text);
  // The list takes 8-bit text, so the conversion happens before the write. A character that the
  // code page lacks is already changed here, and the round trip is judged against what the list
  // then holds.
  f.Memo->Lines()->SetStrings({platform::WideToAnsi(text)});
}

// The letters run from a to z and start over, so a piece lost or swapped at a cut shows up, unlike
// in a run of one letter. For n = 65 the last index is 64, and 64 % 26 = 12 gives m.
std::u16string LongText(std::size_t n) {
  std::u16string text;
  for (std::size_t i = 0; i < n; ++i)
    text += char16_t(u'a' + i % 26);
  return text;
}

TEST(WriterTest, ValuesSurviveAWriteAndARead) {
  using TEdit = void (*)(TTestForm&);
  // The lambdas capture nothing, which lets them convert to the plain function pointer TEdit.
  const struct {
    const char* name;
    TEdit edit;
  } cases[] = {
      {"empty texts",
       [](TTestForm& f) {
         f.AAFProductIdent1->SetAAFProductName(u"");
         f.AAFProductIdent1->SetAAFCompanyName(u"");
         f.AAFProductIdent1->SetAAFPlatform(u"");
         f.SetCaption(u"");
         f.Label1->SetCaption(u"");
         f.Button1->SetCaption(u"");
         f.Memo->Lines()->Clear();
         f.Memo->Font()->SetName(u"");
       }},
      {"quote", [](TTestForm& f) { SetTexts(f, u"Tarvex's 'x'"); }},
      {"nul", [](TTestForm& f) { SetTexts(f, std::u16string(u"a\0b", 3)); }},
      {"tab", [](TTestForm& f) { SetTexts(f, u"a\tb"); }},
      {"line break", [](TTestForm& f) { f.AAFProductIdent1->SetAAFProductName(u"a\r\nb"); }},
      {"outside the code page", [](TTestForm& f) { SetTexts(f, u"\u65e5\u672c\u8a9e"); }},
      {"surrogate pair", [](TTestForm& f) { SetTexts(f, u"a\U0001F600b"); }},
      {"64 characters", [](TTestForm& f) { SetTexts(f, LongText(64)); }},
      {"65 characters", [](TTestForm& f) { SetTexts(f, LongText(65)); }},
      {"10000 characters", [](TTestForm& f) { SetTexts(f, LongText(10000)); }},
      {"numbers at 0",
       [](TTestForm& f) {
         // A new component has major 1, so 0 is a real difference that has to be written out.
         f.AAFProductIdent1->SetAAFVersionMajor(0);
         f.AAFProductIdent1->SetAAFPatchLevel(0);
         f.Button1->SetLeft(0);
       }},
      {"numbers at 65535",
       [](TTestForm& f) {
         // 65535 is the top of the 16-bit range; the rebuilt version text becomes
         // 65535.65535.65535.0.
         f.AAFProductIdent1->SetAAFVersionMajor(65535);
         f.AAFProductIdent1->SetAAFVersionMinor(65535);
         f.AAFProductIdent1->SetAAFVersionTertiary(65535);
         f.AAFProductIdent1->SetAAFPatchLevel(65535);
       }},
      {"sets empty",
       [](TTestForm& f) {
         // An empty set must be told apart from a property left out of the text, which the reader
         // would leave at its default.
         f.SetAnchors({});
         f.Memo->Font()->SetStyle({});
       }},
      {"sets full",
       [](TTestForm& f) {
         f.SetAnchors({akLeft, akTop, akRight, akBottom});
         f.Memo->Font()->SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
       }},
      {"event cleared", [](TTestForm& f) { f.Button1->SetOnClick({}); }},
  };
  // An edit is repeated for the release values from 0 to kAAFVersionPrivateBuild, with a form read
  // anew for each, so no edit sees what an earlier one left.
  for (const auto& c : cases)
    for (int release = 0; release <= int{aaf::kAAFVersionPrivateBuild}; ++release) {
      DesignedForm designed(Unit1Description());
      TTestForm& form = designed.form;
      // Loaded's refresh would reset the platform and fill empty names.
      form.AAFProductIdent1->SetUseExeName(false);
      // With this switch on, the version number edits would also do nothing in design mode, so it
      // is cleared before the edit runs.
      form.AAFProductIdent1->SetUseExeVersionString(false);
      form.AAFProductIdent1->SetAAFProductRelease(TAAFProductReleaseType(release));
      c.edit(form);
      const std::string written = WriteComponent(form);
      DesignedForm reread(written);
      // Both checks are needed: a value that the writer drops shows up here, even though the two
      // texts compared next could still agree.
      EXPECT_EQ(Values(reread.form), Values(form)) << c.name << "\n" << written;
      EXPECT_EQ(WriteComponent(reread.form), written) << c.name;
    }
}

TEST(WriterTest, AnEmptyPlatformIsStored) {
  DesignedForm designed(Unit1Description());
  designed.form.AAFProductIdent1->SetAAFPlatform(u"");
  // The text itself is searched, so the result does not depend on what the reader does with a
  // missing property.
  EXPECT_NE(WriteComponent(designed.form).find("    AAFPlatform = ''\n"), std::string::npos);
}

}  // namespace
}  // namespace aafpack
