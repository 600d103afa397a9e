// The seam between the controls and the system that shows them. A backend
// makes one peer per control and keeps it in step with the control; the
// controls keep every value themselves, so a backend without a screen needs
// no peers at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <aafpack/TypInfo.h>

namespace aafpack {

class TControl;
class TForm;

/// One aspect of a control that its native counterpart shows.
enum TControlAspect : std::uint8_t {
  caText,         ///< caption, or a memo's lines
  caBounds,       ///< position and size (a label's AutoSize too)
  caFont,         ///< the font
  caColor,        ///< the background colour
  caWordWrap,     ///< a label's or a memo's WordWrap
  caScrollBars,   ///< a memo's ScrollBars
  caTabOrder,     ///< the TabOrder of a control within the form
  caBorderStyle,  ///< a form's BorderStyle
};
using TControlAspects = TSet<TControlAspect>;
/// Every aspect: what a new peer shows first.
inline constexpr TControlAspects kAllAspects{caText,     caBounds,     caFont,     caColor,
                                             caWordWrap, caScrollBars, caTabOrder, caBorderStyle};

/// The native counterpart of one control.
class TControlPeer {
 public:
  virtual ~TControlPeer() = default;
  /// These aspects of the control changed: bring the native control in step
  /// with them, at any time.
  virtual void Changed(TControlAspects aspects) = 0;
};

/// A backend: makes peers, runs the event loop, shows message boxes.
class TWidgetSet {
 public:
  virtual ~TWidgetSet() = default;
  /// Makes the peer of `control`; its parent's peer exists already. Null where
  /// the backend shows nothing.
  virtual std::unique_ptr<TControlPeer> CreatePeer(TControl& control) = 0;
  /// Shows `mainForm` and handles events until it is closed.
  virtual void Run(TForm& mainForm) = 0;
  /// True when message boxes appear on a screen.
  virtual bool HasScreen() const = 0;
  /// The screen's pixels per inch, to which forms are scaled.
  virtual std::int32_t ScreenPixelsPerInch() const { return 96; }
  /// A modal box with the stop icon and one OK button, over `owner` (the
  /// application's main form) or over nothing.
  virtual void MessageBox(const TForm* owner, const std::string& caption,
                          const std::string& text) = 0;
};

/// One entry of a backend's table of peer factories: a control class, and
/// what makes a peer (of the backend's peer class `Peer`) for a control of it,
/// from the backend's own arguments `Args` and the control.
template <class Peer, class... Args>
struct TPeerFactory {
  const TClass* Class;
  std::unique_ptr<Peer> (*Make)(Args..., TControl&);
};

/// The entry that makes a `P` for each control of class `C`.
template <class C, class P, class Peer, class... Args>
TPeerFactory<Peer, Args...> PeerFactory() {
  return {&C::StaticClass(), [](Args... args, TControl& control) -> std::unique_ptr<Peer> {
            return std::make_unique<P>(args..., static_cast<C&>(control));
          }};
}

/// The entry of a backend's table of factories for the class of `control`,
/// or for its nearest base that has one; null when none has.
template <class Entry, std::size_t N, class Control>
const Entry* FindPeerFactory(const Entry (&factories)[N], const Control& control) {
  for (const auto* cls = &control.ClassType(); cls; cls = cls->ClassParent())
    for (const Entry& entry : factories)
      if (entry.Class == cls) return &entry;
  return nullptr;
}

}  // namespace aafpack
