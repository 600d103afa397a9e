// JSON text that carries any UTF-16 text, unpaired surrogates included, as
// the version information of a file may hold them: written as their \uXXXX
// escapes, and read back from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <aafpack/Classes.h>

namespace aafpack {

/// JSON written as it is made, with no tree of values: on one line, as
/// JsonDump writes it, or with `indent` blanks a level as nlohmann's
/// dump(indent) writes it. Strings are escaped as JsonDump escapes them. The
/// caller pairs each Begin with its End and gives each member's Key before
/// its value.
class TJsonWriter {
 public:
  /// Appends to `out`; `indent` < 0 for one line.
  explicit TJsonWriter(std::string& out, int indent = -1) : out_(out), indent_(indent) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  /// The name of the next member of the object being written (UTF-8).
  void Key(std::string_view name);
  /// A text as UTF-16, an unpaired surrogate written as its escape.
  void String(std::u16string_view text);
  /// A text as generalized UTF-8 (platform::Utf16ToWtf8).
  void String(std::string_view text);
  void String(const char* text) { String(std::string_view(text)); }
  void Number(std::int64_t n);
  void Bool(bool b);
  void Null();
  /// A value already made, as JsonDump writes it (one line only).
  void Value(const nlohmann::ordered_json& json);

 private:
  void BeforeValue();
  void Open(char c);
  void Close(char c);
  void NewLine(std::size_t depth);

  std::string& out_;
  int indent_;
  std::vector<bool> empty_;  // for each open container: no member yet
  bool keyed_ = false;       // a Key was written and waits for its value
};

/// The property's value: a number for an integer, true or false for a
/// Boolean, a value's name as a string, a set's members and a list's texts as
/// arrays of strings, a text as a string (an unpaired surrogate as "?"), an
/// event by the name of its method of `root`, or null; null for an object.
void WriteProperty(TJsonWriter& json, const TObject& instance, const TPropInfo& info,
                   const TComponent* root);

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
