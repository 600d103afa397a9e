// IsValidUIDString against a regular expression of the braced form.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include <aafpack/AAFPack.h>

namespace {
// The using-declaration lets the target name the check through this type; no object is made.
struct TProbe : aafpack::TAAFProductIdent {
  using TAAFProductIdent::IsValidUIDString;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the pattern is compiled once and not for every input.
  static const std::regex form(
      "\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}");
  const std::string text(reinterpret_cast<const char*>(data), size);
  // regex_match takes the whole text: a braced form with one byte more, even a zero, must be
  // refused.
  if (TProbe::IsValidUIDString(text) != std::regex_match(text, form)) std::abort();
  return 0;
}
