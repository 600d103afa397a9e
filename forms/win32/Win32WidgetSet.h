// The Win32 backend: the system's own controls.
#pragma once

#include <exception>
#include <memory>

#include "forms/WidgetSet.h"

namespace aafpack {

/// Shows forms as native windows: a window class of its own for each form
/// class, EDIT, STATIC and BUTTON controls for the memo, the label and the
/// button; one small factory per control class. No exception crosses a window
/// procedure: what an event handler raises goes to the application's display,
/// anything else is raised again from Run or ProcessMessages.
class TWin32WidgetSet : public TWidgetSet {
 public:
  TWin32WidgetSet();
  ~TWin32WidgetSet() override;

  std::unique_ptr<TControlPeer> CreatePeer(TControl& control) override;
  /// Shows `mainForm`, gives the focus to its first control in tab order and
  /// dispatches messages until it is closed.
  void Run(TForm& mainForm) override;
  bool HasScreen() const override { return true; }
  /// A modal MessageBoxW over `owner`'s window, with the stop icon and OK.
  void MessageBox(const TForm* owner, const std::string& caption, const std::string& text) override;
  /// LOGPIXELSY of the screen.
  std::int32_t ScreenPixelsPerInch() const override;

  /// Handles the messages waiting in the thread's queue, as Run does, and
  /// returns when there are none; false once the loop has been told to quit.
  bool ProcessMessages();

  /// The window (an HWND) that shows `control`, or null before its peer exists.
  static void* HandleOf(const TControl& control);

  /// Keeps an exception that reached a window procedure, to be raised again
  /// once the system has returned.
  void Defer(std::exception_ptr e);

 private:
  void Dispatch(void* msg);
  void RaiseDeferred();

  std::exception_ptr deferred_;
};

}  // namespace aafpack
