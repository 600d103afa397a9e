// Stored descriptions in the textual form format:
//
//   object TestForm: TTestForm
//     Caption = 'AAFProductIdent Test Form'
//     Font.Style = []
//     object Button1: TButton
//       OnClick = Button1Click
//     end
//   end
//
// A description is parsed whole before anything is constructed, so a text
// that is not well formed builds nothing; then it is applied to a root.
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
  std::int64_t Integer = 0;
  std::u16string String;           ///< String
  std::string Ident;               ///< Ident
  std::vector<std::string> Set;    ///< Set: its identifiers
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

/// Parses a description; raises EReadError naming the line and column of the
/// first fault. Text within quotes is UTF-8; `#13` and `#$0D` are UTF-16 code
/// units.
TStoredObject ParseDescription(std::string_view text);

/// Reads `description` into `root`, as a form reads its own:
///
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
/// not fit the property) raises EReadError naming its line and column. After
/// a failure the root holds what had been applied before it; destroy it.
void ReadComponent(TComponent& root, std::string_view description);

}  // namespace aafpack
