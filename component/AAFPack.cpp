#include "component/AAFPack.h"

namespace aafpack {

const TClass& TAAFProductIdent::StaticClass() {
  using T = TAAFProductIdent;
  static const TClass cls =
      TClassBuilder<T>("TAAFProductIdent", TComponent::StaticClass())
          .Property("AAFProductName", &T::AAFProductName, &T::SetAAFProductName)
          .Property("AAFCompanyName", &T::AAFCompanyName, &T::SetAAFCompanyName)
          .Property("AAFVersionString", &T::AAFVersionString, &T::SetAAFVersionString)
          .Property("AAFVersionMajor", &T::AAFVersionMajor, &T::SetAAFVersionMajor)
          .Default(1)
          .Property("AAFVersionMinor", &T::AAFVersionMinor, &T::SetAAFVersionMinor)
          .Default(0)
          .Property("AAFVersionTertiary", &T::AAFVersionTertiary, &T::SetAAFVersionTertiary)
          .Default(0)
          .Property("AAFPatchLevel", &T::AAFPatchLevel, &T::SetAAFPatchLevel)
          .Default(0)
          .Property("AAFProductRelease", &T::AAFProductRelease, &T::SetAAFProductRelease)
          .Default(kAAFVersionUnknown)
          .Property("AAFPlatform", &T::AAFPlatform, &T::SetAAFPlatform)
          .Property("AAFProductUIDString", &T::AAFProductUIDString, &T::SetAAFProductUIDString)
          .Property("UseExeVersionString", &T::UseExeVersionString, &T::SetUseExeVersionString)
          .Default(false)
          .Property("UseExeName", &T::UseExeName, &T::SetUseExeName)
          .Default(false);
  return cls;
}

namespace {
const TRegisterClass<TAAFProductIdent> registration;
}

TAAFProductIdent::TAAFProductIdent(TComponent* owner) : TComponent(owner) {
  platform_ = u"OS_WINDOWS";
  version_string_ = u"1.0.0.0";
  major_ = 1;
}

TAAFProductIdent::~TAAFProductIdent() = default;

void TAAFProductIdent::SetAAFProductName(const std::u16string& value) {
  product_name_ = value;
}
void TAAFProductIdent::SetAAFCompanyName(const std::u16string& value) {
  company_name_ = value;
}
void TAAFProductIdent::SetAAFVersionString(const std::u16string& value) {
  version_string_ = value;
}
void TAAFProductIdent::SetAAFVersionMajor(std::uint16_t value) {
  major_ = value;
}
void TAAFProductIdent::SetAAFVersionMinor(std::uint16_t value) {
  minor_ = value;
}
void TAAFProductIdent::SetAAFVersionTertiary(std::uint16_t value) {
  tertiary_ = value;
}
void TAAFProductIdent::SetAAFPatchLevel(std::uint16_t value) {
  patch_level_ = value;
}
void TAAFProductIdent::SetAAFProductRelease(TAAFProductReleaseType value) {
  product_release_ = value;
}
void TAAFProductIdent::SetAAFPlatform(const std::u16string& value) {
  platform_ = value;
}
void TAAFProductIdent::SetAAFProductUIDString(const std::string& value) {
  product_uid_ = value;
}
void TAAFProductIdent::SetUseExeVersionString(bool value) {
  use_exe_version_ = value;
}
void TAAFProductIdent::SetUseExeName(bool value) {
  use_exe_name_ = value;
}

}  // namespace aafpack
