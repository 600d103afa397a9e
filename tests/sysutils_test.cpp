// The run-time library's integer text conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <aafpack/SysUtils.h>

namespace aafpack {
namespace {

// --- TextToInteger -----------------------------------------------------------

struct IntegerCase {
  // Becomes the last part of the test's name in GoogleTest, so it must be unique in the list and
  // hold letters, digits and underscores alone.
  const char* name;
  const char* text;
  // Empty where the text must be refused.
  std::optional<std::int32_t> value;
};

class TextToIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

// Starts from 12345 so that a refusal that still writes to its output shows up: the value must
// come back as it went in.
std::optional<std::int32_t> Converted(std::string_view text) {
  std::int32_t value = 12345;
  if (TextToInteger(text, value)) return value;
  EXPECT_EQ(value, 12345) << "written on a failure";
  return std::nullopt;
}

// The quotes in the message make leading and trailing blanks visible when a case fails.
TEST_P(TextToIntegerTest, ConvertsExactlyTheAcceptedSyntax) {
  EXPECT_EQ(Converted(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

constexpr std::nullopt_t kFails = std::nullopt;

// Decimal texts must fit the signed range, while hexadecimal ones may fill all 32 bits and are
// read as a bit pattern: $FFFFFFFF is -1, and a minus sign then turns it into 1. Eight significant
// digits are the limit, so $100000000 fails but $000000001 gives 1. Blanks are accepted in front
// and nowhere else.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextToIntegerTest,
    ::testing::Values(
        IntegerCase{"zero", "0", 0}, IntegerCase{"decimal", "453", 453},
        IntegerCase{"leading_zero_is_decimal", "010", 10}, IntegerCase{"plus", "+7", 7},
        IntegerCase{"minus", "-1", -1}, IntegerCase{"leading_blanks", "   42", 42},
        IntegerCase{"int32_max", "2147483647", 2147483647},
        IntegerCase{"int32_min", "-2147483648", INT32_MIN},
        IntegerCase{"above_int32_max", "2147483648", kFails},
        IntegerCase{"below_int32_min", "-2147483649", kFails},
        IntegerCase{"far_beyond", "4294967296", kFails},
        IntegerCase{"many_digits", "00000000000000000000000000000000012", 12},
        IntegerCase{"dollar", "$A", 10}, IntegerCase{"x", "x1f", 31}, IntegerCase{"X", "X1F", 31},
        IntegerCase{"0x", "0x10", 16}, IntegerCase{"0X", "0X1f", 31},
        IntegerCase{"hex_all_ones", "$FFFFFFFF", -1}, IntegerCase{"minus_hex", "-$1", -1},
        IntegerCase{"minus_hex_all_ones", "-$FFFFFFFF", 1},
        IntegerCase{"hex_min", "$80000000", INT32_MIN},
        IntegerCase{"hex_nine_digits", "$100000000", kFails},
        IntegerCase{"hex_leading_zeros_do_not_count", "$000000001", 1},
        IntegerCase{"hex_sign_then_prefix", "+0x7fffffff", 2147483647},
        IntegerCase{"empty", "", kFails}, IntegerCase{"blanks_only", "   ", kFails},
        IntegerCase{"sign_only", "-", kFails}, IntegerCase{"prefix_only", "$", kFails},
        IntegerCase{"0x_only", "0x", kFails}, IntegerCase{"two_signs", "+-1", kFails},
        IntegerCase{"blank_after_sign", "- 1", kFails}, IntegerCase{"trailing_blank", "7 ", kFails},
        IntegerCase{"tab", "\t7", kFails}, IntegerCase{"letter_after", "12a", kFails},
        IntegerCase{"hex_digit_g", "$1G", kFails}, IntegerCase{"full_stop", ".1", kFails},
        IntegerCase{"decimal_point", "1.0", kFails},
        IntegerCase{"octal_prefix_is_not", "0o7", kFails},
        IntegerCase{"non_ascii", "\xC2\xB9", kFails}),
    [](const auto& info) { return std::string(info.param.name); });

// Cuts views out of longer buffers, where the character after the view would change the result.
// The first two characters of "12345" must give 12. The first one of "0x" must give 0, since a
// look at the x would make it a bare prefix, which is refused.
TEST(TextToIntegerTest, NeverReadsPastItsInput) {
  const std::string buffer = "12345";
  EXPECT_EQ(Converted(std::string_view(buffer).substr(0, 2)), 12);
  EXPECT_EQ(Converted(std::string_view(buffer).substr(0, 0)), kFails);
  const std::string hex = "0x";
  EXPECT_EQ(Converted(std::string_view(hex).substr(0, 1)), 0);
}

}  // namespace
}  // namespace aafpack
