#include "forms/win32/Win32WidgetSet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "platform/Platform.h"

// After the model's headers, whose names (DEFAULT_CHARSET, MessageBox) the
// system's header defines as macros.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef MessageBox

namespace aafpack {
namespace {

// The property by which a window of ours finds its peer; windows that are not
// ours (message boxes, the system's) have none.
constexpr wchar_t kPeerProperty[] = L"AAFPackPeer";

using platform::Utf16ToWide;

std::wstring AnsiToWide(const std::string& s) {
  return Utf16ToWide(platform::AnsiToWide(s));
}

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)), L'\0');
  if (!text.empty())
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size() + 1))));
  return text;
}

// Setting an unchanged text would still repaint, move the caret and notify.
void SetWindowTextIfChanged(HWND hwnd, const std::wstring& text) {
  if (WindowText(hwnd) != text) SetWindowTextW(hwnd, text.c_str());
}

COLORREF ToColorRef(TColor color) {
  const auto c = static_cast<std::uint32_t>(color);
  return IsSystemColor(color) ? GetSysColor(static_cast<int>(c & 0xFF)) : COLORREF(c & 0xFFFFFF);
}

bool KeyDown(int key) {
  return (GetKeyState(key) & 0x8000) != 0;
}

// The system made no window (or window class) of ours.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EOutOfResources"; }
};

// The native window of one control, with the font and the brush it paints
// with, which it owns.
class TWin32Peer : public TControlPeer {
 public:
  TWin32Peer(TWin32WidgetSet& widgets, TControl& control) : widgets_(widgets), control_(control) {}
  ~TWin32Peer() override {
    if (hwnd_) {
      RemovePropW(hwnd_, kPeerProperty);
      DestroyWindow(hwnd_);
    }
    if (font_) DeleteObject(font_);
    if (brush_) DeleteObject(brush_);
  }

  // The peer of one of our windows, or null.
  static TWin32Peer* Of(HWND hwnd) {
    return hwnd ? static_cast<TWin32Peer*>(GetPropW(hwnd, kPeerProperty)) : nullptr;
  }

  HWND Handle() const { return hwnd_; }
  TWin32WidgetSet& Widgets() const { return widgets_; }

  void Changed(TControlAspects aspects) override {
    if (!hwnd_) return;
    if (aspects.Contains(caBounds) || aspects.Contains(caBorderStyle)) Place();
    if (aspects.Contains(caFont)) UpdateFont();
    Apply(aspects);
    if (aspects.Contains(caColor)) InvalidateRect(hwnd_, nullptr, TRUE);
    // TabOrder needs nothing here: the form finds the tab stops in TabList
    // order at each Tab.
  }

  // A notification (WM_COMMAND) that the native control sent.
  virtual void Notify(WORD /*code*/) {}
  // WM_CTLCOLOR…: the control's font colour and colour.
  HBRUSH Paint(HDC dc) {
    SetTextColor(dc, ToColorRef(control_.Font()->Color()));
    SetBkColor(dc, ToColorRef(control_.Color()));
    return Brush();
  }

