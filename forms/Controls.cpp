/*
 * Holds the model of visual controls: a tree in which containers list their children and children
 * point back, with bounds, fonts and colours kept in plain fields. Setters such as SetColor store
 * the value and then call Changed, which passes the news to the native peer if there is one.
 * Bounds go through the virtual SetBounds, which can lay out the parent again and, for a
 * container, the controls within. Fonts travel down the tree, from a container to the children
 * that still take their parent's font. Peers are made from the top down, while scaling works from
 * the innermost controls outwards.
 */
#include "forms/Controls.h"

#include <algorithm>
#include <limits>

namespace aafpack {

const TClass& TControl::StaticClass() {
  using T = TControl;
  // Built on the first call, after the base class's description, which is asked for as an
  // argument. The test for storing Font reads ParentFont rather than Font(), which would make a
  // font just by being asked.
  static const TClass cls = TClassBuilder<T>("TControl", TComponent::StaticClass())
                                .Property("Left", &T::Left, &T::SetLeft)
                                .Property("Top", &T::Top, &T::SetTop)
                                .Property("Width", &T::Width, &T::SetWidth)
                                .Property("Height", &T::Height, &T::SetHeight)
                                .Property("Align", &T::Align, &T::SetAlign)
                                .Default(alNone)
                                .Property("Anchors", &T::Anchors, &T::SetAnchors)
                                .Default(TAnchors{akLeft, akTop}.Bits())
                                .Property("Color", &T::Color, &T::SetColor)
                                .Default(clBtnFace)
                                .Property("Font", &T::Font)
                                .Stored([](const T& c) { return !c.ParentFont(); })
                                .Property("ParentFont", &T::ParentFont, &T::SetParentFont)
                                .Default(true);
  return cls;
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  // The peer goes while the control still has its parent and all its fields.
  peer_.reset();
  parent_font_ = false;  // a control that goes keeps no font
  // Takes the control out of the parent's list, which holds bare pointers and would otherwise keep
  // a dangling one. If the control was aligned, its siblings share out the space it leaves.
  SetParent(nullptr);
}

// Makes the font on first use, hence the mutable field. While ParentFont holds, it starts as a
// copy of the parent's, whose own Font() may make one in turn, and so on up the tree. OnChange is
// set only after that copy, so that copying does not count as a write and clear ParentFont.
TFont* TControl::Font() const {
  if (!font_) {
    auto font = std::make_unique<TFont>();
    if (parent_font_ && parent_) font->Assign(*parent_->Font());
    TControl* self = const_cast<TControl*>(this);
    // The handler can hold a bare pointer because the control owns the font. A copy coming from
    // the parent is told apart from a write by taking_parent_font_.
    font->OnChange = [self] {
      if (!self->taking_parent_font_) self->parent_font_ = false;
      self->FontChanged();
    };
    font_ = std::move(font);
  }
  return font_.get();
}

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height) {
  left_ = left, top_ = top, width_ = width, height_ = height;
  // The fields are set first, so that a peer asking for the bounds gets the new ones. When the
  // parent's own layout made this call, its aligning_ flag stops the request that follows.
  Changed({caBounds});
  if (parent_) RealignParent(*parent_);
}

void TControl::RealignParent(TWinControl& parent) const {
  const TComponentState state = parent.ComponentState();
  if (align_ != alNone && !state.Contains(csLoading) && !state.Contains(csDestroying))
    parent.AlignControls();
}

// Asks for a layout even when the new value is alNone, since the siblings can then take the space
// given up. The control itself keeps the bounds it last had.
void TControl::SetAlign(TAlign v) {
  align_ = v;
  if (parent_) parent_->AlignControls();
}

void TControl::SetParentFont(bool v) {
  // This has to come before the flag is cleared, because Font() copies the parent's font only
  // while parent_font_ is set.
  if (!v) Font();  // the font it shows now becomes its own
  parent_font_ = v;
  if (v) ParentFontChanged();
}

