// TAAFProductIdent with its protected members open to tests and benchmarks.
#pragma once

#include <string>

#include <aafpack/AAFPack.h>

namespace aafpack::testing {

class TProbeIdent : public TAAFProductIdent {
 public:
  using TAAFProductIdent::BuildVersionString;
  using TAAFProductIdent::IsValidUIDString;
  using TAAFProductIdent::ParseVersionString;
  using TAAFProductIdent::RefreshFromExecutable;
  using TAAFProductIdent::TAAFProductIdent;

  /// Puts the component into a state without going through the write rules.
  void Set(std::u16string company, std::u16string product, std::u16string version,
           std::uint16_t major, std::uint16_t minor, std::uint16_t tertiary) {
    company_name_ = std::move(company);
    product_name_ = std::move(product);
    version_string_ = std::move(version);
    major_ = major, minor_ = minor, tertiary_ = tertiary;
  }
  void Flags(bool use_exe_name, bool use_exe_version) {
    use_exe_name_ = use_exe_name;
    use_exe_version_ = use_exe_version;
  }
  void Platform(std::u16string platform) { platform_ = std::move(platform); }
};

}  // namespace aafpack::testing
