// Colours and fonts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <aafpack/TypInfo.h>

namespace aafpack {

/// A colour: 0x00BBGGRR, or a system colour (0xFF000000 | the system index).
enum class TColor : std::int32_t {};

inline constexpr TColor clBlack{0x000000};
inline constexpr TColor clWhite{0xFFFFFF};
// The cast is needed because 0xFF000005 does not fit a signed 32-bit value and braces refuse a
// narrowing conversion. The result is negative, -16777211, with the same bits.
inline constexpr TColor clWindow{std::int32_t(0xFF000005u)};
inline constexpr TColor clWindowText{std::int32_t(0xFF000008u)};
inline constexpr TColor clBtnFace{std::int32_t(0xFF00000Fu)};
inline constexpr TColor clBtnText{std::int32_t(0xFF000012u)};

/// True for a system colour, whose low byte is the system's index.
constexpr bool IsSystemColor(TColor c) {
  // Compares as unsigned, since a system colour is a negative number. The whole high byte must be
  // FF, so clNone, 0x1FFFFFFF, and clDefault, 0x20000000, do not count as system colours.
  return (std::uint32_t(c) & 0xFF000000u) == 0xFF000000u;
}

/// The system colour of that index.
inline constexpr std::int64_t SystemColor(unsigned index) {
  // Goes through a signed 32-bit value before widening, so the sign is extended: index 15 gives
  // -16777201, not 4278190095. A TColor converted to 64 bits has the same form, which lets it
  // compare equal to the table's entry.
  return std::int32_t(0xFF000000u | index);
}

/// The colours that have a name, by name.
inline constexpr std::pair<std::string_view, std::int64_t> kColorTable[] = {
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
    {"clScrollBar", SystemColor(0)},
    {"clBackground", SystemColor(1)},
    {"clActiveCaption", SystemColor(2)},
    {"clInactiveCaption", SystemColor(3)},
    {"clMenu", SystemColor(4)},
    {"clWindow", SystemColor(5)},
    {"clWindowFrame", SystemColor(6)},
    {"clMenuText", SystemColor(7)},
    {"clWindowText", SystemColor(8)},
    {"clCaptionText", SystemColor(9)},
    {"clActiveBorder", SystemColor(10)},
    {"clInactiveBorder", SystemColor(11)},
    {"clAppWorkSpace", SystemColor(12)},
    {"clHighlight", SystemColor(13)},
    {"clHighlightText", SystemColor(14)},
    {"clBtnFace", SystemColor(15)},
    {"clBtnShadow", SystemColor(16)},
    {"clGrayText", SystemColor(17)},
    {"clBtnText", SystemColor(18)},
    {"clInactiveCaptionText", SystemColor(19)},
    {"clBtnHighlight", SystemColor(20)},
    {"clInfoText", SystemColor(23)},
    {"clInfoBk", SystemColor(24)},
};

/// The character sets that have a name, by name.
inline constexpr std::pair<std::string_view, std::int64_t> kCharsetTable[] = {
    {"ANSI_CHARSET", 0},         {"DEFAULT_CHARSET", 1},   {"SYMBOL_CHARSET", 2},
    {"SHIFTJIS_CHARSET", 128},   {"GB2312_CHARSET", 134},  {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},      {"TURKISH_CHARSET", 162}, {"HEBREW_CHARSET", 177},
    {"ARABIC_CHARSET", 178},     {"BALTIC_CHARSET", 186},  {"RUSSIAN_CHARSET", 204},
    {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
};

/// The names of a table of named values, in its order.
template <std::size_t N>
constexpr std::array<std::string_view, N> TableNames(
    const std::pair<std::string_view, std::int64_t> (&table)[N]) {
  // The views point at the table's string literals, which last as long as the program, so no text
  // is copied.
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i)
    names[i] = table[i].first;
  return names;
}
// Derived from the table at compile time, so the list of names cannot fall out of step with what
// IdentToColor accepts.
inline constexpr auto kColorNames = TableNames(kColorTable);
inline constexpr auto kCharsetNames = TableNames(kCharsetTable);

/// The colour of a name such as "clBtnFace", ignoring case.
bool IdentToColor(std::string_view ident, std::int64_t& color);
/// The name of a colour that has one.
bool ColorToIdent(std::int64_t color, std::string_view& ident);

// The range is that of a signed 32-bit integer because system colours are negative; a lower bound
// of 0 would leave them out. ColorToIdent returns false for a colour without a name, such as
// 0x123456, which is still within the range.
inline constexpr TTypeInfo kColorInfo{
    "TColor", TTypeKind::Integer, INT32_MIN, INT32_MAX,     {},
    nullptr,  &IdentToColor,      nullptr,   &ColorToIdent, kColorNames};
template <>
struct TTypeTraits<TColor> : TOrdinalTraits<TColor> {
  static const TTypeInfo& Info() { return kColorInfo; }
};

/// A font's character set; DEFAULT_CHARSET is 1.
enum class TFontCharset : std::uint8_t {};
inline constexpr TFontCharset DEFAULT_CHARSET{1};

// Both return false and leave the output alone when the table has no match. 204 gives
// "RUSSIAN_CHARSET", and that name in either case gives 204 back.
bool IdentToCharset(std::string_view ident, std::int64_t& charset);
bool CharsetToIdent(std::int64_t charset, std::string_view& ident);
// The bounds are those of the byte beneath TFontCharset. A number without a name in the table,
// such as 3, is still within them.
inline constexpr TTypeInfo kFontCharsetInfo{
    "TFontCharset",  TTypeKind::Integer, 0, 255, {}, nullptr, &IdentToCharset, nullptr,
    &CharsetToIdent, kCharsetNames};
template <>
struct TTypeTraits<TFontCharset> : TOrdinalTraits<TFontCharset> {
  static const TTypeInfo& Info() { return kFontCharsetInfo; }
};

// Counts from 0 for fsBold to 3 for fsStrikeOut. The names below stand in the same order, so a new
// style needs its name at the same place there.
enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
inline constexpr std::string_view kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline",
                                                       "fsStrikeOut"};