void TControl::SetColor(TColor v) {
  color_ = v;
  Changed({caColor});
}

void TControl::SetCaption(const std::u16string& v) {
  caption_ = v;
  Changed({caText});
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // A move straight to another parent makes no font here: the control takes the new parent's
  // below.
  if (!parent && parent_ && parent_font_) Font();  // the font it showed stays when the parent goes
  if (parent_) {
    // From the end, where the destruction of a form takes them.
    auto& controls = parent_->controls_;
    // The base() of a reverse iterator points one past its element, so it is advanced first. With
    // the list A, B, C and C sought, the search stops at rbegin(), and next(at).base() is end() -
    // 1, which is C.
    if (const auto at = std::find(controls.rbegin(), controls.rend(), this); at != controls.rend())
      controls.erase(std::next(at).base());
    RealignParent(*parent_);
  }
  // Set before the calls below, as ParentFontChanged reads the new parent through this field. The
  // control joins the end of the list, in front of its siblings.
  parent_ = parent;
  if (!parent_) return;
  parent_->controls_.push_back(this);
  if (parent_font_) ParentFontChanged();
  if (align_ != alNone) parent_->AlignControls();
}

void TControl::SetParentComponent(TComponent* parent) {
  // The cast of a null pointer gives null, so having no parent raises the error as well.
  // AcceptsControls is asked here and not in SetParent, which takes any container.
  auto* container = dynamic_cast<TWinControl*>(parent);
  if (!container || !container->AcceptsControls())
    throw EComponentError("Control " + GetNamePath() + " cannot be placed in " +
                          (parent ? parent->GetNamePath() : std::string("nothing")));
  SetParent(container);
}

void TControl::CreatePeers(TWidgetSet& widgets) {
  peer_ = widgets.CreatePeer(*this);
}

void TControl::Changed(TControlAspects aspects) {
  if (peer_ && !changing_from_peer_) peer_->Changed(aspects);
}

// MulDiv's rounding: to the nearest integer, halves away from zero.
std::int32_t MulDiv(std::int32_t value, std::int32_t multiplier, std::int32_t divisor) {
  // The product of two 32-bit values fits in 64 bits. Division cuts toward zero, so half the
  // divisor is first added away from zero: 5 * 3 / 2 gives (15 + 1) / 2 = 8, and -5 * 3 / 2 gives
  // (-15 - 1) / 2 = -8. The divisor must be positive.
  const std::int64_t product = std::int64_t{value} * multiplier;
  const std::int64_t half = divisor / 2;
  return static_cast<std::int32_t>(product >= 0 ? (product + half) / divisor
                                                : (product - half) / divisor);
}

void TControl::ChangeScale(std::int32_t multiplier, std::int32_t divisor) {
  ScaleFont(multiplier, divisor);
  // All four values go in one call, so the layout is not run for each. From 96 to 120, a width of
  // 75 becomes (9000 + 48) / 96 = 94.
  SetBounds(MulDiv(left_, multiplier, divisor), MulDiv(top_, multiplier, divisor),
            MulDiv(width_, multiplier, divisor), MulDiv(height_, multiplier, divisor));
}

void TControl::ScaleFont(std::int32_t multiplier, std::int32_t divisor) {
  // A font taken from the parent is left alone: the parent scales its own and hands it down, and
  // scaling it here too would apply the factor twice.
  if (!parent_font_ || !parent_) Font()->SetHeight(MulDiv(Font()->Height(), multiplier, divisor));
}

void TControl::FontChanged() {
  Changed({caFont});
}

void TControl::ParentFontChanged() {
  if (!parent_font_ || !parent_) return;
  if (!font_) return FontChanged();  // it shows the parent's, whatever that is now
  // Keeps the font's OnChange from reading this copy as a write, which would clear ParentFont and
  // cut the control off from later changes.
  taking_parent_font_ = true;
  font_->Assign(*parent_->Font());
  taking_parent_font_ = false;
}

