// The reader of stored descriptions: applies a description as the parser
// tells it (Parser.h) to live objects, with the loading protocol of the class
// library.
#pragma once

#include <string_view>

#include <aafpack/Classes.h>
#include "classes/Parser.h"

namespace aafpack {

/// Reads `description` into `root`, as a form reads its own:
///
/// 0. the text's form is checked whole (ParseDescription) before anything is
///    applied; then the text is read again, each value applied as it comes,
///    so that no more of it is held than one property;
/// 1. the root is marked loading and takes the stored name and values;
/// 2. each stored child, in order, is constructed from its class (found
///    through the root's published fields, then the class registry) with the
///    root as owner, only then marked loading, named (which sets the root's
///    published field of that name), given its parent, given its stored
///    values one at a time through each property's write, and appended to
///    the list of loaded objects, which the root heads;
/// 3. once the whole description has been applied, `Loaded` is called on
///    every object of that list, in list order.
///
/// A write that raises stops the reading at that value: the object being read
/// is destroyed, no `Loaded` runs, and EReadError carries the message
/// "Error reading <object>.<property>: <the write's message>". Any other fault
/// (an unknown class, property, value name, field or method, a value that does
/// not fit the property) raises EReadError naming its line and column; so does
/// a published field of the root that the description leaves without an
/// object, unless the root is in design mode, where a designer adds it. After
/// a failure the root holds what had been applied before it; destroy it.
void ReadComponent(TComponent& root, std::string_view description);
/// The same for a description already parsed, whose values it takes.
void ReadComponent(TComponent& root, TStoredObject description);

}  // namespace aafpack
