// Values given on aafident's command line, in a property's type: the syntax
// of --set, read as a description writes values.
#pragma once

#include <exception>
#include <string>

#include <aafpack/Classes.h>
#include "classes/Parser.h"

namespace aafpack {

/// What --set takes, said the same for show and design.
inline constexpr const char* kValueSyntax =
    "VALUE as in a description: True/False, 7, $1F, kAAFVersionBeta, [akLeft, akTop], clRed, "
    "'quoted'#13#10'text', ('list' 'of' 'lines'); other text as it stands (UTF-8)";

/// The stored value that a command line's `text` gives `property`, read with
/// the description's lexer (ParseStoredValue), so that it is written as in a
/// description: `7`, `$1F`, `True`, `kAAFVersionBeta`, `[a, b]`,
/// `'It'#39's'`, `('a', 'b')`. A text (or a list's one line) that is no
/// such value is taken as it stands (UTF-8); an empty event is `nil`; a
/// quoted text is a list's one line. Raises EConvertError when the text is no
/// value of the property's kind.
TStoredValue ArgumentValue(const TPropInfo& property, const std::string& text);

/// Why `text` is no value of the property named `name`, for a message after
/// the option: "\"7x\" is not a value of AAFVersionMajor (Word): REASON", or
/// that the text is not UTF-8.
std::string ValueError(const std::string& text, const std::string& name, const TPropInfo& property,
                       const std::exception& e);

/// StoredToValue of ArgumentValue: the value that `text` gives `property`,
/// an event bound to a published method of `root`. Raises EConvertError.
TValue PropertyValue(const TPropInfo& property, const std::string& text, TComponent* root);

/// Whether a write of `written` left the property of `object` as it was
/// asked to: a write that the component's rule passes over gives back the
/// value held before.
bool WriteKept(const TPropInfo& property, const TObject& object, const TValue& written);

}  // namespace aafpack
