// aafident design: a form designer without a screen.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace aafpack {

/// One edit of the designer, in the order given: `--add NAME[:CLASS]`,
/// `--remove NAME` or `--set [OBJECT.]NAME=VALUE`.
struct TDesignEdit {
  enum class TKind { Add, Remove, Set };
  TKind Kind;
  std::string Text;
};

struct TDesignOptions {
  std::string description_file;  ///< empty: the test application's own
  std::string exe;               ///< the executable that hosts the designer, if not aafident
  std::vector<TDesignEdit> edits;
  std::string output;       ///< empty: standard output
  bool list = false;        ///< list the components instead of writing the description
  bool properties = false;  ///< with `list`: each component's properties too
};

/// Reads the description in design mode as a form designer does, makes the
/// edits, and writes the whole description. Returns aafident's exit status:
/// 0, 1 when the description cannot be read or the output cannot be
/// written, 2 for an unknown object, class or property or a value that does
/// not fit, 3 when a write is refused; on any failure it writes nothing.
int Design(const TDesignOptions& options, std::ostream& out, std::ostream& err);

}  // namespace aafpack
