// Property values by name, as stored values and as text: the one way between
// what a description or a command line writes and a property's value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <aafpack/Classes.h>
#include "classes/Parser.h"

namespace aafpack {

/// A property path that does not lead to a property.
class EPropertyError : public Exception {
 public:
  enum class TReason {
    NotFound,      ///< `Name` is no property of `ClassName`
    NoProperties,  ///< `Name` holds no object, so it has no properties
    Nil,           ///< `Name` holds no object at present
  };
  EPropertyError(TReason reason, std::string name, std::string ofClass);
  std::string_view ClassName() const noexcept override { return "EPropertyError"; }
  TReason Reason;
  std::string Name;     ///< the part of the path that failed
  std::string OfClass;  ///< the class of the object that has no such property
};

/// A property found by its path, with the object that holds it.
struct TPropertyRef {
  TObject* Instance;
  const TPropInfo* Info;
};

/// The property at `path` ("Caption", "Font.Name") of `object`, ignoring case;
/// each part but the last must hold an object. Raises EPropertyError.
TPropertyRef FindPropertyPath(TObject& object, std::string_view path);

/// A stored value that does not fit a property.
class EPropValueError : public EConvertError {
 public:
  enum class TReason {
    WrongKind,  ///< the value is of a kind the property does not take
    WrongItem,  ///< an item of a list is of a kind the list does not take
    BadValue,   ///< the kind fits, the value does not (the message says why)
    NoMethod,   ///< no published method of the root has the event's name
  };
  EPropValueError(TReason reason, std::string message, TTextPos pos)
      : EConvertError(std::move(message)), Reason(reason), Pos(pos) {}
  TReason Reason;
  TTextPos Pos;  ///< of the value, or of the list item
};

/// Whether a description may hold a value of kind `stored` for a property of
/// kind `property`: a number or an identifier for an integer, an identifier
/// for an enumeration or an event, a set for a set, a string for a text, a
/// list for a list of texts; nothing for an object.
bool StoredKindFits(TTypeKind property, TStoredValue::TKind stored);

/// The value that `stored` gives the property `info`: numbers within the
/// type's range (or an identifier of the type, such as clRed), a value's
/// name, set members, texts (8-bit texts narrowed to the system's encoding),
/// lists of texts, an event by the name of a published method of `root`
/// (`nil`: no handler). Raises EPropValueError.
TValue StoredToValue(const TPropInfo& info, const TStoredValue& stored, TComponent* root);
/// The same, taking a string's text from `stored` rather than copying it.
TValue StoredToValue(const TPropInfo& info, TStoredValue&& stored, TComponent* root);

/// The stored form of `value` of the property `info`: ordinals by their
/// identifier where the type has one, texts as strings, lists as lists, an
/// event by the name of the published method of `root` it is bound to (an
/// unbound one as `nil`). Nothing for an event bound otherwise and for an
/// object. A text is moved out of `value`, not copied: a caption may be
/// 100 MB.
std::optional<TStoredValue> ValueToStored(const TPropInfo& info, TValue value,
                                          const TComponent* root);

/// Writes `stored` to the property through its write. Raises EPropValueError
/// for a value that does not fit; what the write raises passes through.
void SetPropValue(TObject& instance, const TPropInfo& info, const TStoredValue& stored,
                  TComponent* root);
/// The property's value in its stored form (ValueToStored).
std::optional<TStoredValue> GetPropValue(const TObject& instance, const TPropInfo& info,
                                         const TComponent* root);

}  // namespace aafpack
