// Forms and the application object.
#pragma once

#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "classes/Reader.h"
#include "forms/Controls.h"

namespace aafpack {

enum TFormBorderStyle : std::uint8_t {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};
inline constexpr std::string_view kFormBorderStyleNames[] = {
    "bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"};
inline constexpr TTypeInfo kFormBorderStyleInfo =
    EnumTypeInfo("TFormBorderStyle", kFormBorderStyleNames);
template <>
inline constexpr const TTypeInfo* kTypeInfo<TFormBorderStyle> = &kFormBorderStyleInfo;

/// A top-level window. Derived forms publish their controls as fields and
/// their event handlers as methods, and are read from a stored description.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  AAFPACK_CLASS_IDENTITY()

  /// A form is not placed on another; its design size is its own.
  TSize DesignSize(std::int32_t) const override { return {Width(), Height()}; }
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle v);
  std::int32_t ClientWidth() const { return Width(); }
  void SetClientWidth(std::int32_t v) { SetWidth(v); }
  std::int32_t ClientHeight() const { return Height(); }
  void SetClientHeight(std::int32_t v) { SetHeight(v); }
  /// False: OnCreate runs once the whole description has been read and loaded.
  bool OldCreateOrder() const { return old_create_order_; }
  void SetOldCreateOrder(bool v) { old_create_order_ = v; }
  std::int32_t PixelsPerInch() const { return pixels_per_inch_; }
  void SetPixelsPerInch(std::int32_t v) { pixels_per_inch_ = v; }
  std::int32_t TextHeight() const { return text_height_; }
  void SetTextHeight(std::int32_t v) { text_height_ = v; }
  /// True: a screen of other pixels per inch than PixelsPerInch scales the form.
  bool Scaled() const { return scaled_; }
  void SetScaled(bool v) { scaled_ = v; }
  /// When Scaled and `pixelsPerInch` differs from PixelsPerInch: scales the
  /// client size, the controls and the fonts in proportion (the form keeps
  /// its place on the screen), and takes `pixelsPerInch` as PixelsPerInch.
  void ScaleTo(std::int32_t pixelsPerInch);
  void ChangeScale(std::int32_t multiplier, std::int32_t divisor) override;
  const TNotifyEvent& OnCreate() const { return on_create_; }
  void SetOnCreate(TNotifyEvent v) { on_create_ = std::move(v); }

  bool AcceptsControls() const override { return true; }
  /// Runs OnCreate, outside design mode.
  void DoCreate();

 private:
  TNotifyEvent on_create_;
  TFormBorderStyle border_style_ = bsSizeable;
  std::int32_t pixels_per_inch_ = 96;
  std::int32_t text_height_ = 13;
  bool old_create_order_ = false;
  bool scaled_ = true;
};

/// Makes `description` the stored description of the form class `className`,
/// as a program's resources hold one for each of its forms.
void RegisterFormDescription(std::string_view className, std::string_view description);
/// The stored description of a form class; raises EReadError when there is none.
std::string_view FindFormDescription(std::string_view className);

/// The application: owns the forms, runs the event loop and shows the
/// exceptions that escape event handlers.
class TApplication : public TComponent {
 public:
  /// An application over `widgets`, which must outlive it.
  explicit TApplication(TWidgetSet& widgets);
  ~TApplication() override;

  AAFPACK_CLASS_IDENTITY()

  void Initialize() {}

  /// Creates a form of class T owned by the application, from the stored
  /// description registered for T (or `description`): constructs it, reads the
  /// description into it, scales it to the screen, runs OnCreate, makes the first form created the
  /// main form, and makes its native window. A failed read destroys the form, leaves `reference`
  /// null and raises.
  template <class T>
  void CreateForm(T*& reference) {
    CreateForm(reference, FindFormDescription(T::StaticClass().ClassName()));
  }
  template <class T>
  void CreateForm(T*& reference, std::string_view description) {
    std::unique_ptr<T> form(new T(this));
    reference = form.get();
    try {
      InitForm(std::move(form), description);
    } catch (...) {
      reference = nullptr;
      throw;
    }
  }

  /// Shows the main form and handles events until it is closed.
  void Run();

  TForm* MainForm() const { return main_form_; }
  /// The full path of the running executable (see ExecutableName).
  std::string ExeName() const;
  /// The title: unless set, TitleFromExeName(ExeName()).
  std::string Title() const;
  void SetTitle(std::string title) { title_ = std::move(title); }
  TWidgetSet& Widgets() const { return widgets_; }

  /// The standard display of an exception: a modal error box with the
  /// message (a "." added when it ends in a character above "."), captioned
  /// with the title.
  void ShowException(const std::exception& e);
  /// Shows the exception being handled; call it within a catch block.
  void HandleException();

 private:
  void InitForm(std::unique_ptr<TForm> form, std::string_view description);

  TWidgetSet& widgets_;
  TForm* main_form_ = nullptr;
  std::string title_;
};

/// The title an application takes from its executable's path: the file name
/// without its folder, cut at its first ".", every character after the first
/// in lower case.
std::string TitleFromExeName(std::string_view exeName);

/// Runs `handler` for an event of `sender`, showing what it raises through
/// the application that owns the sender (directly or through its owners).
void DispatchEvent(TComponent& sender, const std::function<void()>& handler);

/// The text of the error box for an exception that ends a program:
/// "<class name>: <message>".
std::string FatalErrorText(const std::exception& e);

/// Runs a program's main block with an application over `widgets`. An
/// exception escaping it is reported as a program's unhandled error: its text
/// (FatalErrorText) goes to `err` and, on a screen, into an error box titled
/// "Application Error"; the result is then 1, otherwise 0.
int RunProgram(TWidgetSet& widgets, std::ostream& err,
               const std::function<void(TApplication& application)>& main);

}  // namespace aafpack
