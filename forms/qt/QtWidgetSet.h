// The Qt 6 Widgets backend.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "forms/WidgetSet.h"

class QApplication;
class QWidget;

namespace aafpack {

/// Why Qt would find no display to open, judged from the environment before
/// Qt is started (Qt aborts the process when it finds none): no platform
/// named in QT_QPA_PLATFORM, no Wayland display, and DISPLAY unset or naming
/// a local X server that is not there. Nothing when a display may be there.
std::optional<std::string> MissingDisplay();

/// Shows forms as Qt widgets: one small factory per control class.
class TQtWidgetSet : public TWidgetSet {
 public:
  /// What is called, instead of Qt's abort, when no platform plugin opens a
  /// display; it must end the process. Its argument is Qt's reason.
  using TNoDisplay = void (*)(const std::string& reason);

  /// Uses the running QApplication, or makes one from the arguments; where
  /// that finds no display, calls `noDisplay` (when given).
  TQtWidgetSet(int argc, char** argv, TNoDisplay noDisplay = nullptr);
  ~TQtWidgetSet() override;

  std::unique_ptr<TControlPeer> CreatePeer(TControl& control) override;
  void Run(TForm& mainForm) override;
  bool HasScreen() const override { return true; }
  void MessageBox(const TForm* owner, const std::string& caption, const std::string& text) override;

  /// The widget that shows `control`, or null before its peer exists.
  static QWidget* WidgetOf(const TControl& control);

 private:
  int argc_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace aafpack
