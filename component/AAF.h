// Type declarations of the AAF standard that the product identification uses.
#pragma once

#include <cstdint>
#include <string_view>

#include "classes/TypInfo.h"

namespace aafpack {

/// The product's release type, held in 32 bits.
enum TAAFProductReleaseType : std::uint32_t {
  kAAFVersionUnknown = 0,
  kAAFVersionReleased = 1,
  kAAFVersionDebug = 2,
  kAAFVersionPatched = 3,
  kAAFVersionBeta = 4,
  kAAFVersionPrivateBuild = 5,
};

inline constexpr std::string_view kAAFProductReleaseTypeNames[] = {
    "kAAFVersionUnknown", "kAAFVersionReleased", "kAAFVersionDebug",
    "kAAFVersionPatched", "kAAFVersionBeta",     "kAAFVersionPrivateBuild"};
inline constexpr TTypeInfo kAAFProductReleaseTypeInfo =
    EnumTypeInfo("TAAFProductReleaseType", kAAFProductReleaseTypeNames);
template <>
inline constexpr const TTypeInfo* kTypeInfo<TAAFProductReleaseType> = &kAAFProductReleaseTypeInfo;

/// The product version in the record form of the AAF standard.
struct TAAFProductVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t tertiary = 0;
  std::uint16_t patchLevel = 0;
  TAAFProductReleaseType type = kAAFVersionUnknown;

  friend bool operator==(const TAAFProductVersion&, const TAAFProductVersion&) = default;
};

}  // namespace aafpack
