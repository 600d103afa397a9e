// Result codes of the AAF standard's interfaces. Nothing in the product
// identification returns them; they are declared for applications that pass
// the identification on to an AAF file writer.
#pragma once

#include <cstdint>

namespace aafpack {

// The SDK defines AAFRESULT_SUCCESS, _SUCCEEDED and _FAILED as macros, so
// these names are spelt so that no macro of it can reach them.

namespace aaf {
/// A result code: negative values are failures. (In aafpack::aaf, beside
/// the standard's other declarations, so that `using namespace aafpack;`
/// does not set it beside the SDK's own AAFRESULT.)
using AAFRESULT = std::int32_t;
}  // namespace aaf

/// The result that reports success.
inline constexpr aaf::AAFRESULT kAAFResultSuccess = 0;

/// True for a result that reports success.
constexpr bool AAFResultSucceeded(aaf::AAFRESULT result) {
  return result >= 0;
}
/// True for a result that reports a failure.
constexpr bool AAFResultFailed(aaf::AAFRESULT result) {
  return result < 0;
}

}  // namespace aafpack
