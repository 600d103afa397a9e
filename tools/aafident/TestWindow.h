// The test window as `show` makes it: its description read, its component's
// properties written and its button clicked in the order given. Shared by
// the subcommands that take the component as `show` does.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <aafpack/TypInfo.h>
#include "testapp/Unit1.h"
#include "tools/aafident/Command.h"

namespace aafpack {

/// A write of a property of AAFProductIdent1, its value already in the
/// property's type (--set); or, without a property, clicks of "Try Version"
/// (--click).
struct TAction {
  const TPropInfo* property = nullptr;
  TValue value;
  int clicks = 0;
  std::string option;  ///< as given: "--set NAME=VALUE", "--click N"
};

/// How the window is made.
struct TWindowOptions {
  std::string description_file;  ///< empty: the built-in description
  std::string exe;               ///< the executable whose version information the refresh reads
  bool design = false;           ///< read as a form designer does
  std::vector<TAction> actions;  ///< in the order given
  /// A refused action, or a write that the component passes over, stops the
  /// run before `use` (for a run that changes files).
  bool strict = false;
};

/// Applies `actions` to `ident` in order (a click clicks `form`'s button);
/// each refused one, and each write the component passes over, is said on
/// `err`. Gives whether any was refused: with `strict`, any not applied too.
bool ApplyActions(const std::vector<TAction>& actions, TAAFProductIdent& ident, TTestForm* form,
                  bool strict, std::ostream& err);

/// The published properties that TAAFProductIdent itself declares.
std::vector<const TPropInfo*> ComponentProperties();

/// `NAME=VALUE` as a write of one of the component's own properties; raises
/// EUsageError naming the option where there is no such property or the
/// value does not fit it.
TAction ParseSet(const std::string& text);

/// The help of --set; `clicks` where the command takes --click too.
std::string SetHelp(bool clicks = true);

/// Makes the window, then hands it to `use`. `missing` says what the run
/// needs of the window that the form lacks ("Memo: ..."), or nothing. Each
/// refused action is said on `err` and the run goes on (see `strict`). Failure when the
/// description does not read or lacks what the run needs; Refused when an
/// action was refused; else what `use` gives.
TExitStatus WithTestWindow(
    const TWindowOptions& options, std::ostream& err,
    const std::function<std::optional<std::string>(const TTestForm&)>& missing,
    const std::function<TExitStatus(TTestForm&)>& use);

}  // namespace aafpack
