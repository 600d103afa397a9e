// The one conversion between stored values and properties: a value written
// through a property's write and read back gives the same text, whether it
// came from a description or from a command line's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/PropValue.h"
#include "classes/Reader.h"
#include "classes/Writer.h"
#include "support/Expect.h"

namespace aafpack {
namespace {

// The values count from 0 without gaps, and the names below stand in the same order, so a value is
// the index of its name. A new shade needs its name at the same place.
enum TShade : std::uint8_t { shLight, shDark };
inline constexpr std::string_view kShadeNames[] = {"shLight", "shDark"};
inline constexpr TTypeInfo kShadeInfo = EnumTypeInfo("TShade", kShadeNames);
inline constexpr TTypeInfo kShadesInfo = SetTypeInfo("TShades", kShadeInfo);
using TShades = TSet<TShade>;
}  // namespace
// A specialisation can't stand in the unnamed namespace, which doesn't enclose the template. That
// is why the unnamed namespace is closed here and opened again afterwards.
template <>
inline constexpr const TTypeInfo* kTypeInfo<TShade> = &kShadeInfo;
template <>
inline constexpr const TTypeInfo* kTypeInfo<TShades> = &kShadesInfo;
namespace {

// An integer type with one identifier, as colours have.
bool ToneToInt(std::string_view ident, std::int64_t& value) {
  if (!SameText(ident, "tnMiddle")) return false;
  value = 50;
  return true;
}
// False means that the value has no identifier, and the number itself is then written: 50 reads
// back as tnMiddle, 49 as 49.
bool IntToTone(std::int64_t value, std::string_view& ident) {
  if (value != 50) return false;
  ident = "tnMiddle";
  return true;
}
// The two functions must agree, ToneToInt giving 50 for the identifier that IntToTone gives for
// 50. Otherwise a tone would not read back as it was written.
inline constexpr TTypeInfo kToneInfo{"TTone", TTypeKind::Integer, 0,       100,      {},
                                     nullptr, ToneToInt,          nullptr, IntToTone};

// One property for each kind of value that the tests convert, with setters that just store. The
// data members are public so that ToneProperty can reach number_ without a setter.
class TValues : public TComponent {
 public:
  using TComponent::TComponent;
  AAFPACK_CLASS_IDENTITY()

  std::int32_t Number() const { return number_; }
  void SetNumber(std::int32_t v) { number_ = v; }
  bool Flag() const { return flag_; }
  void SetFlag(bool v) { flag_ = v; }
  TShade Shade() const { return shade_; }
  void SetShade(TShade v) { shade_ = v; }
  TShades Shades() const { return shades_; }
  void SetShades(TShades v) { shades_ = v; }
  const std::u16string& Wide() const { return wide_; }
  void SetWide(const std::u16string& v) { wide_ = v; }
  const std::string& Ansi() const { return ansi_; }
  void SetAnsi(const std::string& v) { ansi_ = v; }
  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(std::vector<std::string> v) { lines_ = std::move(v); }
  const TNotifyEvent& OnEvent() const { return on_event_; }
  void SetOnEvent(TNotifyEvent v) { on_event_ = std::move(v); }
  // Does nothing when called. It is there so that an event has a method name to find and to give
  // back.
  void Handler(TObject*) {}

