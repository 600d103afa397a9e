// The seam between the controls and the system that shows them. A backend
// makes one peer per control and keeps it in step with the control; the
// controls keep every value themselves, so a backend without a screen needs
// no peers at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace aafpack {

class TControl;
class TForm;

/// The native counterpart of one control.
class TControlPeer {
 public:
  virtual ~TControlPeer() = default;
  /// The control changed: bring the native control in step with it.
  virtual void Update() = 0;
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

/// The entry of a backend's table of factories (pairs of a class and what
/// makes the peers of its controls) for the class of `control`, or for its
/// nearest base that has one; null when none has.
template <class Entry, std::size_t N, class Control>
const Entry* FindPeerFactory(const Entry (&factories)[N], const Control& control) {
  for (const auto* cls = &control.ClassType(); cls; cls = cls->ClassParent())
    for (const Entry& entry : factories)
      if (entry.first == cls) return &entry;
  return nullptr;
}

}  // namespace aafpack
