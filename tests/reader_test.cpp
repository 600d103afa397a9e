// Stored descriptions: parsing, the reading sequence and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/Reader.h"
#include "support/Expect.h"
#include "support/Fixtures.h"

namespace aafpack {
namespace {

// Shared by TProbe and TProbeRoot: the order of its entries is what the sequence tests compare.
std::vector<std::string> g_log;
// Probes constructed and not yet destroyed. The root is not counted, so 0 after the root is gone
// means that no probe leaked.
int g_live = 0;

// A type unknown to the reader, to show that a failure in a setter reaches the caller as an
// EReadError.
class EProbeFailure : public Exception {
 public:
  using Exception::Exception;
};

enum TProbeKind : std::uint8_t { pkNone, pkOne, pkTwo };
inline constexpr std::string_view kProbeKindNames[] = {"pkNone", "pkOne", "pkTwo"};
inline constexpr TTypeInfo kProbeKindInfo = EnumTypeInfo("TProbeKind", kProbeKindNames);
inline constexpr TTypeInfo kProbeKindsInfo = SetTypeInfo("TProbeKinds", kProbeKindInfo);
using TProbeKinds = TSet<TProbeKind>;
}  // namespace
// These must come before the class table of TProbe, where the types are used, and outside the
// unnamed namespace.
template <>
inline constexpr const TTypeInfo* kTypeInfo<TProbeKind> = &kProbeKindInfo;
template <>
inline constexpr const TTypeInfo* kTypeInfo<TProbeKinds> = &kProbeKindsInfo;
namespace {

// The suffix of a log entry. No suffix means that the component was neither loading nor designing
// at that moment.
std::string State(const TComponent& c) {
  std::string s;
  if (c.ComponentState().Contains(csLoading)) s += " loading";
  if (c.ComponentState().Contains(csDesigning)) s += " designing";
  return s;
}

// Logs what the reader does to it. Writing 13 to Value fails.
class TProbe : public TComponent {
 public:
  // The entry has no name, because the reader gives the name after construction. It also shows the
  // state: the tests expect a plain "construct", so loading has not begun here.
  explicit TProbe(TComponent* owner) : TComponent(owner) {
    ++g_live;
    g_log.push_back("construct" + State(*this));
  }
  ~TProbe() override {
    --g_live;
    g_log.push_back("destroy " + Name());
  }
  AAFPACK_CLASS_IDENTITY()
  void Loaded() override {
    // Logged before the base class does its part, so the entry shows the state on entry: still
    // loading.
    g_log.push_back("loaded " + Name() + State(*this));
    TComponent::Loaded();
  }

  std::int32_t Value() const { return value_; }
  // Defined further down, because it looks into TProbeRoot, which is not complete yet.
  void SetValue(std::int32_t v);
  std::uint16_t Small() const { return small_; }
  void SetSmall(std::uint16_t v) { small_ = v; }
  const std::u16string& Text() const { return text_; }
  void SetText(const std::u16string& v) { text_ = v; }
  const std::string& Ansi() const { return ansi_; }
  void SetAnsi(const std::string& v) { ansi_ = v; }
  bool Flag() const { return flag_; }
  void SetFlag(bool v) { flag_ = v; }
  TProbeKind Kind() const { return kind_; }
  void SetKind(TProbeKind v) { kind_ = v; }
  TProbeKinds Kinds() const { return kinds_; }
  void SetKinds(TProbeKinds v) { kinds_ = v; }
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> v) { items_ = std::move(v); }
  const TNotifyEvent& OnEvent() const { return on_event_; }
  void SetOnEvent(TNotifyEvent v) { on_event_ = std::move(v); }
  // There is no setter. A description can't replace the object and writes into it through a path
  // such as Lines.Strings.
  TStrings* Lines() const { return lines_.get(); }

