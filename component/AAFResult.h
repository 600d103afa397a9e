// Result codes of the AAF standard's interfaces. Nothing in the product
// identification returns them; they are declared for applications that pass
// the identification on to an AAF file writer.
#pragma once

#include <cstdint>

namespace aafpack {

/// A result code: negative values are failures.
using AAFRESULT = std::int32_t;

inline constexpr AAFRESULT AAFRESULT_SUCCESS = 0;

/// True for a result that reports success.
constexpr bool AAFRESULT_SUCCEEDED(AAFRESULT result) {
  return result >= 0;
}
/// True for a result that reports a failure.
constexpr bool AAFRESULT_FAILED(AAFRESULT result) {
  return result < 0;
}

}  // namespace aafpack
