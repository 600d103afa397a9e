/*
 * Takes forms from a stored description to a running window, and exceptions to the place where
 * they are shown. RunProgram builds the application and runs the main block; there CreateForm
 * finds a description and InitForm reads, scales and shows the form to the widget set, after which
 * Run handles events. Descriptions sit in one map shared by the process, so a form's must be
 * registered before it is created by class alone. An exception from a handler run by DispatchEvent
 * ends at the application owning the sender, while one that leaves the main block ends the program
 * with result 1.
 */
#include "forms/Forms.h"

#include <map>
#include <ostream>

#include "forms/StdCtrls.h"
#include "platform/Platform.h"

namespace aafpack {

const TClass& TForm::StaticClass() {
  using T = TForm;
  // Client size and size share the same fields, so storing both would write one value twice. The
  // default of false for ParentFont agrees with what the constructor sets.
  static const TClass cls =
      TClassBuilder<T>("TForm", TWinControl::StaticClass())
          // A form stores its client size in place of its size.
          .Publish("Width")
          .Stored([](const T&) { return false; })
          .Publish("Height")
          .Stored([](const T&) { return false; })
          .Publish("Anchors")
          .Property("BorderStyle", &T::BorderStyle, &T::SetBorderStyle)
          .Default(bsSizeable)
          .Property("Caption", &T::Caption, &T::SetCaption)
          .Property("ClientHeight", &T::ClientHeight, &T::SetClientHeight)
          .Property("ClientWidth", &T::ClientWidth, &T::SetClientWidth)
          .Publish("Color")
          .NoDefault()
          .Publish("Font")
          .Property("OldCreateOrder", &T::OldCreateOrder, &T::SetOldCreateOrder)
          .Publish("ParentFont")
          .Default(false)
          .Property("Scaled", &T::Scaled, &T::SetScaled)
          .Default(true)
          .Property("OnCreate", &T::OnCreate, &T::SetOnCreate)
          // Stored after the events, as the classic designer writes them.
          .Property("PixelsPerInch", &T::PixelsPerInch, &T::SetPixelsPerInch)
          .Property("TextHeight", &T::TextHeight, &T::SetTextHeight);
  // Whatever reads a form can create the standard controls by name.
  static const bool registered = (RegisterStdControls(), true);
  (void)registered;
  return cls;
}

// A form has no parent whose font it could take.
TForm::TForm(TComponent* owner) : TWinControl(owner) {
  // Clearing the flag also makes the form's font at once, the one that controls with ParentFont
  // then take.
  SetParentFont(false);
}

// The controls go first, while the form's peer, their native parent, still
// exists.
TForm::~TForm() {
  DestroyComponents();
}

void TForm::SetBorderStyle(TFormBorderStyle v) {
  border_style_ = v;
  Changed({caBorderStyle});
}

void TForm::ScaleTo(std::int32_t pixelsPerInch) {
  // Both values must be positive, as one becomes the multiplier and the other the divisor in
  // MulDiv. Once scaled, a second call with the same value does nothing.
  if (!scaled_ || pixelsPerInch <= 0 || pixels_per_inch_ <= 0 || pixelsPerInch == pixels_per_inch_)
    return;
  ChangeScale(pixelsPerInch, pixels_per_inch_);
  pixels_per_inch_ = pixelsPerInch;
}

void TForm::ChangeScale(std::int32_t multiplier, std::int32_t divisor) {
  // The base scales all four bounds, so the position is kept aside and put back. From 96 to 144, a
  // form at left 100 would otherwise move to 150, while its width of 400 rightly becomes 600.
  const std::int32_t left = left_, top = top_;
  TWinControl::ChangeScale(multiplier, divisor);
  SetBounds(left, top, width_, height_);
}

void TForm::DoCreate() {
  // An exception from the handler is shown by the owning application and goes no further, so the
  // creation of the form carries on.
  if (on_create_ && !ComponentState().Contains(csDesigning))
    DispatchEvent(*this, [this] { on_create_(this); });
}

namespace {
std::map<std::string, std::string, std::less<>>& FormDescriptions() {
  // A local static is built on first use, so a registration made during static initialisation
  // finds the map ready. The std::less<> lets find take a string_view without building a string.
  static std::map<std::string, std::string, std::less<>> descriptions;
  return descriptions;
}
}  // namespace

void RegisterFormDescription(std::string_view className, std::string_view description) {
  FormDescriptions().insert_or_assign(std::string(className), std::string(description));
}

std::string_view FindFormDescription(std::string_view className) {
  auto it = FormDescriptions().find(className);
  if (it == FormDescriptions().end())
    throw EReadError("No stored description for " + std::string(className));
  // The view points into the map's own string, and so holds only until the same class name is
  // registered again.
  return it->second;
}

const TClass& TApplication::StaticClass() {
  static const TClass cls = TClassBuilder<TApplication>("TApplication", TComponent::StaticClass());
  return cls;
}

TApplication::TApplication(TWidgetSet& widgets) : TComponent(nullptr), widgets_(widgets) {}

TApplication::~TApplication() = default;

void TApplication::InitForm(std::unique_ptr<TForm> form, std::string_view description) {
  // Until release() below, the unique_ptr destroys the form if reading or scaling throws. After
  // it, the form belongs to the application, its owner since construction.
  ReadComponent(*form, description);
  form->ScaleTo(widgets_.ScreenPixelsPerInch());
  TForm& f = *form.release();
  // Runs before the peers are made, so they start from whatever OnCreate has changed. During the
  // first form's OnCreate, MainForm() is still null.
  f.DoCreate();
  if (!main_form_) main_form_ = &f;
  f.CreatePeers(widgets_);
}

void TApplication::Run() {
  if (main_form_) widgets_.Run(*main_form_);
}

std::string TApplication::ExeName() const {
  return ExecutableName();
}

std::string TApplication::Title() const {
  return title_.empty() ? TitleFromExeName(ExeName()) : title_;
}

std::string TitleFromExeName(std::string_view exeName) {
  // Without a separator, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // name. Thus "bin/MyTool.v2.exe" becomes "MyTool.v2.exe", then "MyTool", then "Mytool".
  std::string name(exeName.substr(exeName.find_last_of("/\\") + 1));
  name = name.substr(0, name.find('.'));
  for (std::size_t i = 1; i < name.size(); ++i)
    name[i] = platform::AsciiLower(name[i]);
  return name;
}

void TApplication::ShowException(const std::exception& e) {
  std::string text = e.what();
  // The comparison is by character code: "Disk full" gains a ".", "Disk full!" does not, as "!"
  // lies below ".", and a final "?" does. The cast makes bytes from 0x80 count as above "." even
  // where char is signed.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  widgets_.MessageBox(main_form_, Title(), text);
}

void TApplication::HandleException() {
  try {
    // Rethrows the current exception to sort it by type. With none being handled, this statement
    // ends the program through std::terminate.
    throw;
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception("Unknown exception"));
  }
}

void DispatchEvent(TComponent& sender, const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    // The search starts at the sender itself and follows its owners, not its parents. If no
    // application is found, the same exception goes on to the caller.
    for (TComponent* c = &sender; c; c = c->Owner())
      if (auto* app = dynamic_cast<TApplication*>(c)) return app->HandleException();
    throw;
  }
}

std::string FatalErrorText(const std::exception& e) {
  return std::string(ExceptionClassName(e)) + ": " + e.what();
}

int RunProgram(TWidgetSet& widgets, std::ostream& err,
               const std::function<void(TApplication& application)>& main) {
  // Declared outside the try block because the application and its forms are destroyed before a
  // catch clause runs. The error box therefore has no owner window.
  std::string text;
  try {
    TApplication application(widgets);
    main(application);
    return 0;
  } catch (const std::exception& e) {
    text = FatalErrorText(e);
  } catch (...) {
    text = "Exception: Unknown exception";
  }
  err << text << '\n';
  if (widgets.HasScreen()) widgets.MessageBox(nullptr, "Application Error", text);
  return 1;
}

}  // namespace aafpack