const TClass& TWinControl::StaticClass() {
  using T = TWinControl;
  static const TClass cls = TClassBuilder<T>("TWinControl", TControl::StaticClass())
                                .Property("TabOrder", &T::TabOrder, &T::SetTabOrder)
                                .Default(-1);
  return cls;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

void TWinControl::SetTabOrder(std::int32_t v) {
  tab_order_ = v;
  Changed({caTabOrder});
}

TWinControl::~TWinControl() {
  // The children are not destroyed, only cut loose. The pointer is cleared directly because
  // SetParent would erase from the list during this loop.
  for (TControl* c : controls_)
    c->parent_ = nullptr;
}

void TWinControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                            std::int32_t height) {
  // The base comes first, since AlignControls measures the area from the width and height it
  // stores.
  TControl::SetBounds(left, top, width, height);
  AlignControls();
}

void TWinControl::AlignControls() {
  // Placing a control calls its SetBounds, which asks this container to align again; without the
  // flag that would recurse without end.
  if (aligning_) return;
  aligning_ = true;
  // The remaining area in 64 bits, and each bound given saturated to 32:
  // controls of any size, at any place, leave no sum that overflows.
  std::int64_t l = 0, t = 0, r = width_, b = height_;
  const auto place = [](TControl& c, std::int64_t left, std::int64_t top, std::int64_t width,
                        std::int64_t height) {
    const auto fit = [](std::int64_t v) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(
          v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    };
    c.SetBounds(fit(left), fit(top), fit(width), fit(height));
  };
  // Top and bottom take the full width before left and right share the remaining height, whatever
  // the list order. In an area of 200 by 100, a top control 20 high gets 0, 0, 200, 20, a left one
  // 50 wide gets 0, 20, 50, 80, and a client one gets 50, 20, 150, 80. Client controls use up
  // nothing, so several of them get the same rectangle.
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient})
    for (TControl* c : controls_) {
      if (c->Align() != pass) continue;
      switch (pass) {
        case alTop:
          place(*c, l, t, r - l, c->height_);
          t += c->height_;
          break;
        case alBottom:
          // The edge moves before the placing, because the new edge is the control's top: with b
          // at 100 and a height of 30, the top is 70.
          b -= c->height_;
          place(*c, l, b, r - l, c->height_);
          break;
        case alLeft:
          place(*c, l, t, c->width_, b - t);
          l += c->width_;
          break;
        case alRight:
          r -= c->width_;
          place(*c, r, t, c->width_, b - t);
          break;
        default:
          place(*c, l, t, r - l, b - t);
      }
    }
  aligning_ = false;
}

std::vector<TWinControl*> TWinControl::TabList() const {
  std::vector<TWinControl*> list;
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) list.push_back(w);
  // The sort is stable, so equal orders stay as placed. Read as unsigned, -1 is 4294967295, so
  // orders 2, -1, 0 come out as 0, 2, -1.
  std::stable_sort(list.begin(), list.end(), [](const TWinControl* a, const TWinControl* b) {
    return std::uint32_t(a->tab_order_) < std::uint32_t(b->tab_order_);  // -1 last
  });
  return list;
}

void TWinControl::CreatePeers(TWidgetSet& widgets) {
  // The container's peer is made first, so that it is there when those of the controls within are
  // created.
  TControl::CreatePeers(widgets);
  for (TControl* c : controls_)
    c->CreatePeers(widgets);
  Changed(kAllAspects);
}

// The controls within first: the new bounds then align them in the new
// client area.
void TWinControl::ChangeScale(std::int32_t multiplier, std::int32_t divisor) {
  for (TControl* c : controls_)
    c->ChangeScale(multiplier, divisor);
  TControl::ChangeScale(multiplier, divisor);
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Does the layout that RealignParent held back while the container was loading.
  AlignControls();
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // A child without a font object passes the news on through its own FontChanged, so it reaches
  // any depth and stops at a control whose ParentFont is false.
  for (TControl* c : controls_)
    c->ParentFontChanged();
}

}  // namespace aafpack