 protected:
  // Makes the native child control of class `windowClass` in the parent's
  // window, in front of the controls made before it.
  void CreateChild(const wchar_t* windowClass, DWORD style, DWORD exStyle) {
    auto* parent = static_cast<HWND>(TWin32WidgetSet::HandleOf(*control_.Parent()));
    Attach(CreateWindowExW(exStyle, windowClass, L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, control_.Left(),
                           control_.Top(), control_.Width(), control_.Height(), parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr));
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  void Attach(HWND hwnd) {
    if (!hwnd) throw EOutOfResources("Error creating window");
    hwnd_ = hwnd;
    SetPropW(hwnd_, kPeerProperty, this);
  }

  // Makes the native child control anew with `style`, for the styles that a
  // control of its class takes only when it is created: in the same place
  // among its siblings, with the same font, text and focus.
  void RecreateChild(const wchar_t* windowClass, DWORD style, DWORD exStyle) {
    const HWND old = hwnd_;
    const HWND above = GetWindow(old, GW_HWNDPREV);
    const bool focused = GetFocus() == old;
    RemovePropW(old, kPeerProperty);
    hwnd_ = nullptr;
    CreateChild(windowClass, style, exStyle);
    SetWindowPos(hwnd_, above ? above : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(old);
    if (font_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    Apply({caText});
    if (focused) SetFocus(hwnd_);
  }

  virtual void Place() {
    SetWindowPos(hwnd_, nullptr, control_.Left(), control_.Top(), control_.Width(),
                 control_.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Brings the aspects that only this kind of control has in step.
  virtual void Apply(TControlAspects) {}

  HBRUSH Brush() {
    const COLORREF color = ToColorRef(control_.Color());
    if (!brush_ || color != brush_color_) {
      if (brush_) DeleteObject(brush_);
      brush_ = CreateSolidBrush(color);
      brush_color_ = color;
    }
    return brush_;
  }

  HWND hwnd_ = nullptr;

 private:
  void UpdateFont() {
    const TFont& f = *control_.Font();
    LOGFONTW wanted{};
    wanted.lfHeight = f.Height();
    wanted.lfWeight = f.Style().Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    wanted.lfItalic = f.Style().Contains(fsItalic);
    wanted.lfUnderline = f.Style().Contains(fsUnderline);
    wanted.lfStrikeOut = f.Style().Contains(fsStrikeOut);
    wanted.lfCharSet = static_cast<BYTE>(f.Charset());
    const std::wstring face = Utf16ToWide(f.Name()).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), wanted.lfFaceName);
    if (font_ && std::memcmp(&wanted, &font_wanted_, sizeof wanted) == 0) return;
    HFONT font =
        CreateFontW(wanted.lfHeight, 0, 0, 0, wanted.lfWeight, wanted.lfItalic, wanted.lfUnderline,
                    wanted.lfStrikeOut, wanted.lfCharSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, wanted.lfFaceName);
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (font_) DeleteObject(font_);
    font_ = font;
    font_wanted_ = wanted;
  }

  TWin32WidgetSet& widgets_;
  TControl& control_;
  HFONT font_ = nullptr;
  LOGFONTW font_wanted_{};
  HBRUSH brush_ = nullptr;
  COLORREF brush_color_ = 0;
};

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A window class for each form class, named after it.
const wchar_t* FormWindowClass(const TClass& cls) {
  static std::map<std::string, std::wstring, std::less<>> registered;
  const std::string_view name = cls.ClassName();
  auto it = registered.find(name);
  if (it != registered.end()) return it->second.c_str();
  std::wstring wide(name.begin(), name.end());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = FormProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = wide.c_str();
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw EOutOfResources("Error creating window class");
  return registered.emplace(name, std::move(wide)).first->second.c_str();
}

struct TFrame {
  DWORD style, exStyle;
};

TFrame FrameOf(TFormBorderStyle border) {
  constexpr DWORD caption = WS_CAPTION | WS_SYSMENU;
  switch (border) {
    case bsNone:
      return {WS_POPUP, 0};
    case bsSingle:
      return {caption | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0};
    case bsDialog:
      return {caption, WS_EX_DLGMODALFRAME};
    case bsToolWindow:
      return {caption, WS_EX_TOOLWINDOW};
    case bsSizeToolWin:
      return {caption | WS_THICKFRAME, WS_EX_TOOLWINDOW};
    default:
      return {WS_OVERLAPPEDWINDOW, 0};
  }
}

bool IsMainForm(const TForm& form) {
  auto* application = dynamic_cast<const TApplication*>(form.Owner());
  return !application || application->MainForm() == &form;
}

class TFormPeer : public TWin32Peer {
 public:
  TFormPeer(TWin32WidgetSet& widgets, TForm& form) : TWin32Peer(widgets, form), form_(form) {
    const TFrame frame = FrameOf(form.BorderStyle());
    Attach(CreateWindowExW(frame.exStyle, FormWindowClass(form.ClassType()), L"",
                           frame.style | WS_CLIPCHILDREN, form.Left(), form.Top(), form.Width(),
                           form.Height(), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  }

  // Moves the focus to the next control in tab order (or the previous).
  void SelectNext(bool forward) {
    const std::vector<HWND> stops = TabStops();
    if (stops.empty()) return;
    const std::size_t n = stops.size();
    const std::size_t at =
        std::size_t(std::find(stops.begin(), stops.end(), GetFocus()) - stops.begin());
    SetFocus(stops[at == n ? (forward ? 0 : n - 1) : (forward ? at + 1 : at + n - 1) % n]);
  }

  // The first control in tab order takes the focus.
  void FocusFirst() {
    if (const std::vector<HWND> stops = TabStops(); !stops.empty()) SetFocus(stops.front());
  }

  bool WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  void Place() override {
    const TFrame frame = FrameOf(form_.BorderStyle());
    constexpr DWORD styles =
        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    constexpr DWORD exStyles = WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if ((style & styles) != frame.style || (exStyle & exStyles) != frame.exStyle) {
      SetWindowLongPtrW(hwnd_, GWL_STYLE, LONG_PTR((style & ~styles) | frame.style));
      SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, LONG_PTR((exStyle & ~exStyles) | frame.exStyle));
      flags |= SWP_FRAMECHANGED;
    }
    // Left and Top place the outer corner; the size is the client's.
    RECT r{0, 0, form_.ClientWidth(), form_.ClientHeight()};
    AdjustWindowRectEx(&r, frame.style, FALSE, frame.exStyle);
    SetWindowPos(hwnd_, nullptr, form_.Left(), form_.Top(), r.right - r.left, r.bottom - r.top,
                 flags);
  }
  void Apply(TControlAspects aspects) override {
    if (aspects.Contains(caText)) SetWindowTextIfChanged(hwnd_, Utf16ToWide(form_.Caption()));
  }

  // The windows of the controls that can take the focus, in tab order.
  std::vector<HWND> TabStops() const {
    std::vector<HWND> stops;
    for (TWinControl* c : form_.TabList())
      if (auto* h = static_cast<HWND>(TWin32WidgetSet::HandleOf(*c));
          h && IsWindowVisible(h) && IsWindowEnabled(h))
        stops.push_back(h);
    return stops;
  }

  TForm& form_;
};

class TLabelPeer : public TWin32Peer {
 public:
  TLabelPeer(TWin32WidgetSet& widgets, TLabel& label) : TWin32Peer(widgets, label), label_(label) {
    CreateChild(L"STATIC", Wrap(), 0);
  }

 private:
  DWORD Wrap() const { return label_.WordWrap() ? SS_LEFT : SS_LEFTNOWORDWRAP; }
  void Apply(TControlAspects aspects) override {
    if (aspects.Contains(caText)) SetWindowTextIfChanged(hwnd_, Utf16ToWide(label_.Caption()));
    if (aspects.Contains(caWordWrap)) {
      // A static control reads its type at each paint.
      const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
      SetWindowLongPtrW(hwnd_, GWL_STYLE, LONG_PTR((style & ~DWORD{SS_TYPEMASK}) | Wrap()));
      InvalidateRect(hwnd_, nullptr, TRUE);
    }
  }
  TLabel& label_;
};

class TMemoPeer : public TWin32Peer {
 public:
  TMemoPeer(TWin32WidgetSet& widgets, TMemo& memo) : TWin32Peer(widgets, memo), memo_(memo) {
    CreateChild(L"EDIT", Style(), WS_EX_CLIENTEDGE);
  }

  void Notify(WORD code) override {
    if (code != EN_CHANGE) return;
    // Also sent for the text that Apply sets: only a text that differs from the
    // memo's is the user's.
    const std::wstring text = WindowText(hwnd_);
    if (text != Shown()) memo_.TextEdited(platform::WideToUtf16(text));
  }

 private:
  DWORD Style() const {
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_TABSTOP;
    if (!memo_.WordWrap()) style |= ES_AUTOHSCROLL;
    if (memo_.ScrollBars() == ssVertical || memo_.ScrollBars() == ssBoth) style |= WS_VSCROLL;
    if (memo_.ScrollBars() == ssHorizontal || memo_.ScrollBars() == ssBoth) style |= WS_HSCROLL;
    return style;
  }
  std::wstring Shown() const { return AnsiToWide(memo_.Lines()->Text()); }
  void Apply(TControlAspects aspects) override {
    // An edit control takes its wrapping and scroll bars only when it is made.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
    constexpr DWORD kMade = ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL;
    if ((aspects.Contains(caWordWrap) || aspects.Contains(caScrollBars)) &&
        (style & kMade) != (Style() & kMade))
      RecreateChild(L"EDIT", Style(), WS_EX_CLIENTEDGE);
    if (aspects.Contains(caText)) SetWindowTextIfChanged(hwnd_, Shown());
  }
  TMemo& memo_;
};

class TButtonPeer : public TWin32Peer {
 public:
  TButtonPeer(TWin32WidgetSet& widgets, TButton& button)
      : TWin32Peer(widgets, button), button_(button) {
    CreateChild(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0);
  }

  void Notify(WORD code) override {
    if (code == BN_CLICKED) DispatchEvent(button_, [this] { button_.Click(); });
  }

 private:
  void Apply(TControlAspects aspects) override {
    if (aspects.Contains(caText)) SetWindowTextIfChanged(hwnd_, Utf16ToWide(button_.Caption()));
  }
  TButton& button_;
};

bool TFormPeer::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      if (auto* child = Of(reinterpret_cast<HWND>(lParam))) {
        child->Notify(HIWORD(wParam));
        return true;
      }
      // Enter on a focused button: the dialog manager asks its window for OK.
      if (LOWORD(wParam) == IDOK && lParam == 0) {
        if (auto* button = dynamic_cast<TButtonPeer*>(Of(GetFocus()))) button->Notify(BN_CLICKED);
        return true;
      }
      return false;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (auto* child = Of(reinterpret_cast<HWND>(lParam))) {
        result = reinterpret_cast<LRESULT>(child->Paint(reinterpret_cast<HDC>(wParam)));
        return true;
      }
      return false;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd_, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, Brush());
      result = 1;
      return true;
    }
    case WM_CLOSE:
      // Closing the main form ends the loop; the form destroys its window.
      if (IsMainForm(form_))
        PostQuitMessage(0);
      else
        ShowWindow(hwnd_, SW_HIDE);
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* peer = static_cast<TFormPeer*>(TWin32Peer::Of(hwnd));
  if (!peer) return DefWindowProcW(hwnd, msg, wParam, lParam);
  try {
    LRESULT result = 0;
    if (peer->WindowProc(msg, wParam, lParam, result)) return result;
  } catch (...) {
    peer->Widgets().Defer(std::current_exception());
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

TWin32WidgetSet::TWin32WidgetSet() = default;
TWin32WidgetSet::~TWin32WidgetSet() = default;

std::unique_ptr<TControlPeer> TWin32WidgetSet::CreatePeer(TControl& control) {
  static const TPeerFactory<TWin32Peer, TWin32WidgetSet&> factories[] = {
      PeerFactory<TForm, TFormPeer, TWin32Peer, TWin32WidgetSet&>(),
      PeerFactory<TLabel, TLabelPeer, TWin32Peer, TWin32WidgetSet&>(),
      PeerFactory<TMemo, TMemoPeer, TWin32Peer, TWin32WidgetSet&>(),
      PeerFactory<TButton, TButtonPeer, TWin32Peer, TWin32WidgetSet&>()};
  const auto* factory = FindPeerFactory(factories, control);
  // A control's window lives in its parent's.
  const bool placed = control.Parent() && HandleOf(*control.Parent());
  if (!factory || (factory->Class != &TForm::StaticClass() && !placed)) return nullptr;
  auto peer = factory->Make(*this, control);
  peer->Changed(kAllAspects);
  return peer;
}

void* TWin32WidgetSet::HandleOf(const TControl& control) {
  auto* peer = dynamic_cast<TWin32Peer*>(control.Peer());
  return peer ? peer->Handle() : nullptr;
}

void TWin32WidgetSet::Run(TForm& mainForm) {
  auto* peer = dynamic_cast<TFormPeer*>(mainForm.Peer());
  if (!peer) return;
  ShowWindow(peer->Handle(), SW_SHOWNORMAL);
  UpdateWindow(peer->Handle());
  peer->FocusFirst();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    Dispatch(&msg);
    RaiseDeferred();
  }
}

bool TWin32WidgetSet::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    Dispatch(&msg);
    RaiseDeferred();
  }
  return true;
}

