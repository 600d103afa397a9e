// Long random sequences of property writes, checking the write rules'
// invariants after every step. Seeded: a failure names its seed and step.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include <aafpack/AAFPack.h>
#include "platform/Platform.h"
#include "support/Fixtures.h"
#include "support/ProbeIdent.h"

namespace aafpack {
namespace {

using testing::TProbeIdent;

// Everything a write could change: the published values (integers and
// texts, all of them) and the snapshot.
using TPlain = std::variant<std::int64_t, std::u16string, std::string>;
// The values are kept unconverted, so a lone surrogate or a byte above 127 is compared exactly.
struct TState {
  std::vector<TPlain> values;
  TAAFProductVersion snapshot;
  friend bool operator==(const TState&, const TState&) = default;
};
// A TValue holds one alternative, so at most one of the three tests adds an entry. A value of
// another kind would be left out of the comparison.
TState StateOf(const TAAFProductIdent& c) {
  TState s{{}, c.ProductVersion()};
  for (const TPropInfo* p : c.ClassType().PublishedProperties()) {
    const TValue v = p->Get(c);
    if (auto* n = std::get_if<std::int64_t>(&v)) s.values.emplace_back(*n);
    if (auto* w = std::get_if<std::u16string>(&v)) s.values.emplace_back(*w);
    if (auto* a = std::get_if<std::string>(&v)) s.values.emplace_back(*a);
  }
  return s;
}

class TValues {
 public:
  explicit TValues(std::uint32_t seed) : random_(seed) {}

  // Gives 0 to n - 1. n must be at least 1, since the distribution needs a lower bound no greater
  // than the upper one.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // The version string and the UID are picked out by name because they have a format of their own;
  // the kind alone would give them arbitrary text. The other properties are served by kind.
  TValue For(const TPropInfo& p, const TAAFProductIdent& c) {
    if (p.Name == "AAFVersionString") return VersionText();
    if (p.Name == "AAFProductUIDString") return UID(c);
    switch (p.Type->Kind) {
      case TTypeKind::WString: {
        static const std::u16string texts[] = {u"", u"Kestrin", u"Caf\u00e9", u"OS_WINDOWS",
                                               std::u16string(1, char16_t(0xD800))};
        return texts[Pick(5)];
      }
      case TTypeKind::Integer:
        // One draw in eight stays within 0 to 2, so small numbers and repeated values turn up
        // often enough among the 65536 possible ones.
        return std::int64_t{Pick(8) == 0 ? Pick(3) : Pick(65536)};
      case TTypeKind::Enumeration:
        // MaxValue is itself a legal value, hence the + 1 for a bound that Pick leaves out.
        return std::int64_t{Pick(int(p.Type->MaxValue) + 1)};
      default:
        // A published property of a further kind fails the test here until it gets values of its
        // own.
        ADD_FAILURE() << p.Name;
        return std::int64_t{0};
    }
  }

