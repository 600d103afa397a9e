// aafident show: the test window without a screen.
#pragma once

#include "tools/aafident/Command.h"

namespace aafpack {

/// Adds `show`, the default subcommand, whose options stand at the top of
/// `app` as well: it creates the test window as the test application does (or
/// as a form designer reads it), performs the writes and clicks in order and
/// prints the memo or the component as JSON. It ends with Success, Failure
/// when the description fails to read, or Refused when an action was refused
/// (shown as the standard display shows it).
TCommand AddShowCommand(CLI::App& app);

}  // namespace aafpack
