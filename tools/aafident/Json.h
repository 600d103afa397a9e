// JSON text that carries any UTF-16 text, unpaired surrogates included, as
// the version information of a file may hold them: written as their \uXXXX
// escapes, and read back from them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace aafpack {

/// `json` on one line, as nlohmann's dump writes it, but for a string's
/// unpaired surrogate (its strings are generalized UTF-8, from
/// platform::Utf16ToWtf8), written as its \uXXXX escape; a byte that starts
/// no character is written as U+FFFD.
std::string JsonDump(const nlohmann::ordered_json& json);

/// Parses JSON text whose strings may hold unpaired surrogates as escapes;
/// read its strings with JsonText16. Throws nlohmann's exceptions.
nlohmann::json JsonParse(std::string_view text);

/// A string of JsonParse's result as UTF-16, its unpaired surrogates as
/// they were; nothing where it is not UTF-8.
std::optional<std::u16string> JsonText16(const std::string& text);

}  // namespace aafpack