 private:
  std::u16string VersionText() {
    static const char16_t* texts[] = {
        u"1.0.0.0", u"7.0.4.453", u"2.9.3.4", u"2.9",    u"7",     u"0x10.$A.010",   u"70000.1.2",
        u"",        u"1..3",      u"2.",      u".1.2.3", u"a.b.c", u"4294967296.0.0"};
    // Two draws in three take a fixed text, from plain versions to empty parts, prefixed numbers
    // and numbers too big for 16 or 32 bits. The argument must match the 13 entries.
    if (Pick(3) > 0) return texts[Pick(13)];
    std::u16string text;
    // Builds 0 to 9 characters from the 16 in the literal, so the result may be empty, and may be
    // a valid version by chance.
    for (int n = Pick(10); n > 0; --n)
      text += u"0123456789.x$- +"[Pick(16)];
    return text;
  }
  std::string UID(const TAAFProductIdent& c) {
    switch (Pick(4)) {
      // The held text, which is accepted without a check even when it is still empty.
      case 0:
        return c.AAFProductUIDString();
      case 1: {
        std::string uid = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
        for (char& ch : uid)
          if (ch == 'X') ch = "0123456789abcdefABCDEF"[Pick(22)];
        return uid;
      }
      case 2: {
        std::string uid = "{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}";
        // Damages one of the 38 characters. The result can still be valid, for example when a dash
        // lands on index 9, where a dash already stands.
        uid[std::size_t(Pick(38))] = "G-{} \x80"[Pick(6)];
        return uid;
      }
      default:
        // Up to 39 letters without braces; the right length of 38 can come up, but not the right
        // form.
        return std::string(std::size_t(Pick(40)), 'A');
    }
  }
  std::mt19937 random_;
};

struct TSequence {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  bool designing;
  const char* fixture;
};

class WriteSequenceTest : public ::testing::TestWithParam<TSequence> {};

TEST_P(WriteSequenceTest, KeepsTheRulesInvariants) {
  const TSequence& sequence = GetParam();
  const TExecutableNameScope exe(testing::Fixture(sequence.fixture));
  // The component's own published properties, as its class table lists them.
  auto properties = TAAFProductIdent::StaticClass().PublishedProperties();
  // Drops the inherited properties, which relies on the class table listing them first.
  // `properties` is a copy, so the table itself keeps them.
  properties.erase(
      properties.begin(),
      properties.begin() + std::ptrdiff_t(TComponent::StaticClass().PublishedProperties().size()));
  // An empty list would also leave Pick without a valid range.
  ASSERT_FALSE(properties.empty());
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    TComponent owner(nullptr);
    owner.SetDesigning(sequence.designing);
    // The probe class gives the test the component's own version parser and UID check, used below.
    auto& c = *new TProbeIdent(&owner);
    TValues values(seed);
    for (int step = 0; step < 3000; ++step) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
      const TState before = StateOf(c);
      // About one step in fifty calls Loaded instead of writing, so refreshes fall between writes
      // in any state.
      if (values.Pick(50) == 0) {
        c.Loaded();
      } else {
        const TPropInfo& p = *properties[std::size_t(values.Pick(int(properties.size())))];
        const TValue value = values.For(p, c);
        try {
          // A refusal is an ordinary outcome here, as many of the values are invalid. It must
          // leave the state as it was, and an exception of another type fails the test.
          p.Set(c, value);
        } catch (const EAAFPackFailure&) {
          ASSERT_TRUE(StateOf(c) == before) << "a refused write of " << p.Name;
        }
      }
      // Skipped while the switch is on. Once it is cleared, the version that a refresh left behind
      // has to pass as well: a text such as 1.0.0.1237 must parse to the numbers held, 1, 0 and 0.
      if (!c.UseExeVersionString()) {
        std::uint16_t major = 0, minor = 0, tertiary = 0;
        ASSERT_TRUE(TProbeIdent::ParseVersionString(c.AAFVersionString(), major, minor, tertiary))
            << platform::WideToAnsi(c.AAFVersionString());
        ASSERT_EQ(major, c.AAFVersionMajor());
        ASSERT_EQ(minor, c.AAFVersionMinor());
        ASSERT_EQ(tertiary, c.AAFVersionTertiary());
      }
      // An empty UID is allowed because a new component holds one until the first accepted write.
      ASSERT_TRUE(c.AAFProductUIDString().empty() ||
                  TProbeIdent::IsValidUIDString(c.AAFProductUIDString()))
          << c.AAFProductUIDString();
    }
  }
}

// The same steps run with and without design mode, and with executables that do and do not carry
// version information, because the setters and Loaded depend on both.
INSTANTIATE_TEST_SUITE_P(Components, WriteSequenceTest,
                         ::testing::Values(TSequence{"run_time", false, "vi_testapp"},
                                           TSequence{"run_time_no_info", false, "vi_none"},
                                           TSequence{"run_time_us_table", false, "vi_us_only"},
                                           TSequence{"designer", true, "vi_testapp"},
                                           TSequence{"designer_no_info", true, "vi_none"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aafpack
