/*
 * Turns command-line text into property values and checks whether a write took hold. ArgumentValue
 * tries the description's syntax first and falls back to plain text only for string and list
 * properties; PropertyValue then converts the result to the property's type. ValueError words a
 * failure for the user, and WriteKept compares the property with what was written.
 */
#include "tools/aafident/ValueSyntax.h"

#include "classes/PropValue.h"
#include "platform/Platform.h"

namespace aafpack {

TStoredValue ArgumentValue(const TPropInfo& property, const std::string& text) {
  const TTypeKind kind = property.Type->Kind;
  const bool list = kind == TTypeKind::StringList;
  const bool textual = kind == TTypeKind::WString || kind == TTypeKind::LString || list;
  std::u16string wide;
  // Done first, outside the try, as `wide` is the fallback for text that does not parse.
  if (!platform::Utf8ToUtf16(text, wide)) throw EConvertError("not UTF-8 text");
  try {
    TStoredValue value = ParseStoredValue(text);
    if (list) {
      // A quoted text is the list's one line; a list of anything but texts is
      // no list of lines, but text as it stands.
      if (auto* line = value.Get<std::u16string>()) wide = std::move(*line);
      // A list such as `('a' 'b')` is returned as parsed, and so is an empty one, since all_of
      // holds for no items. A `7` falls through and becomes the single line `7`.
      if (const auto* items = value.Get<TStoredList>())
        if (std::all_of(items->Items.begin(), items->Items.end(),
                        [](const TStoredValue& item) { return item.Get<std::u16string>(); }))
          return value;
    } else if (!textual || StoredKindFits(kind, value.Kind())) {
      // Other kinds return whatever parsed and leave a mismatch to StoredToValue. A string
      // property takes the parsed value only where its kind fits; otherwise the typed text is
      // used.
      return value;
    }
  } catch (const EReadError&) {
    // Empty text does not parse, but for an event it means no handler.
    if (kind == TTypeKind::Method && text.empty()) return {TStoredIdent{"nil"}, {}};
    if (!textual) throw EConvertError("Invalid value");
  }
  // A text as it stands; for a list, its one line.
  if (!list) return {std::move(wide), {}};
  TStoredList lines;
  lines.Items.push_back({std::move(wide), {}});
  return {std::move(lines), {}};
}

std::string ValueError(const std::string& text, const std::string& name, const TPropInfo& property,
                       const std::exception& e) {
  std::u16string wide;
  // Text that is not UTF-8 is not quoted back in the message.
  if (!platform::Utf8ToUtf16(text, wide)) return "the value is not UTF-8 text";
  return "\"" + text + "\" is not a value of " + name + " (" + std::string(property.Type->Name) +
         "): " + e.what();
}

TValue PropertyValue(const TPropInfo& property, const std::string& text, TComponent* root) {
  return StoredToValue(property, ArgumentValue(property, text), root);
}

bool WriteKept(const TPropInfo& property, const TObject& object, const TValue& written) {
  const TValue now = property.Get(object);
  // Values of different types cannot match, and this check also keeps the std::get below from
  // throwing.
  if (now.index() != written.index()) return false;
  return std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Events are not compared: a write of one counts as kept.
        if constexpr (std::is_same_v<T, TNotifyEvent>)
          return true;
        else
          return v == std::get<T>(written);
      },
      now);
}

}  // namespace aafpack
