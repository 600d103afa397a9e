// The standard controls: label, memo and button.
#pragma once

#include <memory>
#include <string_view>

#include "forms/Controls.h"

namespace aafpack {

/// Static text.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  AAFPACK_CLASS_IDENTITY()

  /// As large as its caption: the text's height, and each character as wide
  /// as MS Sans Serif's metrics make it at that height ('Label2': 32 pixels
  /// at 13).
  TSize DesignSize(std::int32_t textHeight) const override;
  /// True when the label sizes itself to its text.
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);
  /// True when the text breaks between words within the label's width.
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);

 private:
  bool auto_size_ = true;
  bool word_wrap_ = false;
};

enum TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
inline constexpr std::string_view kScrollStyleNames[] = {"ssNone", "ssHorizontal", "ssVertical",
                                                         "ssBoth"};
inline constexpr TTypeInfo kScrollStyleInfo = EnumTypeInfo("TScrollStyle", kScrollStyleNames);
template <>
inline constexpr const TTypeInfo* kTypeInfo<TScrollStyle> = &kScrollStyleInfo;

/// Multi-line text that the user can edit.
class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);
  AAFPACK_CLASS_IDENTITY()

  TSize DesignSize(std::int32_t) const override { return {185, 89}; }
  /// The memo's text, line by line.
  TStrings* Lines() const { return lines_.get(); }
  /// True when long lines wrap at the right edge.
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle v);
  /// The user edited the text on the screen: the lines take it as 8-bit
  /// text, and the peer, which shows it already, is not told.
  void TextEdited(std::u16string_view text);

 private:
  std::unique_ptr<TStrings> lines_;
  bool word_wrap_ = true;
  TScrollStyle scroll_bars_ = ssNone;
};

/// A push button.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  AAFPACK_CLASS_IDENTITY()

  TSize DesignSize(std::int32_t) const override { return {75, 25}; }
  /// Run when the button is clicked.
  const TNotifyEvent& OnClick() const { return on_click_; }
  void SetOnClick(TNotifyEvent v) { on_click_ = std::move(v); }
  /// Clicks the button: runs OnClick with the button as sender.
  void Click();

 private:
  TNotifyEvent on_click_;
};

/// Registers the standard controls with the class registry, so that stored
/// descriptions create them by name. TForm::StaticClass calls it, so that
/// whatever reads a form has them; registration objects in a static library
/// would be dropped by the linker wherever nothing else of their file is used.
void RegisterStdControls();

}  // namespace aafpack