 private:
  std::int32_t value_ = 0;
  std::uint16_t small_ = 0;
  std::u16string text_;
  std::string ansi_;
  bool flag_ = false;
  TProbeKind kind_ = pkNone;
  TProbeKinds kinds_;
  std::vector<std::string> items_;
  TNotifyEvent on_event_;
  // Made with the probe, so that such a path finds an object from the start.
  std::unique_ptr<TStrings> lines_ = std::make_unique<TStrings>();
};

// The root of the descriptions. Its class table offers the two fields that the reader fills by
// component name and the method that events can name. A description has to supply an object for
// both fields.
class TProbeRoot : public TComponent {
 public:
  using TComponent::TComponent;
  static const TClass& StaticClass() {
    using T = TProbeRoot;
    static const TClass cls = TClassBuilder<T>("TProbeRoot", TComponent::StaticClass())
                                  .Property("Value", &T::Value, &T::SetValue)
                                  .Field("Probe1", &T::Probe1)
                                  .Field("Probe2", &T::Probe2)
                                  .Method("Handler", &T::Handler);
    return cls;
  }
  const TClass& ClassType() const override { return StaticClass(); }
  void Loaded() override {
    g_log.push_back("loaded " + Name() + State(*this));
    TComponent::Loaded();
  }
  std::int32_t Value() const { return 0; }
  // Keeps no value, just logs the write, and Value reads 0 whatever was written.
  void SetValue(std::int32_t v) {
    g_log.push_back("Root.Value=" + std::to_string(v) + State(*this));
  }
  // Keeps the sender, so that a test can tell that an event really reaches this method.
  void Handler(TObject* sender) { handled_by = sender; }

