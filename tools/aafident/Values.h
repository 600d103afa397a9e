// Values given on aafident's command line, in a property's type.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "classes/Classes.h"

namespace aafpack {

/// The value that `text` gives `property`: texts as they stand (UTF-8),
/// ordinals as descriptions write them (TextToOrdinal: numbers, True and
/// False, names of values, sets in brackets), an event by the name of a
/// published method of `root` (none without a root). Raises EConvertError
/// when the text is no value of the property's type.
TValue PropertyValue(const TPropInfo& property, const std::string& text, TComponent* root);

/// The whole content of the file at `path`, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

/// The stored description in `file`, or the test window's own when `file` is
/// empty; nothing, with a message on `err`, when the file cannot be read.
std::optional<std::string> DescriptionText(const std::string& file, std::ostream& err);

}  // namespace aafpack
