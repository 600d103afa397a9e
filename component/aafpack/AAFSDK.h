// The hand-off to the AAF SDK: the component's identification as the SDK's
// own record, and release types both ways. Include it after the SDK's AAF.h
// (which brings its AAFTypes.h):
//
//   #include <AAF.h>
//   #include <aafpack/AAFSDK.h>
//
// A new file copies the identification during the call that makes it, so a
// temporary is enough:
//
//   AAFFileOpenNewModify(L"out.aaf", 0, aafpack::TAAFSDKIdentification(ident).Record(), &file);
//
// An existing file opened to modify (AAFCreateAAFFileOnRawStorage of an
// existing storage) keeps the record's pointers until IAAFFile::Open returns:
//
//   aafpack::TAAFSDKIdentification sdk(ident);  // lives until Open has returned
//   AAFCreateAAFFileOnRawStorage(storage, kAAFFileExistence_existing, kAAFFileAccess_modify,
//                                nullptr, 0, sdk.Record(), &file);
//   file->Open();
#pragma once

#if !defined(__AAFTypes_h__) && !defined(AAFPACK_AAF_SDK_INCLUDED)
#error \
    "<aafpack/AAFSDK.h> needs the AAF SDK's declarations: include the SDK's AAF.h before it (or define AAFPACK_AAF_SDK_INCLUDED where its AAFTypes.h has another guard)"
#else

#include <bit>
#include <cstddef>
#include <type_traits>

#include <aafpack/AAFPack.h>

