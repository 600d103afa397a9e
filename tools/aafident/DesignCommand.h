// aafident design: a form designer without a screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

/// One edit of `design`, as given: --add, --remove or --set and its text.
struct TDesignEdit {
  enum class TKind { Add, Remove, Set };
  TKind Kind;
  std::string Text;
};

/// `design` over the description `description` (nothing: the test
/// application's own) with `edits`, writing the description to `out` and
/// what it says to `err`, as `aafident design` does without --output: for a
/// caller that holds the text and its edits already.
TExitStatus DesignText(const std::optional<std::string>& description,
                       const std::vector<TDesignEdit>& edits, std::ostream& out, std::ostream& err);

}  // namespace aafpack
