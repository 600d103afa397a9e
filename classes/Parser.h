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
#include <variant>
#include <vector>

#include <aafpack/Classes.h>

namespace aafpack {

/// A place in a description, counted from 1.
struct TTextPos {
  int Line = 0;
  int Column = 0;
};

struct TStoredValue;

/// An identifier as a value: `clBtnFace`, `True`, `alTop`, `Button1Click`.
struct TStoredIdent {
  std::string Name;
  friend bool operator==(const TStoredIdent&, const TStoredIdent&) = default;
};
/// A set's members: `[akLeft, akTop]`.
struct TStoredSet {
  std::vector<std::string> Members;
  friend bool operator==(const TStoredSet&, const TStoredSet&) = default;
};
/// A list of values in parentheses: `('a' 'b')`.
struct TStoredList {
  std::vector<TStoredValue> Items;
  friend bool operator==(const TStoredList&, const TStoredList&);
};

/// A value as written in a description: a whole number, an identifier, a
/// set, a string (UTF-16) or a list.
struct TStoredValue {
  /// The kinds, in the order of Payload's alternatives.
  enum class TKind { Integer, Ident, Set, String, List };
  using TPayload =
      std::variant<std::int64_t, TStoredIdent, TStoredSet, std::u16string, TStoredList>;

  TPayload Payload;
  TTextPos Pos;

  TKind Kind() const { return static_cast<TKind>(Payload.index()); }
  template <class T>
  const T* Get() const {
    return std::get_if<T>(&Payload);
  }
  friend bool operator==(const TStoredValue& a, const TStoredValue& b) {
    return a.Payload == b.Payload;
  }
};
inline bool operator==(const TStoredList& a, const TStoredList& b) {
  return a.Items == b.Items;
}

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

/// What a description holds, told in the order of its text: each object's
/// properties, then its objects, then its end.
class TDescriptionSink {
 public:
  virtual ~TDescriptionSink() = default;
  /// `object Name: TClass` (`name` empty where the text gives only the class);
  /// `pos` is the class name's.
  virtual void BeginObject(std::string_view name, std::string_view className, TTextPos pos) = 0;
  /// `Name = value` of the object begun last and not yet ended; the sink may
  /// take what `property` holds.
  virtual void Property(TStoredProperty& property) = 0;
  /// `end` of that object, at `pos`.
  virtual void EndObject(TTextPos pos) = 0;
};

/// Parses a description; raises EReadError naming the line and column of the
/// first fault. Text within quotes is UTF-8; `#13` and `#$0D` are UTF-16 code
/// units.
TStoredObject ParseDescription(std::string_view text);
/// Parses a description into `sink` as its text goes, holding no more of it
/// than one property; on a fault, `sink` has been told what came before it.
void ParseDescription(std::string_view text, TDescriptionSink& sink);
/// Tells `sink` what `description` holds, as ParseDescription would; the sink
/// may take the properties' values from it.
void ReplayDescription(TStoredObject& description, TDescriptionSink& sink);

/// Parses one value written as in a description (`7`, `$1F`, `clRed`,
/// `[a, b]`, `'It'#39's'`, `('a' 'b')`), as a command line gives it: a list's
/// items may also be separated by commas. Raises EReadError when the text is
/// no such value or has more after it.
TStoredValue ParseStoredValue(std::string_view text);

/// The text of a description, as a form designer writes it: two blanks of
/// indentation for each level, LF at the end of each line; strings quoted with '' for a quote,
/// control and non-ASCII characters as #nnn, and strings of more than 64 characters on lines of
/// their own, cut into pieces of 64 joined by " +".
std::string DescriptionToText(const TStoredObject& root);

/// DescriptionToText an object at a time: an object's first line and its
/// properties (Begin), its children, then its `end` (End), so that a writer
/// need not hold the tree of a whole form.
class TDescriptionPrinter {
 public:
  /// `object` at `level`, with its children.
  void Object(const TStoredObject& object, int level);
  /// `object`'s first line and its properties, not its children.
  void Begin(const TStoredObject& object, int level);
  void End(int level);
  /// The text printed.
  std::string Take() { return std::move(out_); }

 private:
  void Indent(int level);
  void Property(const TStoredProperty& p, int level);
  void Value(const TStoredValue& v, int level);
  void String(std::u16string_view s, int level);

  std::string out_;
};

/// One value as DescriptionToText writes it, on one line: `7`, `[akLeft]`,
/// `'it'#39's'`, a long string's pieces joined by ` + `, a list as `('a' 'b')`.
std::string StoredValueToText(const TStoredValue& value);

}  // namespace aafpack
