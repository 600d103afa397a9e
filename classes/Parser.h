// Stored descriptions in the textual form format, as a tree of objects and
// values, and the text of such a tree:
//
//   object TestForm: TTestForm
//     Caption = 'AAFProductIdent Test Form'
//     Font.Style = []
//     object Button1: TButton
//       OnClick = Button1Click
//     end
//   end
//
// The parser turns text into a tree, checking only the form of the text;
// what the names and values mean is the reader's business (Reader.h), and
// the writer (Writer.h) makes a tree of live objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Classes.h"

namespace aafpack {

/// A place in a description, counted from 1.
struct TTextPos {
  int Line = 0;
  int Column = 0;
};

/// A value as written in a description.
struct TStoredValue {
  enum class TKind { Integer, String, Ident, Set, List };
  TKind Kind = TKind::Integer;
  TTextPos Pos;
  /// Integer, Ident, Set: the text as TextToOrdinal reads it ("-11", "$FF",
  /// "clBtnFace", "[akLeft, akTop]").
  std::string Text;
  std::u16string String;           ///< String
  std::vector<TStoredValue> List;  ///< List: its items
};

/// `Name = value`, with a dotted name such as `Font.Height`.
struct TStoredProperty {
  std::string Name;
  TTextPos Pos;
  TStoredValue Value;
};

/// `object Name: TClass` ... `end`.
struct TStoredObject {
  std::string Name;
  std::string ClassName;
  TTextPos Pos;     ///< of the class name
  TTextPos EndPos;  ///< of `end`
  std::vector<TStoredProperty> Properties;
  std::vector<TStoredObject> Children;
};

/// How deeply objects may nest in a description.
inline constexpr int kMaxObjectDepth = 64;

/// Raises EReadError with `message` and its place: "... (line L, column C)".
[[noreturn]] void RaiseReadError(TTextPos pos, std::string message);
/// RaiseReadError with the message made of `parts`.
template <class... T>
[[noreturn]] void RaiseReadErrorOf(TTextPos pos, const T&... parts) {
  std::string message;
  (message.append(parts), ...);
  RaiseReadError(pos, std::move(message));
}
/// A name as messages show it: names in a description can be megabytes long.
std::string ShownName(std::string_view name);

/// Parses a description; raises EReadError naming the line and column of the
/// first fault. Text within quotes is UTF-8; `#13` and `#$0D` are UTF-16 code
/// units.
TStoredObject ParseDescription(std::string_view text);

/// The text of a description, as a form designer writes it: two blanks of
/// indentation for each level, LF at the end of each line; strings quoted with '' for a quote,
/// control and non-ASCII characters as #nnn, and strings of more than 64 characters on lines of
/// their own, cut into pieces of 64 joined by " +".
std::string DescriptionToText(const TStoredObject& root);

/// One value as DescriptionToText writes it, on one line: `7`, `[akLeft]`,
/// `'it'#39's'`, a long string's pieces joined by ` + `, a list as `('a' 'b')`.
std::string StoredValueToText(const TStoredValue& value);

}  // namespace aafpack
