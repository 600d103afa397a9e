// Colours and fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <aafpack/TypInfo.h>

namespace aafpack {

/// A colour: 0x00BBGGRR, or a system colour (0xFF000000 | the system index).
enum class TColor : std::int32_t {};

inline constexpr TColor clBlack{0x000000};
inline constexpr TColor clWhite{0xFFFFFF};
inline constexpr TColor clWindow{std::int32_t(0xFF000005u)};
inline constexpr TColor clWindowText{std::int32_t(0xFF000008u)};
inline constexpr TColor clBtnFace{std::int32_t(0xFF00000Fu)};
inline constexpr TColor clBtnText{std::int32_t(0xFF000012u)};

/// True for a system colour, whose low byte is the system's index.
constexpr bool IsSystemColor(TColor c) {
  return (std::uint32_t(c) & 0xFF000000u) == 0xFF000000u;
}

/// The colour of a name such as "clBtnFace", ignoring case.
bool IdentToColor(std::string_view ident, std::int64_t& color);
/// The name of a colour that has one.
bool ColorToIdent(std::int64_t color, std::string_view& ident);

inline constexpr TTypeInfo kColorInfo{"TColor", TTypeKind::Integer, INT32_MIN, INT32_MAX,    {},
                                      nullptr,  &IdentToColor,      nullptr,   &ColorToIdent};
template <>
struct TTypeTraits<TColor> : TOrdinalTraits<TColor> {
  static const TTypeInfo& Info() { return kColorInfo; }
};

/// A font's character set; DEFAULT_CHARSET is 1.
enum class TFontCharset : std::uint8_t {};
inline constexpr TFontCharset DEFAULT_CHARSET{1};

bool IdentToCharset(std::string_view ident, std::int64_t& charset);
bool CharsetToIdent(std::int64_t charset, std::string_view& ident);
inline constexpr TTypeInfo kFontCharsetInfo{
    "TFontCharset", TTypeKind::Integer, 0, 255, {}, nullptr, &IdentToCharset,
    nullptr,        &CharsetToIdent};
template <>
struct TTypeTraits<TFontCharset> : TOrdinalTraits<TFontCharset> {
  static const TTypeInfo& Info() { return kFontCharsetInfo; }
};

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
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  TFontCharset Charset() const { return charset_; }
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
  template <class V>
  void Change(V& field, const V& value) {
    field = value;
    if (OnChange) OnChange();
  }

  TFontCharset charset_ = DEFAULT_CHARSET;
  TColor color_ = clWindowText;
  std::int32_t height_ = -11;
  std::u16string name_ = u"MS Sans Serif";
  TFontStyles style_;
};

}  // namespace aafpack
