// TextToInteger and ParseVersionString, checked against a reference built on
// std::from_chars for the texts that the decimal syntax covers.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <aafpack/AAFPack.h>

namespace {

using namespace aafpack;

struct TProbe : TAAFProductIdent {
  using TAAFProductIdent::ParseVersionString;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Blanks, an optional sign and decimal digits, and nothing else: what
// TextToInteger must give (a value within the signed 32-bit range, or a
// failure). Nothing for a text outside that syntax.
std::optional<std::optional<std::int32_t>> Decimal(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ')
    ++i;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return std::nullopt;
  for (std::size_t k = i; k < s.size(); ++k)
    if (!IsDigit(s[k])) return std::nullopt;
  std::int64_t magnitude = 0;
  const auto [end, error] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude);
  const std::int64_t v = negative ? -magnitude : magnitude;
  if (error != std::errc() || v < INT32_MIN || v > INT32_MAX) return std::optional<std::int32_t>();
  return std::optional<std::int32_t>(static_cast<std::int32_t>(v));
}

// The version scan for texts of digits and full stops only.
bool Version(std::string_view s, std::uint16_t (&n)[3]) {
  if (s.empty() || s[0] == '.') return false;
  std::size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    if (start > s.size()) {  // the text ended before this number: it is 0
      n[k] = 0;
      continue;
    }
    const std::size_t stop = std::min(s.find('.', start), s.size());
    std::int64_t v = 0;
    const auto [end, error] = std::from_chars(s.data() + start, s.data() + stop, v);
    if (stop == start || error != std::errc() || v > INT32_MAX) return false;
    n[k] = static_cast<std::uint16_t>(v);
    start = stop + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int32_t converted = 0;
  const bool accepted = TextToInteger(text, converted);
  const auto value = accepted ? std::optional<std::int32_t>(converted) : std::nullopt;
  if (const auto expected = Decimal(text); expected && *expected != value) std::abort();

  const std::u16string wide(text.begin(), text.end());
  std::uint16_t n[3] = {111, 222, 333};
  const bool ok = TProbe::ParseVersionString(wide, n[0], n[1], n[2]);
  if (text.find_first_not_of("0123456789.") == std::string_view::npos) {
    std::uint16_t r[3] = {111, 222, 333};
    const bool expected = Version(text, r);
    if (expected != ok || n[0] != r[0] || n[1] != r[1] || n[2] != r[2]) std::abort();
  }
  return 0;
}
