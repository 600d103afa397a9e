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

constexpr std::int64_t System(unsigned index) {
  return std::int32_t(0xFF000000u | index);
}

constexpr std::pair<std::string_view, std::int64_t> kColors[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", System(0)},
    {"clBackground", System(1)},
    {"clActiveCaption", System(2)},
    {"clInactiveCaption", System(3)},
    {"clMenu", System(4)},
    {"clWindow", System(5)},
    {"clWindowFrame", System(6)},
    {"clMenuText", System(7)},
    {"clWindowText", System(8)},
    {"clCaptionText", System(9)},
    {"clActiveBorder", System(10)},
    {"clInactiveBorder", System(11)},
    {"clAppWorkSpace", System(12)},
    {"clHighlight", System(13)},
    {"clHighlightText", System(14)},
    {"clBtnFace", System(15)},
    {"clBtnShadow", System(16)},
    {"clGrayText", System(17)},
    {"clBtnText", System(18)},
    {"clInactiveCaptionText", System(19)},
    {"clBtnHighlight", System(20)},
    {"clInfoText", System(23)},
    {"clInfoBk", System(24)},
};

constexpr std::pair<std::string_view, std::int64_t> kCharsets[] = {
    {"ANSI_CHARSET", 0},         {"DEFAULT_CHARSET", 1},   {"SYMBOL_CHARSET", 2},
    {"SHIFTJIS_CHARSET", 128},   {"GB2312_CHARSET", 134},  {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},      {"TURKISH_CHARSET", 162}, {"HEBREW_CHARSET", 177},
    {"ARABIC_CHARSET", 178},     {"BALTIC_CHARSET", 186},  {"RUSSIAN_CHARSET", 204},
    {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
};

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
  return Lookup(kColors, ident, color);
}

bool ColorToIdent(std::int64_t color, std::string_view& ident) {
  return Reverse(kColors, color, ident);
}

bool IdentToCharset(std::string_view ident, std::int64_t& charset) {
  return Lookup(kCharsets, ident, charset);
}

bool CharsetToIdent(std::int64_t charset, std::string_view& ident) {
  return Reverse(kCharsets, charset, ident);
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

void TFont::Assign(const TFont& other) {
  charset_ = other.charset_;
  color_ = other.color_;
  height_ = other.height_;
  name_ = other.name_;
  style_ = other.style_;
  if (OnChange) OnChange();
}

}  // namespace aafpack