  TProbe* Probe1 = nullptr;
  TProbe* Probe2 = nullptr;
  TObject* handled_by = nullptr;
};

void TProbe::SetValue(std::int32_t v) {
  // Raised before anything is stored or logged, so a refused write leaves no trace in the log.
  if (v == 13) throw EProbeFailure("unlucky number");
  value_ = v;
  // The cast is not checked: a probe's owner must be a TProbeRoot or null, and null is caught
  // below.
  auto* root = static_cast<TProbeRoot*>(Owner());
  // Tells whether the root's field already pointed to this probe when the property was written. A
  // probe without a field of its name logs no " field".
  const bool field_set = root && (root->Probe1 == this || root->Probe2 == this);
  g_log.push_back(Name() + ".Value=" + std::to_string(v) + State(*this) +
                  (field_set ? " field" : ""));
}

// Lines is given with a getter alone, unlike the other properties, which makes it reachable for
// nested paths but not writable itself.
const TClass& TProbe::StaticClass() {
  using T = TProbe;
  static const TClass cls = TClassBuilder<T>("TProbe", TComponent::StaticClass())
                                .Property("Value", &T::Value, &T::SetValue)
                                .Property("Small", &T::Small, &T::SetSmall)
                                .Property("Text", &T::Text, &T::SetText)
                                .Property("Ansi", &T::Ansi, &T::SetAnsi)
                                .Property("Flag", &T::Flag, &T::SetFlag)
                                .Property("Kind", &T::Kind, &T::SetKind)
                                .Property("Kinds", &T::Kinds, &T::SetKinds)
                                .Property("Items", &T::Items, &T::SetItems)
                                .Property("OnEvent", &T::OnEvent, &T::SetOnEvent)
                                .Property("Lines", &T::Lines);
  return cls;
}

// Lets the reader find TProbe by the class name in a description.
const TRegisterClass<TProbe> probe_registration;
// Registered so that a description can name TStrings as an object's class and be refused because
// it can't be created as a component, not because it is unknown.
const TRegisterClass<TStrings> strings_registration;

class ReaderTest : public ::testing::Test {
 protected:
  // The log and the counter are global and would otherwise carry over from an earlier test.
  void SetUp() override {
    g_log.clear();
    g_live = 0;
  }
};

TEST_F(ReaderTest, FollowsTheReadingSequence) {
  TProbeRoot root(nullptr);
  // The order the log has to show: the root's property first, then for each probe its construction
  // and its values. Loaded comes once the whole tree is read, for the root first and then for the
  // probes in the order of the text.
  ReadComponent(root, R"(object Root: TProbeRoot
  Value = 1
  object Probe1: TProbe
    Value = 2
  end
  object Probe2: TProbe
    Value = 3
  end
end
)");
  EXPECT_EQ(g_log, (std::vector<std::string>{
                       "Root.Value=1 loading",
                       "construct",
                       "Probe1.Value=2 loading field",
                       "construct",
                       "Probe2.Value=3 loading field",
                       "loaded Root loading",
                       "loaded Probe1 loading",
                       "loaded Probe2 loading",
                   }));
  EXPECT_EQ(root.Name(), "Root");
  EXPECT_EQ(root.ComponentCount(), 2);
  // The log shows loading up to the call of Loaded. Afterwards the flag is gone.
  EXPECT_FALSE(root.Probe2->ComponentState().Contains(csLoading));
}

TEST_F(ReaderTest, ReadsAComponentThatTheRootHasNoFieldFor) {
  TProbeRoot root(nullptr);
  // Probe9 matches no field of the root. Probe1 and Probe2 have no values and are there because
  // the root's fields need them.
  ReadComponent(root, R"(object Root: TProbeRoot
  object Probe9: TProbe
    Value = 9
  end
  object Probe1: TProbe
  end
  object Probe2: TProbe
  end
end
)");
  // The entry for Probe9 lacks " field", yet it is loaded like the others.
  EXPECT_EQ(g_log, (std::vector<std::string>{
                       "construct",
                       "Probe9.Value=9 loading",
                       "construct",
                       "construct",
                       "loaded Root loading",
                       "loaded Probe9 loading",
                       "loaded Probe1 loading",
                       "loaded Probe2 loading",
                   }));
  ASSERT_EQ(root.ComponentCount(), 3);
  // The owner's list keeps the order of the text, so the probe without a field stands first.
  EXPECT_EQ(root.Components()[0]->Name(), "Probe9");
  EXPECT_EQ(root.FindComponent("Probe9")->Owner(), &root);
  EXPECT_EQ(root.Probe1, root.Components()[1]);
}

TEST_F(ReaderTest, TakesAByteOrderMarkAndNilForAnEvent) {
  TProbeRoot root(nullptr);
  ReadComponent(root,
                "\xEF\xBB\xBF"
                R"(object Root: TProbeRoot
  object Probe1: TProbe
    OnEvent = Handler
    OnEvent = nil
  end
  object Probe2: TProbe
    OnEvent = NIL
  end
end
)");
  // The later nil takes away the handler set one line before. Probe2 shows that nil may be written
  // in capitals.
  EXPECT_FALSE(root.Probe1->OnEvent());
  EXPECT_FALSE(root.Probe2->OnEvent());
  // Lines and columns count from after the mark.
  const auto e = testing::Raised<EReadError>(
      [] { ParseDescription("\xEF\xBB\xBFobject A: TProbe\n  X = @\nend\n"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Line(), 2);
  EXPECT_EQ(e->Column(), 7);
}

TEST_F(ReaderTest, AppliesEveryKindOfValue) {
  TProbeRoot root(nullptr);
  // Probe1 takes one value of each kind, with the awkward forms: a negative hexadecimal number,
  // the largest value that 16 bits hold, a string joined from quoted parts and character codes
  // over several lines, identifiers in other letter case, and list items with and without line
  // breaks between them. Probe2 takes the empty set and the empty list.
  ReadComponent(root, R"(object Root: TProbeRoot
  object Probe1: TProbe
    Value = -$10
    Small = 65535
    Text = 'It''s '#13#10'caf' +
      #$E9' '
      + 'ünï'
    Ansi = 'Grüße'
    Flag = true
    Kind = PKTWO
    Kinds = [pkOne, pkTwo]
    Items = (
      'a'
      'b' 'c')
    OnEvent = handler
    Lines.Strings = ('x' 'y')
  end
  object Probe2: TProbe
    Kinds = []
    Items = ()
  end
end
)");
  const TProbe& p = *root.Probe1;
  EXPECT_EQ(p.Value(), -16);
  EXPECT_EQ(p.Small(), 65535);
  // The doubled quote gives one, #13#10 the line break and #$E9 the accented letter. The plus
  // signs join the parts and add nothing themselves.
  EXPECT_EQ(p.Text(), u"It's \r\ncaf\u00e9 \u00fcn\u00ef");
  // The narrow text depends on the code page, so its bytes are compared just where they are known.
  if (testing::AnsiIsKnown()) {
    EXPECT_EQ(p.Ansi(), testing::kAnsiGruesse);
  }
  EXPECT_TRUE(p.Flag());
  EXPECT_EQ(p.Kind(), pkTwo);
  EXPECT_EQ(p.Kinds(), (TProbeKinds{pkOne, pkTwo}));
  EXPECT_EQ(p.Items(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(p.Lines()->Strings(), (std::vector<std::string>{"x", "y"}));
  ASSERT_TRUE(p.OnEvent());
  // A set event might still point to the wrong object. Calling it shows that it runs the root's
  // Handler with the sender passed on.
  p.OnEvent()(root.Probe2);
  EXPECT_EQ(root.handled_by, root.Probe2);
  EXPECT_TRUE(root.Probe2->Kinds().Empty());
}

TEST_F(ReaderTest, AWriteThatRaisesStopsTheReadingAndDestroysTheObjectBeingRead) {
  auto root = std::make_unique<TProbeRoot>(nullptr);
  // Probe1 is read in full, Probe2 fails at its first value. Its Text and the whole of Probe3 come
  // after the failure and must not be reached.
  const auto raised = testing::Raised<EReadError>([&] {
    ReadComponent(*root, R"(object Root: TProbeRoot
  object Probe1: TProbe
    Value = 2
  end
  object Probe2: TProbe
    Value = 13
    Text = 'never'
  end
  object Probe3: TProbe
  end
end
)");
  });
  ASSERT_TRUE(raised);
  // The text names the component and property and passes on the setter's message. The position is
  // asked for separately.
  EXPECT_STREQ(raised->what(), "Error reading Probe2.Value: unlucky number");
  EXPECT_EQ(raised->Line(), 6);
  // Probe2 is constructed and destroyed again, while Probe1 stays. There is no loaded entry, as
  // the reading ended before that step.
  EXPECT_EQ(g_log, (std::vector<std::string>{"construct", "Probe1.Value=2 loading field",
                                             "construct", "destroy Probe2"}));
  // The field had been set when the probe was made, so it must be cleared again, or it would point
  // to a destroyed object.
  EXPECT_EQ(root->Probe2, nullptr);
  EXPECT_EQ(root->ComponentCount(), 1);
  // Destroying the root takes Probe1 with it, which brings the count to zero.
  root.reset();
  EXPECT_EQ(g_live, 0) << "every probe made is destroyed with the root";
}

// The text's form is checked whole before a value is applied, as a designer
// converts the whole text first: a fault at the end constructs nothing.
TEST_F(ReaderTest, AFaultOfFormAfterTheValuesConstructsNothing) {
  auto root = std::make_unique<TProbeRoot>(nullptr);
  const auto raised = testing::Raised<EReadError>([&] {
    ReadComponent(*root,
                  "object Root: TProbeRoot\n  object Probe1: TProbe\n    Value = 2\n"
                  "  end\n  Value = 1x\nend\n");
  });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->Line(), 5);
  EXPECT_EQ(g_log, std::vector<std::string>{});
  EXPECT_EQ(root->ComponentCount(), 0);
}

// One faulty text with the place where it must be reported, both numbers counted from 1. The text
// is a view with its own length so that it can hold a NUL. The message is a part of the full one.
struct BadDescription {
  const char* name;
  std::string_view text;
  int line;
  int column;
  const char* message;
};

class ReaderErrorTest : public ::testing::TestWithParam<BadDescription> {};

TEST_P(ReaderErrorTest, NamesTheLineAndColumn) {
  const BadDescription& c = GetParam();
  // This fixture has no SetUp of its own, so the count is reset here.
  g_live = 0;
  {
    TProbeRoot root(nullptr);
    // The root lives in the inner block and is gone before the count is checked below, so probes
    // left in it after a failure don't count as leaks.
    if (const auto e = testing::Raised<EReadError>([&] { ReadComponent(root, c.text); })) {
      EXPECT_EQ(e->Line(), c.line) << e->what();
      EXPECT_EQ(e->Column(), c.column) << e->what();
      EXPECT_NE(std::string(e->what()).find(c.message), std::string::npos) << e->what();
      // The position must also appear in the text of the message, not just through Line and
      // Column.
      EXPECT_NE(std::string(e->what()).find("(line " + std::to_string(c.line) + ", column " +
                                            std::to_string(c.column) + ")"),
                std::string::npos)
          << e->what();
    }
  }
  EXPECT_EQ(g_live, 0);
}

using namespace std::literals;

#define ROOT "object Root: TProbeRoot\n"
#define PROBE "  object Probe1: TProbe\n"
#define END "  end\nend\n"
INSTANTIATE_TEST_SUITE_P(
    Descriptions, ReaderErrorTest,
    ::testing::Values(
        BadDescription{"empty", "", 1, 1, "Expected object"},
        BadDescription{"truncated_after_equals", ROOT "  Value =", 2, 10, "Expected a value"},
        BadDescription{"truncated_before_end", ROOT PROBE "  end\n", 4, 1, "Expected"},
        BadDescription{"unknown_class", ROOT "  object Probe1: TNope\n  end\nend\n", 2, 18,
                       "Class TNope of Probe1 not found"},
        BadDescription{"unknown_property", ROOT "  Nope = 1\nend\n", 2, 3,
                       "Property Nope does not exist in TProbeRoot"},
        BadDescription{"unknown_nested_property", ROOT PROBE "    Lines.Nope = 1\n" END, 3, 5,
                       "Property Nope does not exist in TStrings"},
        BadDescription{"unknown_enumeration_value", ROOT PROBE "    Kind = pkThree\n" END, 3, 12,
                       "Unknown value pkThree"},
        BadDescription{"unknown_set_element", ROOT PROBE "    Kinds = [pkOne, x]\n" END, 3, 13,
                       "Unknown value x"},
        BadDescription{"unknown_method", ROOT PROBE "    OnEvent = Nowhere\n" END, 3, 15,
                       "Method Nowhere not found in TProbeRoot"},
        BadDescription{"nil_for_a_number", ROOT "  Value = nil\nend\n", 2, 11,
                       "Unknown value nil for property Value"},
        BadDescription{"byte_order_mark_twice", "\xEF\xBB\xBF\xEF\xBB\xBF" ROOT "end\n", 1, 1,
                       "Unexpected character byte $EF"},
        BadDescription{"missing_field", ROOT "  object Probe1: TProbe\n  end\nend\n", 4, 1,
                       "no object for the field Probe2"},
        BadDescription{"string_for_integer", ROOT "  Value = 'one'\nend\n", 2, 11,
                       "Invalid value for property Value"},
        BadDescription{"integer_for_string", ROOT PROBE "    Text = 1\n" END, 3, 12,
                       "Invalid value for property Text"},
        BadDescription{"out_of_range", ROOT PROBE "    Small = 65536\n" END, 3, 13, "out of range"},
        BadDescription{"number_too_long", ROOT "  Value = 99999999999999999999\n", 2, 11,
                       "Number out of range"},
        BadDescription{"unterminated_string", ROOT PROBE "    Text = 'abc\n    end\n", 3, 12,
                       "Unterminated string"},
        BadDescription{"invalid_utf8", ROOT PROBE "    Text = 'a\xC3('\n", 3, 12,
                       "not valid UTF-8"},
        // A NUL ends a quoted string: #0 writes one.
        BadDescription{"nul_in_quotes", ROOT PROBE "    Text = 'a\0b'\n" END ""sv, 3, 12,
                       "Unterminated string"},
        BadDescription{"character_code_too_large", ROOT PROBE "    Text = #65536\n", 3, 12,
                       "Character code out of range"},
        BadDescription{"plus_without_string", ROOT PROBE "    Text = 'a' + 1\n", 3, 18,
                       "Expected a string after '+'"},
        BadDescription{"bad_character", ROOT "  Value = @\n", 2, 11, "Unexpected character '@'"},
        BadDescription{"float", ROOT "  Value = 1.5\n", 2, 11, "Floating-point"},
        BadDescription{"binary", ROOT "  Value = {00}\n", 2, 11, "Binary values"},
        BadDescription{"text_after_end", ROOT "end\nend\n", 3, 1, "Unexpected text after end"},
        BadDescription{"wrong_root_class", "object Root: TProbe\nend\n", 1, 14,
                       "not of a TProbeRoot"},
        BadDescription{"property_after_object", ROOT PROBE "  end\n  Value = 1\nend\n", 4, 3,
                       "Expected object or end"},
        BadDescription{"missing_equals", ROOT "  Value 1\nend\n", 2, 9, "Expected '='"},
        BadDescription{"inherited", "inherited Root: TProbeRoot\nend\n", 1, 1, "Inherited"},
        BadDescription{"class_not_a_component", ROOT "  object Probe1: TStrings\n  end\nend\n", 2,
                       18, "Class TStrings of Probe1 cannot be created"},
        BadDescription{"duplicate_name", ROOT PROBE "  end\n  object Probe1: TProbe\n  end\nend\n",
                       4, 18, "A component named Probe1 already exists"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, RefusesDeepNesting) {
  std::string text;
  // Counts up to and including the limit, so the objects go one level deeper than kMaxObjectDepth.
  for (int i = 0; i <= kMaxObjectDepth; ++i)
    text += "object P: TProbe\n";
  EXPECT_THROW(ParseDescription(text), EReadError);
}

TEST_F(ReaderTest, ParsesWithoutConstructingAnything) {
  // Parsing gives a tree of names and values and looks nothing up: TProbeRoot has no property B,
  // and the text is still accepted. The last line needs no line break.
  const TStoredObject root =
      ParseDescription("object A: TProbeRoot\n  B.C = 'v'\n  object D: TProbe\n  end\nend");
  EXPECT_EQ(root.Name, "A");
  EXPECT_EQ(root.ClassName, "TProbeRoot");
  ASSERT_EQ(root.Properties.size(), 1u);
  // The path is kept whole. It is taken apart when the value is applied.
  EXPECT_EQ(root.Properties[0].Name, "B.C");
  EXPECT_EQ(*root.Properties[0].Value.Get<std::u16string>(), u"v");
  ASSERT_EQ(root.Children.size(), 1u);
  EXPECT_EQ(root.Children[0].ClassName, "TProbe");
  EXPECT_EQ(g_live, 0) << "no probe was constructed";
}

}  // namespace
}  // namespace aafpack
