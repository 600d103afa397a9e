// Controls: their bounds, alignment, fonts and parents.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <aafpack/Classes.h>
#include "forms/Graphics.h"
#include "forms/WidgetSet.h"

namespace aafpack {

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
inline constexpr std::string_view kAlignNames[] = {"alNone", "alTop",   "alBottom",
                                                   "alLeft", "alRight", "alClient"};
inline constexpr TTypeInfo kAlignInfo = EnumTypeInfo("TAlign", kAlignNames);
template <>
inline constexpr const TTypeInfo* kTypeInfo<TAlign> = &kAlignInfo;

enum TAnchorKind : std::uint8_t { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
inline constexpr std::string_view kAnchorKindNames[] = {"akLeft", "akTop", "akRight", "akBottom"};
inline constexpr TTypeInfo kAnchorKindInfo = EnumTypeInfo("TAnchorKind", kAnchorKindNames);
inline constexpr TTypeInfo kAnchorsInfo = SetTypeInfo("TAnchors", kAnchorKindInfo);
template <>
inline constexpr const TTypeInfo* kTypeInfo<TAnchorKind> = &kAnchorKindInfo;
template <>
inline constexpr const TTypeInfo* kTypeInfo<TAnchors> = &kAnchorsInfo;

class TWinControl;

/// `value` * `multiplier` / `divisor`, rounded to the nearest integer, halves
/// away from zero.
std::int32_t MulDiv(std::int32_t value, std::int32_t multiplier, std::int32_t divisor);

/// A visual control: bounds within its parent, alignment, font and colour.
/// The model has no window frames: a form's width and height are its client
/// size, and the backend adds the frame.
/// A width and a height, in pixels.
struct TSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  AAFPACK_CLASS_IDENTITY()

  /// The size a form designer gives a new control of this class on a form
  /// whose text is `textHeight` pixels high. Every control class answers it.
  virtual TSize DesignSize(std::int32_t textHeight) const = 0;

  std::int32_t Left() const { return left_; }
  void SetLeft(std::int32_t v) { SetBounds(v, top_, width_, height_); }
  std::int32_t Top() const { return top_; }
  void SetTop(std::int32_t v) { SetBounds(left_, v, width_, height_); }
  std::int32_t Width() const { return width_; }
  void SetWidth(std::int32_t v) { SetBounds(left_, top_, v, height_); }
  std::int32_t Height() const { return height_; }
  void SetHeight(std::int32_t v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign v);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors v) { anchors_ = v; }
  /// The control's font; writing it clears ParentFont.
  TFont* Font() const;
  /// True while the control takes its parent's font.
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool v);
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  const std::u16string& Caption() const { return caption_; }
  void SetCaption(const std::u16string& v);

  TWinControl* Parent() const { return parent_; }
  /// Moves the control into `parent`'s list of controls (or out of any).
  void SetParent(TWinControl* parent);
  void SetParentComponent(TComponent* parent) override;

  /// The native counterpart, once the parent form has been shown to a backend.
  TControlPeer* Peer() const { return peer_.get(); }
  /// Makes the peer (and those of the controls within) through `widgets`.
  virtual void CreatePeers(TWidgetSet& widgets);

  /// Scales position, size and (unless taken from the parent) font height by
  /// `multiplier` / `divisor`, rounding to the nearest pixel.
  virtual void ChangeScale(std::int32_t multiplier, std::int32_t divisor);

 protected:
  /// Tells the peer which aspects changed, unless the change came from it.
  void Changed(TControlAspects aspects);
  /// Runs `change`, a change that the peer reported, without telling the peer.
  template <class F>
  void ChangeFromPeer(F&& change) {
    struct TRestore {
      bool& flag;
      bool value;
      ~TRestore() { flag = value; }
    } restore{changing_from_peer_, std::exchange(changing_from_peer_, true)};
    change();
  }
  virtual void FontChanged();
  virtual void ParentFontChanged();
  /// Scales the font height, unless the font is the parent's.
  void ScaleFont(std::int32_t multiplier, std::int32_t divisor);
  std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TColor color_ = clBtnFace;

 private:
  friend class TWinControl;
  // An aligned control that moves, grows or leaves `parent` has its controls
  // aligned again, as they will be once loaded; not while `parent` loads (its
  // Loaded aligns them once) or is destroyed.
  void RealignParent(TWinControl& parent) const;

  TWinControl* parent_ = nullptr;
  // Made when first asked for: until then the control shows its parent's
  // font (or, without a parent, the default one), so that a million labels
  // of a description hold no font of their own.
  mutable std::unique_ptr<TFont> font_;
  std::unique_ptr<TControlPeer> peer_;
  std::u16string caption_;
  TAnchors anchors_{akLeft, akTop};  // before the bytes, which then share a word
  TAlign align_ = alNone;
  bool parent_font_ = true;
  bool taking_parent_font_ = false;
  bool changing_from_peer_ = false;
};

/// A control that holds other controls, and has a place in the tab order.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  AAFPACK_CLASS_IDENTITY()

  /// The controls within, in the order they were placed (back to front).
  std::span<TControl* const> Controls() const { return controls_; }
  std::int32_t TabOrder() const { return tab_order_; }
  void SetTabOrder(std::int32_t v);
  /// The controls within that take the focus, in tab order: by TabOrder, then
  /// those without one (-1) in the order they were placed.
  std::vector<TWinControl*> TabList() const;
  /// True for a container that other controls may be placed in.
  virtual bool AcceptsControls() const { return false; }

  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height) override;
  /// Places the aligned controls within the client area, in their order; an
  /// aligned control that changes its bounds asks for it again, so that the
  /// form stands as a loaded one is laid out.
  void AlignControls();
  /// Makes its own peer, those of the controls within, then updates its own
  /// peer once more, so that it can arrange the native controls within.
  void CreatePeers(TWidgetSet& widgets) override;
  void ChangeScale(std::int32_t multiplier, std::int32_t divisor) override;
  void Loaded() override;

 protected:
  void FontChanged() override;

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
  std::int32_t tab_order_ = -1;
  bool aligning_ = false;  // the bounds it gives its controls ask for no other pass
};

}  // namespace aafpack