inline constexpr TTypeInfo kFontStyleInfo = EnumTypeInfo("TFontStyle", kFontStyleNames);
inline constexpr TTypeInfo kFontStylesInfo = SetTypeInfo("TFontStyles", kFontStyleInfo);
template <>
inline constexpr const TTypeInfo* kTypeInfo<TFontStyle> = &kFontStyleInfo;
template <>
inline constexpr const TTypeInfo* kTypeInfo<TFontStyles> = &kFontStylesInfo;

/// A font. A negative height is the character height in pixels; a positive
/// one the cell height.
class TFont : public TObject {
 public:
  AAFPACK_CLASS_IDENTITY()

  TFontCharset Charset() const { return charset_; }
  // The setters go through Change, so OnChange runs even when the new value equals the old one. A
  // handler that unconditionally sets a property of the same font would call itself without end.
  void SetCharset(TFontCharset v) { Change(charset_, v); }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { Change(color_, v); }
  std::int32_t Height() const { return height_; }
  void SetHeight(std::int32_t v) { Change(height_, v); }
  const std::u16string& Name() const { return name_; }
  void SetName(const std::u16string& v) { Change(name_, v); }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles v) { Change(style_, v); }

  /// Takes every value of `other`.
  void Assign(const TFont& other);

  /// Called after every change.
  std::function<void()> OnChange;

 private:
  // Stores first and reports after, so a handler that reads the font sees the new value. The test
  // is needed because calling an empty std::function throws.
  template <class V>
  void Change(V& field, const V& value) {
    field = value;
    if (OnChange) OnChange();
  }

  TFontCharset charset_ = DEFAULT_CHARSET;
  TColor color_ = clWindowText;
  // Negative, so this is a character height of 11 pixels rather than a cell height.
  std::int32_t height_ = -11;
  std::u16string name_ = u"MS Sans Serif";
  TFontStyles style_;
};

}  // namespace aafpack
