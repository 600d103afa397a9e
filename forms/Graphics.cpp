/*
 * Translates named colours and character sets to numbers and back, and describes and copies fonts.
 * Both directions scan the tables in the header, so a name added there works each way without a
 * change here. A name or value that is not found gives false and leaves the output as it was.
 */
#include "forms/Graphics.h"

#include <utility>

#include <aafpack/SysUtils.h>

namespace aafpack {
namespace {

template <std::size_t N>
bool Lookup(const std::pair<std::string_view, std::int64_t> (&table)[N], std::string_view ident,
            std::int64_t& value) {
  for (const auto& [name, v] : table)
    if (SameText(name, ident)) {
      value = v;
      return true;
    }
  return false;
}

// Compares all 64 bits, so a system colour is found only in its sign-extended, negative form:
// 0xFF000005 must arrive as -16777211 to give "clWindow".
template <std::size_t N>
bool Reverse(const std::pair<std::string_view, std::int64_t> (&table)[N], std::int64_t value,
             std::string_view& ident) {
  for (const auto& [name, v] : table)
    if (v == value) {
      ident = name;
      return true;
    }
  return false;
}

}  // namespace

bool IdentToColor(std::string_view ident, std::int64_t& color) {
  return Lookup(kColorTable, ident, color);
}

bool ColorToIdent(std::int64_t color, std::string_view& ident) {
  return Reverse(kColorTable, color, ident);
}

bool IdentToCharset(std::string_view ident, std::int64_t& charset) {
  return Lookup(kCharsetTable, ident, charset);
}

bool CharsetToIdent(std::int64_t charset, std::string_view& ident) {
  return Reverse(kCharsetTable, charset, ident);
}

const TClass& TFont::StaticClass() {
  static const TClass cls = TClassBuilder<TFont>("TFont", TObject::StaticClass())
                                .Property("Charset", &TFont::Charset, &TFont::SetCharset)
                                .Property("Color", &TFont::Color, &TFont::SetColor)
                                .Property("Height", &TFont::Height, &TFont::SetHeight)
                                .Property("Name", &TFont::Name, &TFont::SetName)
                                .Property("Style", &TFont::Style, &TFont::SetStyle);
  return cls;
}

// Writes the fields directly rather than through the setters, so OnChange runs once for the whole
// copy, not five times. The other font's OnChange is not taken over.
void TFont::Assign(const TFont& other) {
  charset_ = other.charset_;
  color_ = other.color_;
  height_ = other.height_;
  name_ = other.name_;
  style_ = other.style_;
  if (OnChange) OnChange();
}

}  // namespace aafpack
