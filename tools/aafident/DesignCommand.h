// aafident design: a form designer without a screen.
#pragma once

#include "tools/aafident/Command.h"

namespace aafpack {

/// Adds `design`: it reads the description in design mode as a form designer
/// does, makes the edits (--add, --remove, --set) in the order given, and
/// writes the whole description, or lists the form's components. It ends with
/// Success, Failure when the description cannot be read or the output cannot
/// be written, Usage for an unknown object, class or property or a value that
/// does not fit, Refused when a write is refused; on any failure it writes
/// nothing.
TCommand AddDesignCommand(CLI::App& app);

}  // namespace aafpack