void TWin32WidgetSet::Dispatch(void* message) {
  MSG& msg = *static_cast<MSG*>(message);
  const HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (auto* form = dynamic_cast<TFormPeer*>(TWin32Peer::Of(root))) {
    // Tab follows the controls' TabOrder, not the order of the windows, in
    // which later controls lie in front.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && !KeyDown(VK_CONTROL) &&
        !KeyDown(VK_MENU)) {
      form->SelectNext(!KeyDown(VK_SHIFT));
      return;
    }
    if (IsDialogMessageW(root, &msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void TWin32WidgetSet::Defer(std::exception_ptr e) {
  if (!deferred_) deferred_ = std::move(e);
}

void TWin32WidgetSet::RaiseDeferred() {
  if (deferred_) std::rethrow_exception(std::exchange(deferred_, nullptr));
}

void TWin32WidgetSet::MessageBox(const TForm* owner, const std::string& caption,
                                 const std::string& text) {
  MessageBoxW(owner ? static_cast<HWND>(HandleOf(*owner)) : nullptr, AnsiToWide(text).c_str(),
              AnsiToWide(caption).c_str(), MB_OK | MB_ICONSTOP);
}

std::int32_t TWin32WidgetSet::ScreenPixelsPerInch() const {
  HDC dc = GetDC(nullptr);
  const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return ppi > 0 ? ppi : 96;
}

}  // namespace aafpack
