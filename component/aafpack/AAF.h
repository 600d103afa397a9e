// Type declarations of the AAF standard that the product identification uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include <aafpack/TypInfo.h>

namespace aafpack {

/// The declarations of the AAF standard, by the names that the AAF SDK gives
/// them, with the SDK's layout. They stand in a namespace of their own so
/// that `using namespace aafpack;` brings none of them beside the SDK's own:
/// write `aafpack::aaf::kAAFVersionBeta`, `TAAFProductReleaseType::kAAFVersionBeta`,
/// or `using namespace aafpack::aaf;` in code that does not include the SDK.
namespace aaf {

/// The product's release type, held in 32 bits.
enum TAAFProductReleaseType : std::uint32_t {
  kAAFVersionUnknown = 0,
  kAAFVersionReleased = 1,
  kAAFVersionDebug = 2,
  kAAFVersionPatched = 3,
  kAAFVersionBeta = 4,
  kAAFVersionPrivateBuild = 5,
};

}  // namespace aaf

using aaf::TAAFProductReleaseType;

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
  TAAFProductReleaseType type = aaf::kAAFVersionUnknown;

  friend bool operator==(const TAAFProductVersion&, const TAAFProductVersion&) = default;
};

// The identification record that an AAF file writer takes
// (AAFFileOpenNewModify), declared as the AAF SDK declares it, with the same
// layout and types; <aafpack/AAFSDK.h>, included after the SDK's own header,
// hands it over as the SDK's.
namespace aaf {

using aafUInt8 = std::uint8_t;
using aafUInt16 = std::uint16_t;
using aafUInt32 = std::uint32_t;
using aafInt32 = std::int32_t;
/// The SDK's character: 2 bytes on Windows, 4 on Linux; it holds one UTF-16
/// code unit on both.
using aafCharacter = wchar_t;

/// A UID in the GUID layout.
struct aafUID_t {
  aafUInt32 Data1;
  aafUInt16 Data2;
  aafUInt16 Data3;
  aafUInt8 Data4[8];

  friend bool operator==(const aafUID_t&, const aafUID_t&) = default;
};

/// The release types 0 to 5 (TAAFProductReleaseType) as the SDK holds them.
using aafProductReleaseType_t = aafInt32;

/// The product version record (TAAFProductVersion as the SDK declares it).
struct aafProductVersion_t {
  aafUInt16 major;
  aafUInt16 minor;
  aafUInt16 tertiary;
  aafUInt16 patchLevel;
  aafProductReleaseType_t type;
};

/// Who wrote an AAF file.
struct aafProductIdentification_t {
  aafCharacter* companyName;
  aafCharacter* productName;
  aafCharacter* productVersionString;
  aafUID_t productID;
  aafCharacter* platform;
  aafProductVersion_t* productVersion;
};

// The SDK's record by type as well as by layout: a char16_t character or an
// unsigned release type would lay out alike and still differ from it.
static_assert(std::is_same_v<aafCharacter, wchar_t>);
static_assert(std::is_same_v<aafProductReleaseType_t, std::int32_t>);
static_assert(std::is_same_v<decltype(aafUID_t::Data1), std::uint32_t> &&
              std::is_same_v<decltype(aafUID_t::Data2), std::uint16_t> &&
              std::is_same_v<decltype(aafUID_t::Data3), std::uint16_t> &&
              std::is_same_v<decltype(aafUID_t::Data4), std::uint8_t[8]>);
static_assert(std::is_same_v<decltype(aafProductVersion_t::major), std::uint16_t> &&
              std::is_same_v<decltype(aafProductVersion_t::minor), std::uint16_t> &&
              std::is_same_v<decltype(aafProductVersion_t::tertiary), std::uint16_t> &&
              std::is_same_v<decltype(aafProductVersion_t::patchLevel), std::uint16_t> &&
              std::is_same_v<decltype(aafProductVersion_t::type), aafProductReleaseType_t>);
static_assert(
    std::is_same_v<decltype(aafProductIdentification_t::companyName), aafCharacter*> &&
    std::is_same_v<decltype(aafProductIdentification_t::productName), aafCharacter*> &&
    std::is_same_v<decltype(aafProductIdentification_t::productVersionString), aafCharacter*> &&
    std::is_same_v<decltype(aafProductIdentification_t::productID), aafUID_t> &&
    std::is_same_v<decltype(aafProductIdentification_t::platform), aafCharacter*> &&
    std::is_same_v<decltype(aafProductIdentification_t::productVersion), aafProductVersion_t*>);
static_assert(sizeof(aafUID_t) == 16 && offsetof(aafUID_t, Data2) == 4 &&
              offsetof(aafUID_t, Data3) == 6 && offsetof(aafUID_t, Data4) == 8);
static_assert(sizeof(aafProductVersion_t) == 12 && offsetof(aafProductVersion_t, minor) == 2 &&
              offsetof(aafProductVersion_t, tertiary) == 4 &&
              offsetof(aafProductVersion_t, patchLevel) == 6 &&
              offsetof(aafProductVersion_t, type) == 8);
static_assert(offsetof(aafProductIdentification_t, productName) == sizeof(void*) &&
              offsetof(aafProductIdentification_t, productVersionString) == 2 * sizeof(void*) &&
              offsetof(aafProductIdentification_t, productID) == 3 * sizeof(void*) &&
              offsetof(aafProductIdentification_t, platform) == 3 * sizeof(void*) + 16 &&
              offsetof(aafProductIdentification_t, productVersion) == 4 * sizeof(void*) + 16 &&
              sizeof(aafProductIdentification_t) == 5 * sizeof(void*) + 16);

}  // namespace aaf
}  // namespace aafpack
