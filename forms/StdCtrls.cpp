/*
 * Defines the label, memo and button on top of the control model: what they publish, and which
 * changes they report to their peers. Setters store the value and call Changed. A memo's text
 * moves both ways, from Lines to the peer through OnChange, and from the peer back through
 * TextEdited with that notice held off. The classes must be registered before a reader can create
 * them by name, which TForm::StaticClass sees to.
 */
#include "forms/StdCtrls.h"

#include <algorithm>
#include <cstdint>

#include "forms/SansSerifMetrics.h"
#include "platform/Platform.h"

namespace aafpack {

const TClass& TLabel::StaticClass() {
  using T = TLabel;
  // Each class publishes its properties in its own order, after the
  // position and size, as the classic library declares them.
  static const TClass cls = TClassBuilder<T>("TLabel", TControl::StaticClass())
                                .Publish("Align")
                                .Publish("Anchors")
                                .Property("AutoSize", &T::AutoSize, &T::SetAutoSize)
                                .Default(true)
                                .Property("Caption", &T::Caption, &T::SetCaption)
                                .Publish("Color")
                                .Publish("Font")
                                .Publish("ParentFont")
                                .Property("WordWrap", &T::WordWrap, &T::SetWordWrap)
                                .Default(false);
  return cls;
}

TLabel::TLabel(TComponent* owner) : TControl(owner) {}

TSize TLabel::DesignSize(std::int32_t textHeight) const {
  // MS Sans Serif's widths, as the classic designer measures its default
  // font: the face of the text's height, else the tallest below it (the
  // least where none is), scaled to the text's height. A character the face
  // lacks (or one of 0x80 to 0x9F, where the code page is not Latin-1) takes
  // the default character's width.
  const sansserif::TFace* face = &sansserif::kFaces[0];
  // The last face that fits wins, so this relies on kFaces standing in ascending order of height.
  for (const sansserif::TFace& f : sansserif::kFaces)
    if (f.Height <= textHeight) face = &f;
  std::int64_t width = 0;
  for (const char16_t c : Caption()) {
    // The range is tested before the table is read, because Widths starts at First: a character's
    // index is its code less First. The loop goes by UTF-16 unit, so a surrogate pair adds two
    // widths.
    const bool has = c >= face->First && c < face->First + face->Count && (c < 0x80 || c >= 0xA0);
    width += face->Widths[(has ? c : face->Default) - face->First];
  }
  const std::int64_t height = std::max(textHeight, 0);
  // Adding half the face's height rounds to the nearest pixel. If a face 13 high stands in for
  // text 20 high, a sum of 50 gives (1000 + 6) / 13 = 77. A text height of zero or less gives a
  // width of 0.
  if (height != face->Height) width = (width * height + face->Height / 2) / face->Height;
  return {static_cast<std::int32_t>(std::min<std::int64_t>(width, INT32_MAX)), textHeight};
}

void TLabel::SetAutoSize(bool v) {
  auto_size_ = v;
  // No new size is worked out here: the peer is told that the bounds are concerned, and the stored
  // width and height stay as they are.
  Changed({caBounds});
}

void TLabel::SetWordWrap(bool v) {
  word_wrap_ = v;
  Changed({caWordWrap});
}

const TClass& TMemo::StaticClass() {
  using T = TMemo;
  // The default colour here and the one set in the constructor must agree, or a memo left at its
  // initial colour would not match its declared default. Lines has no setter: its text is changed
  // through the list that the getter returns.
  static const TClass cls = TClassBuilder<T>("TMemo", TWinControl::StaticClass())
                                .Publish("Align")
                                .Publish("Anchors")
                                .Publish("Color")
                                .Default(clWindow)
                                .Publish("Font")
                                .Property("Lines", &T::Lines)
                                .Publish("ParentFont")
                                .Property("ScrollBars", &T::ScrollBars, &T::SetScrollBars)
                                .Default(ssNone)
                                .Publish("TabOrder")
                                .Property("WordWrap", &T::WordWrap, &T::SetWordWrap)
                                .Default(true);
  return cls;
}

TMemo::TMemo(TComponent* owner) : TWinControl(owner), lines_(std::make_unique<TStrings>()) {
  // Written straight to the field, as there is no peer yet to tell.
  color_ = clWindow;
  // Any change to the list counts as a change of the memo's text. The handler can hold this
  // because the memo owns the list.
  lines_->OnChange = [this] { Changed({caText}); };
}

void TMemo::SetWordWrap(bool v) {
  word_wrap_ = v;
  Changed({caWordWrap});
}

void TMemo::SetScrollBars(TScrollStyle v) {
  scroll_bars_ = v;
  Changed({caScrollBars});
}

void TMemo::TextEdited(std::u16string_view text) {
  // Setting the text fires OnChange and so Changed, which ChangeFromPeer silences; otherwise the
  // peer would be told to show again what it has just reported. The flag is restored even if the
  // conversion or the list throws.
  ChangeFromPeer([&] { lines_->SetText(platform::WideToAnsi(text)); });
}

const TClass& TButton::StaticClass() {
  using T = TButton;
  static const TClass cls = TClassBuilder<T>("TButton", TWinControl::StaticClass())
                                .Publish("Align")
                                .Publish("Anchors")
                                .Property("Caption", &T::Caption, &T::SetCaption)
                                .Publish("Color")
                                .Publish("Font")
                                .Publish("ParentFont")
                                .Publish("TabOrder")
                                .Property("OnClick", &T::OnClick, &T::SetOnClick);
  return cls;
}

TButton::TButton(TComponent* owner) : TWinControl(owner) {}

void TButton::Click() {
  // Without a handler a click does nothing. The handler is called directly, so an exception it
  // raises reaches whoever called Click.
  if (on_click_) on_click_(this);
}

}  // namespace aafpack

namespace aafpack {

void RegisterStdControls() {
  // Asking for each StaticClass also builds its description, and those of its base classes, if
  // this is their first use.
  RegisterClass(TLabel::StaticClass());
  RegisterClass(TMemo::StaticClass());
  RegisterClass(TButton::StaticClass());
}

}  // namespace aafpack