  std::int32_t number_ = 0;
  bool flag_ = false;
  TShade shade_ = shLight;
  TShades shades_;
  std::u16string wide_;
  std::string ansi_;
  std::vector<std::string> lines_;
  TNotifyEvent on_event_;
};

// The table is built once, at the first call. The names given here are the ones that descriptions
// and FindPropertyPath use, so TRow::property has to match them, apart from Tone.
const TClass& TValues::StaticClass() {
  using T = TValues;
  static const TClass cls = TClassBuilder<T>("TValues", TComponent::StaticClass())
                                .Property("Number", &T::Number, &T::SetNumber)
                                .Property("Flag", &T::Flag, &T::SetFlag)
                                .Property("Shade", &T::Shade, &T::SetShade)
                                .Property("Shades", &T::Shades, &T::SetShades)
                                .Property("Wide", &T::Wide, &T::SetWide)
                                .Property("Ansi", &T::Ansi, &T::SetAnsi)
                                .Property("Lines", &T::Lines, &T::SetLines)
                                .Property("OnEvent", &T::OnEvent, &T::SetOnEvent)
                                .Method("Handler", &T::Handler);
  return cls;
}

// The tone as a property of its own type: an integer with an identifier.
const TPropInfo& ToneProperty() {
  // Tone works on the same number_ as Number but with kToneInfo, which shows that the identifier
  // comes from the property's type and not from the stored integer. It is not in the class table
  // of TValues, so it can't be found by name. Both functions cast without a check and need a
  // TValues.
  static const TPropInfo info{"Tone",
                              &kToneInfo,
                              [](const TObject& o) -> TValue {
                                return std::int64_t{static_cast<const TValues&>(o).number_};
                              },
                              [](TObject& o, const TValue& v) {
                                static_cast<TValues&>(o).number_ =
                                    static_cast<std::int32_t>(std::get<std::int64_t>(v));
                              },
                              std::nullopt,
                              true,
                              {}};
  return info;
}

struct TRow {
  const char* property;
  const char* text;      // as written
  const char* readback;  // as the writer writes it again
};

// The second text is the form the writer settles on. -$10 is hexadecimal and gives -16, and $65E5
// is written in decimal as 26085. A quote becomes #39 whether it came as a code or doubled. Set
// elements come back in the order of their values, and identifiers in the case of their
// declaration.
const TRow kRows[] = {
    {"Number", "7", "7"},
    {"Number", "-$10", "-16"},
    {"Number", "2147483647", "2147483647"},
    {"Tone", "tnMiddle", "tnMiddle"},
    {"Tone", "50", "tnMiddle"},
    {"Tone", "49", "49"},
    {"Flag", "True", "True"},
    {"Flag", "false", "False"},
    {"Shade", "SHDARK", "shDark"},
    {"Shades", "[]", "[]"},
    {"Shades", "[shDark, shLight]", "[shLight, shDark]"},
    {"Wide", "'It'#39's'", "'It'#39's'"},
    {"Wide", "'It''s'", "'It'#39's'"},
    {"Wide", "''", "''"},
    {"Wide", "'caf'#233' '#$65E5", "'caf'#233' '#26085"},
    {"Ansi", "'{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}'",
     "'{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}'"},
    {"Lines", "('a' 'b')", "('a' 'b')"},
    {"Lines", "()", "()"},
    {"OnEvent", "Handler", "Handler"},
    {"OnEvent", "nil", "nil"},
};

TEST(PropValueTest, ATextWrittenAndReadBackGivesItsStoredForm) {
  for (const TRow& row : kRows) {
    TValues values(nullptr);
    // Tone is taken from its own function, as a search by name would not find it.
    const TPropInfo& info = std::string_view(row.property) == "Tone"
                                ? ToneProperty()
                                : *FindPropertyPath(values, row.property).Info;
    // From a command line's text.
    SetPropValue(values, info, ParseStoredValue(row.text), &values);
    // The object given last is where an event's method name is looked up, here the component
    // itself. The result may be empty, so it is checked before it is used.
    const auto stored = GetPropValue(values, info, &values);
    ASSERT_TRUE(stored) << row.text;
    EXPECT_EQ(StoredValueToText(*stored), row.readback) << row.property << " = " << row.text;
    // A description names its properties by the class table, where Tone is missing, so its rows
    // end here.
    if (info.Name == "Tone") continue;

    // From a description, written back by the writer.
    TValues read(nullptr);
    ReadComponent(
        read, std::string("object V: TValues\n  ") + row.property + " = " + row.text + "\nend\n");
    // Without the count, a property that the writer left out would pass, since the check inside
    // the loop would not run.
    int listed = 0;
    for (const TPropertyState& p : PropertyStates(read, read))
      if (p.Name == row.property) {
        EXPECT_EQ(p.Value, row.readback) << row.text;
        ++listed;
      }
    EXPECT_EQ(listed, 1) << row.property << " is listed once";
  }
}

TEST(PropValueTest, ACommandLineListMaySeparateItemsByCommas) {
  TValues values(nullptr);
  // Commas and blanks are mixed on purpose. No object for method names is given, as a list has
  // none to look up.
  SetPropValue(values, *FindPropertyPath(values, "Lines").Info, ParseStoredValue("('a', 'b' 'c')"),
               nullptr);
  EXPECT_EQ(values.Lines(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_THROW(ParseDescription("object V: TValues\n  Lines = ('a', 'b')\nend\n"), EReadError)
      << "a description's lists take no commas";
  EXPECT_THROW(ParseStoredValue("7 8"), EReadError);
}

TEST(PropValueTest, AValueOfTheWrongKindSaysWhy) {
  using R = EPropValueError::TReason;
  // WrongKind is a value whose form doesn't fit the type, BadValue an identifier that the type
  // doesn't know. So 'seven' in quotes is the wrong kind for a number, while the bare word seven
  // might have been an identifier as tnMiddle is, and is reported as unknown. A shade is not
  // accepted by number.
  const struct {
    const char* property;
    const char* text;
    R reason;
    const char* message;
  } cases[] = {
      {"Number", "'seven'", R::WrongKind, "Invalid value"},
      {"Number", "seven", R::BadValue, "Unknown value seven"},
      {"Shade", "7", R::WrongKind, "Invalid value"},
      {"Shades", "[shDim]", R::BadValue, "Unknown value shDim (one of shLight, shDark)"},
      {"Wide", "wide", R::WrongKind, "Invalid value"},
      {"Lines", "('a' 7)", R::WrongItem, "Invalid item"},
      {"OnEvent", "Nowhere", R::NoMethod, "Method Nowhere not found in TValues"},
  };
  for (const auto& c : cases) {
    TValues values(nullptr);
    const TPropInfo& info = *FindPropertyPath(values, c.property).Info;
    const auto e = testing::Raised<EPropValueError>(
        [&] { SetPropValue(values, info, ParseStoredValue(c.text), &values); });
    // Nothing raised gives an empty result, which must stop the test before the reason is read
    // from it.
    ASSERT_TRUE(e) << c.text;
    EXPECT_EQ(e->Reason, c.reason) << c.text;
    EXPECT_EQ(e->Message(), c.message) << c.text;
  }
  TValues values(nullptr);
  // A dotted path goes on through a property that holds an object. Number holds an integer, so the
  // part after the dot has nowhere to go.
  const auto e = testing::Raised<EPropertyError>([&] { FindPropertyPath(values, "Number.X"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Reason, EPropertyError::TReason::NoProperties);
  EXPECT_STREQ(e->what(), "Property Number has no properties");
}

}  // namespace
}  // namespace aafpack
