// The writer of stored descriptions: live objects as a tree (Parser.h) and
// as text, storing what a form designer stores.
#pragma once

#include <string>
#include <vector>

#include <aafpack/Classes.h>
#include "classes/Parser.h"

namespace aafpack {

/// The description of `root` and the components it owns, in their order:
///
/// - each object as `object Name: TClass` ... `end`, its published properties
///   in declared order, then its stored unpublished ones (a non-visual
///   component's designer position, `Left` and `Top`; a list's `Strings`),
///   then its components;
/// - a property only where IsStoredProp says so, given an object of the same
///   class as construction leaves it (a cleared event that construction binds
///   is stored as `nil`); a property that holds an
///   object by its own properties with dotted names (`Font.Name`), when the
///   owning property is stored; an event by the name of the published
///   method of `root` that it is bound to (an event bound otherwise is not
///   stored);
/// - each value in its stored form (ValueToStored).
TStoredObject WriteComponentTree(const TComponent& root);
/// The text of WriteComponentTree(root) (DescriptionToText).
std::string WriteComponent(const TComponent& root);
/// Whether WriteComponent(root) is `text`, found a component at a time
/// without the whole text made.
bool WritesAs(const TComponent& root, std::string_view text);

/// A property of a component as a designer lists it.
struct TPropertyState {
  std::string Name;   ///< dotted for an owned object's property: `Font.Name`
  std::string Type;   ///< the type's name: `Integer`, `TAlign`, `WideString`
  std::string Value;  ///< as a description writes it (StoredValueToText); empty for an
                      ///< event bound elsewhere than to `root`
  bool Stored;        ///< whether WriteComponentTree(root) stores it
};
/// Every property of `component` (owned by `root`, or `root` itself) that a
/// description can hold, in the order the writer stores them.
std::vector<TPropertyState> PropertyStates(const TComponent& component, const TComponent& root);

}  // namespace aafpack