namespace aafpack {
namespace sdk_layout {

// Whether a member of ours and the SDK's is the same type: the same type, or
// integers (or enumerations) of the same size and signedness, as the SDK's
// typedefs of them may name other integer types; pointers to the same.
template <class Ours, class Theirs>
constexpr bool SameType() {
  if constexpr (std::is_same_v<Ours, Theirs>) {
    return true;
  } else if constexpr (std::is_pointer_v<Ours> && std::is_pointer_v<Theirs>) {
    return SameType<std::remove_pointer_t<Ours>, std::remove_pointer_t<Theirs> >();
  } else if constexpr (std::is_array_v<Ours> && std::is_array_v<Theirs>) {
    return std::extent_v<Ours> == std::extent_v<Theirs> &&
           SameType<std::remove_extent_t<Ours>, std::remove_extent_t<Theirs> >();
  } else if constexpr ((std::is_integral_v<Ours> || std::is_enum_v<Ours>)&&(
                           std::is_integral_v<Theirs> || std::is_enum_v<Theirs>)) {
    using O = std::conditional_t<std::is_enum_v<Ours>, std::underlying_type<Ours>,
                                 std::type_identity<Ours> >;
    using T = std::conditional_t<std::is_enum_v<Theirs>, std::underlying_type<Theirs>,
                                 std::type_identity<Theirs> >;
    return sizeof(Ours) == sizeof(Theirs) &&
           std::is_signed_v<typename O::type> == std::is_signed_v<typename T::type>;
  } else {
    return false;  // the records are checked member by member below
  }
}

}  // namespace sdk_layout

// One member of ours and of the SDK's: at the same offset, of the same size
// and type.
#define AAFPACK_SAME_MEMBER(ours, theirs, member, type_check)                       \
  static_assert(offsetof(ours, member) == offsetof(theirs, member) &&               \
                    sizeof(ours::member) == sizeof(theirs::member) && (type_check), \
                "the SDK's " #theirs "::" #member                                   \
                " is not laid out as aafpack's: this "                              \
                "header does not fit this SDK")
#define AAFPACK_SAME_SCALAR(ours, theirs, member) \
  AAFPACK_SAME_MEMBER(ours, theirs, member,       \
                      (sdk_layout::SameType<decltype(ours::member), decltype(theirs::member)>()))

AAFPACK_SAME_SCALAR(aaf::aafUID_t, ::aafUID_t, Data1);
AAFPACK_SAME_SCALAR(aaf::aafUID_t, ::aafUID_t, Data2);
AAFPACK_SAME_SCALAR(aaf::aafUID_t, ::aafUID_t, Data3);
AAFPACK_SAME_SCALAR(aaf::aafUID_t, ::aafUID_t, Data4);
static_assert(sizeof(aaf::aafUID_t) == sizeof(::aafUID_t));

AAFPACK_SAME_SCALAR(aaf::aafProductVersion_t, ::aafProductVersion_t, major);
AAFPACK_SAME_SCALAR(aaf::aafProductVersion_t, ::aafProductVersion_t, minor);
AAFPACK_SAME_SCALAR(aaf::aafProductVersion_t, ::aafProductVersion_t, tertiary);
AAFPACK_SAME_SCALAR(aaf::aafProductVersion_t, ::aafProductVersion_t, patchLevel);
AAFPACK_SAME_SCALAR(aaf::aafProductVersion_t, ::aafProductVersion_t, type);
static_assert(sizeof(aaf::aafProductVersion_t) == sizeof(::aafProductVersion_t));

AAFPACK_SAME_SCALAR(aaf::aafProductIdentification_t, ::aafProductIdentification_t, companyName);
AAFPACK_SAME_SCALAR(aaf::aafProductIdentification_t, ::aafProductIdentification_t, productName);
AAFPACK_SAME_SCALAR(aaf::aafProductIdentification_t, ::aafProductIdentification_t,
                    productVersionString);
AAFPACK_SAME_MEMBER(
    aaf::aafProductIdentification_t, ::aafProductIdentification_t, productID,
    (std::is_same_v<decltype(::aafProductIdentification_t::productID), ::aafUID_t>));
AAFPACK_SAME_SCALAR(aaf::aafProductIdentification_t, ::aafProductIdentification_t, platform);
AAFPACK_SAME_MEMBER(aaf::aafProductIdentification_t, ::aafProductIdentification_t, productVersion,
                    (std::is_same_v<decltype(::aafProductIdentification_t::productVersion),
                                    ::aafProductVersion_t*>));
static_assert(sizeof(aaf::aafProductIdentification_t) == sizeof(::aafProductIdentification_t));

#undef AAFPACK_SAME_SCALAR
#undef AAFPACK_SAME_MEMBER

/// The release type that the SDK's record carries for `type`.
constexpr ::aafProductReleaseType_t ToAAFSDK(TAAFProductReleaseType type) noexcept {
  return static_cast< ::aafProductReleaseType_t>(type);
}
/// The component's release type for the SDK's (aafProductReleaseType_t, or
/// one of the SDK's enumerators).
constexpr TAAFProductReleaseType FromAAFSDK(::aafProductReleaseType_t type) noexcept {
  return static_cast<TAAFProductReleaseType>(type);
}

/// The identification of a component as the SDK's own
/// aafProductIdentification_t: owns a TAAFProductIdentification (the texts
/// and the product version as they stood when it was made) and a record of
/// the SDK's types that points into it, valid while this object lives. A
/// temporary lives through the call it is made in, which is enough where
/// the SDK makes a new file (AAFFileOpenNewModify, and
/// AAFCreateAAFFileOnRawStorage of a new storage): it copies the record
/// during the call. Where it opens an existing file to modify
/// (AAFCreateAAFFileOnRawStorage of an existing storage), keep this object
/// until IAAFFile::Open has returned: the SDK keeps the record's pointers
/// until then.
class TAAFSDKIdentification {
 public:
  explicit TAAFSDKIdentification(const TAAFProductIdent& ident)
      : TAAFSDKIdentification(TAAFProductIdentification(ident)) {}
  explicit TAAFSDKIdentification(const TAAFProductIdentification& identification)
      : identification_(identification) {
    Bind();
  }
  TAAFSDKIdentification(const TAAFSDKIdentification& other)
      : identification_(other.identification_) {
    Bind();
  }
  TAAFSDKIdentification& operator=(const TAAFSDKIdentification& other) {
    identification_ = other.identification_;
    Bind();
    return *this;
  }

  /// The record, for the SDK's functions, which take it by pointer.
  ::aafProductIdentification_t* Record() noexcept { return &record_; }
  const ::aafProductIdentification_t* Record() const noexcept { return &record_; }

 private:
  // The SDK's objects are made from ours by value, so that the SDK reads
  // objects of its own types.
  void Bind() {
    const aaf::aafProductIdentification_t& ours = *identification_.Record();
    version_ = std::bit_cast< ::aafProductVersion_t>(*ours.productVersion);
    record_ = std::bit_cast< ::aafProductIdentification_t>(ours);
    record_.productVersion = &version_;
  }

  TAAFProductIdentification identification_;
  ::aafProductVersion_t version_{};
  ::aafProductIdentification_t record_{};
};

}  // namespace aafpack

#endif
