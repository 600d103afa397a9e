// Any bytes as a stored description of the test window: a form or a clean
// EReadError, never anything else.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "testapp/Unit1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace aafpack;
  auto form = std::make_unique<TTestForm>(nullptr);
  try {
    ReadComponent(*form, std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EReadError& e) {
    if (std::string_view(e.what()).empty()) std::abort();
  }
  return 0;
}
