// aafident show: the test window without a screen.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <aafpack/TypInfo.h>

namespace aafpack {

/// A write of a property of AAFProductIdent1, its value already in the
/// property's type; or, without a property, clicks of "Try Version".
struct TAction {
  const TPropInfo* property = nullptr;
  TValue value;
  int clicks = 0;
  std::string option;  ///< as given: "--set NAME=VALUE", "--click N"
};

struct TShowOptions {
  std::string description_file;  ///< empty: the built-in description
  std::string exe;               ///< the executable whose version information the refresh reads
  bool design = false;           ///< read as a form designer does
  bool json = false;             ///< the component's values as JSON instead of the memo
  std::vector<TAction> actions;  ///< in the order given
};

/// `NAME=VALUE` as a write of one of the component's twelve properties;
/// raises CLI::ValidationError when it names none or VALUE does not fit.
TAction ParseSet(const std::string& text);

/// Creates the test window as the test application does (or as a form
/// designer reads it), performs the actions in order and prints the memo or
/// the JSON. Returns 0, 1 when the description fails to read, or 3 when an
/// action was refused (shown as the standard display shows it).
int Show(const TShowOptions& options, std::ostream& out, std::ostream& err);

}  // namespace aafpack
