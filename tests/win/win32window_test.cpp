// The test window on the Win32 backend, in this process, checked through the
// system's own interfaces. AAFPACK_EXPECTED_PPI names the pixels per inch of
// the prefix the test runs in (96 unless set).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/VersionStamp.h"
#include "formats/version/VersionInfo.h"
#include "forms/win32/Win32WidgetSet.h"
#include "platform/Platform.h"
#include "support/Report.h"
#include "testapp/Program.h"

// After the model's headers, whose names the system's header defines as macros.
#include <windows.h>
#undef MessageBox

namespace aafpack {
namespace {

// The seven lines, each ending in CR LF.
const std::string kReportText = testing::StoredReportText("\r\n");
const std::wstring kReport(kReportText.begin(), kReportText.end());

int ExpectedPixelsPerInch() {
  const char* ppi = std::getenv("AAFPACK_EXPECTED_PPI");
  return ppi ? std::atoi(ppi) : 96;
}

// `value` at the expected pixels per inch.
int Scaled(int value) {
  return MulDiv(value, ExpectedPixelsPerInch(), 96);
}

std::wstring Wide(const std::string& ansi) {
  return platform::Utf16ToWide(platform::AnsiToWide(ansi));
}

HWND HandleOf(const TControl& control) {
  return static_cast<HWND>(TWin32WidgetSet::HandleOf(control));
}

// WM_GETTEXT, which also reaches a window of another process (GetWindowText
// gives only the caption of those).
std::wstring TextOf(HWND hwnd) {
  wchar_t text[4096];
  const LRESULT n = SendMessageW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
  return std::wstring(text, static_cast<std::size_t>(n));
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64];
  return std::wstring(name, static_cast<std::size_t>(GetClassNameW(hwnd, name, 64)));
}

std::string Without(std::string text, std::string_view line) {
  text.erase(text.find(line), line.size());
  return text;
}

// What a control's font turns out to be on this system.
struct TFontSeen {
  std::wstring face;
  LONG requested_height = 0;  // the LOGFONT's: negative, the character height
  LONG cell_height = 0;       // what the face gives: tmHeight
  bool fixed_pitch = false;
};

TFontSeen FontOf(HWND hwnd) {
  auto* font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  TFontSeen seen;
  LOGFONTW requested{};
  if (!font || !GetObjectW(font, sizeof requested, &requested)) return seen;
  seen.requested_height = requested.lfHeight;
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE];
  seen.face.assign(face, static_cast<std::size_t>(GetTextFaceW(dc, LF_FACESIZE, face)) - 1);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  seen.cell_height = metrics.tmHeight;
  seen.fixed_pitch = !(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH);  // the bit means variable
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return seen;
}

// Runs `step` from a thread timer, within whatever message loop is running
// (the backend's, or a message box's), until it returns true. After a minute,
// which only a hang reaches, it gives up: it fails the test and closes what is
// open.
std::function<bool()> g_step;
int g_ticks = 0;
constexpr int kMaxTicks = 3000;  // of 20 ms

HWND FindThreadWindow(const wchar_t* windowClass);

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  const bool done = ++g_ticks > kMaxTicks || (g_step && g_step());
  if (!done) return;
  KillTimer(nullptr, id);
  if (g_ticks > kMaxTicks) {
    ADD_FAILURE() << "timed out";
    if (HWND box = FindThreadWindow(L"#32770")) PostMessageW(box, WM_COMMAND, IDOK, 0);
    PostQuitMessage(0);
  }
  g_step = nullptr;
}

void WhileLooping(std::function<bool()> step) {
  g_step = std::move(step);
  g_ticks = 0;
  SetTimer(nullptr, 0, 20, OnTimer);
}

// A search for a visible top-level window of a class, of one process or any.
struct TSearch {
  const wchar_t* window_class;
  DWORD process = 0;
  HWND found = nullptr;
};

BOOL CALLBACK Search(HWND hwnd, LPARAM p) {
  auto& s = *reinterpret_cast<TSearch*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (!IsWindowVisible(hwnd) || ClassOf(hwnd) != s.window_class ||
      (s.process && owner != s.process))
    return TRUE;
  s.found = hwnd;
  return FALSE;
}

// A visible top-level window of this thread of that class, or null.
HWND FindThreadWindow(const wchar_t* windowClass) {
  TSearch search{windowClass};
  EnumThreadWindows(GetCurrentThreadId(), Search, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A message box as the user sees it.
struct TBoxSeen {
  std::wstring caption, text;
  HWND owner = nullptr;
  bool stop_icon = false;
  std::vector<std::wstring> buttons;
  bool other_windows = false;  // visible windows of this thread besides the box
};

BOOL CALLBACK NoteOtherWindow(HWND hwnd, LPARAM p) {
  if (IsWindowVisible(hwnd) && ClassOf(hwnd) != L"#32770")
    reinterpret_cast<TBoxSeen*>(p)->other_windows = true;
  return TRUE;
}

TBoxSeen Inspect(HWND box) {
  TBoxSeen seen;
  seen.caption = TextOf(box);
  seen.text = TextOf(GetDlgItem(box, 0xFFFF));
  seen.owner = GetWindow(box, GW_OWNER);
  HWND icon = GetDlgItem(box, 1088);
  seen.stop_icon = icon && reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0)) ==
                               LoadIconW(nullptr, MAKEINTRESOURCEW(32513));  // IDI_HAND
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (ClassOf(c) == L"Button" && IsWindowVisible(c)) seen.buttons.push_back(TextOf(c));
  EnumThreadWindows(GetCurrentThreadId(), NoteOtherWindow, reinterpret_cast<LPARAM>(&seen));
  return seen;
}

// Looks at the message box that the loop brings up, as `seen`, and clicks OK.
void DismissTheBox(TBoxSeen& seen) {
  WhileLooping([&seen] {
    HWND box = FindThreadWindow(L"#32770");
    if (!box) return false;
    seen = Inspect(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
  });
}

class Win32WindowTest : public ::testing::Test {
 protected:
  void Open(std::string_view description = Unit1Description()) {
    application.CreateForm(form, description);
    ASSERT_NE(form, nullptr);
    window = HandleOf(*form);
    memo = HandleOf(*form->Memo);
    button = HandleOf(*form->Button1);
    label = HandleOf(*form->Label1);
    ASSERT_TRUE(window && memo && button && label);
    ShowWindow(window, SW_SHOWNORMAL);
  }
  // Types `text` over the memo's, as the user does.
  void Type(std::wstring_view text) {
    SendMessageW(memo, EM_SETSEL, 0, -1);
    for (wchar_t c : text)
      SendMessageW(memo, WM_CHAR, c, 1);
  }
  void Click() {
    SendMessageW(button, BM_CLICK, 0, 0);
    widgets.ProcessMessages();
  }

  TWin32WidgetSet widgets;
  TApplication application{widgets};
  TTestForm* form = nullptr;
  HWND window = nullptr, memo = nullptr, button = nullptr, label = nullptr;
};

TEST_F(Win32WindowTest, TheWindowHasADialogFrameAroundItsStoredClientSize) {
  ASSERT_EQ(widgets.ScreenPixelsPerInch(), ExpectedPixelsPerInch());
  Open();
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, Scaled(392));
  EXPECT_EQ(client.bottom, Scaled(244));

  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  EXPECT_EQ(style & WS_CAPTION, DWORD(WS_CAPTION));
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CHILD));
  EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME) << "no icon in the title bar";
  RECT outer{0, 0, client.right, client.bottom};
  AdjustWindowRectEx(&outer, WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
  RECT shown;
  GetWindowRect(window, &shown);
  EXPECT_EQ(shown.left, 141) << "the outer corner, not scaled";
  EXPECT_EQ(shown.top, 283);
  EXPECT_EQ(shown.right - shown.left, outer.right - outer.left);
  EXPECT_EQ(shown.bottom - shown.top, outer.bottom - outer.top);
  EXPECT_EQ(TextOf(window), L"AAFProductIdent Test Form");
  EXPECT_EQ(ClassOf(window), L"TTestForm");

  RECT memoRect;
  GetWindowRect(memo, &memoRect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&memoRect), 2);
  EXPECT_EQ(memoRect.left, 0);
  EXPECT_EQ(memoRect.top, 0);
  EXPECT_EQ(memoRect.right, Scaled(392)) << "aligned to the top, the client's width";
  EXPECT_EQ(memoRect.bottom, Scaled(153));
}

TEST_F(Win32WindowTest, TheControlsAreTheSystemsWithTheStoredFonts) {
  Open();
  EXPECT_EQ(ClassOf(memo), L"Edit");
  const auto memoStyle = static_cast<DWORD>(GetWindowLongPtrW(memo, GWL_STYLE));
  EXPECT_EQ(memoStyle & (ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN),
            DWORD(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN));
  EXPECT_FALSE(memoStyle & (ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL)) << "long lines wrap";
  EXPECT_TRUE(GetWindowLongPtrW(memo, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_EQ(TextOf(memo), kReport);

  EXPECT_EQ(ClassOf(label), L"Static");
  EXPECT_EQ(GetWindowLongPtrW(label, GWL_STYLE) & SS_TYPEMASK, SS_LEFT) << "word-wrapping";
  EXPECT_EQ(TextOf(label).substr(0, 30), L"If you have UseExeName checked");
  EXPECT_EQ(ClassOf(button), L"Button");
  EXPECT_EQ(TextOf(button), L"Try Version");

  const TFontSeen memoFont = FontOf(memo);
  EXPECT_EQ(memoFont.face, L"Courier");
  EXPECT_TRUE(memoFont.fixed_pitch);
  EXPECT_EQ(memoFont.requested_height, Scaled(-11));
  for (HWND control : {label, button}) {
    const TFontSeen font = FontOf(control);
    EXPECT_EQ(font.face, L"MS Sans Serif");
    EXPECT_FALSE(font.fixed_pitch);
    EXPECT_EQ(font.requested_height, Scaled(-11));
  }
  // Both raster faces measure 13 pixels at 96 pixels per inch, the form's
  // stored TextHeight. On a finer screen the request scales; wine's raster
  // Courier has no larger face for it, its MS Sans Serif has.
  if (ExpectedPixelsPerInch() == 96) {
    EXPECT_EQ(memoFont.cell_height, form->TextHeight());
    EXPECT_EQ(FontOf(label).cell_height, form->TextHeight());
  } else {
    EXPECT_GT(FontOf(label).cell_height, 13);
  }
}

TEST_F(Win32WindowTest, TheButtonLiesInFrontOfTheMemo) {
  Open();
  std::vector<HWND> front_to_back;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    front_to_back.push_back(c);
  const auto at = [&](HWND h) { return std::find(front_to_back.begin(), front_to_back.end(), h); };
  EXPECT_LT(at(button), at(memo));
  EXPECT_TRUE(GetWindowLongPtrW(memo, GWL_STYLE) & WS_CLIPSIBLINGS);
  RECT r;
  GetWindowRect(button, &r);
  POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(window, &centre);
  EXPECT_EQ(ChildWindowFromPointEx(window, centre, CWP_SKIPINVISIBLE), button);
}

TEST_F(Win32WindowTest, AClickLeavesTheSevenLinesAndDropsWhatTheUserTyped) {
  Open();
  Type(L"typed by the user");
  EXPECT_EQ(TextOf(memo), L"typed by the user");
  EXPECT_EQ(form->Memo->Lines()->Strings(), std::vector<std::string>{"typed by the user"});
  Click();
  EXPECT_EQ(TextOf(memo), kReport);
  Click();
  EXPECT_EQ(TextOf(memo), kReport);
}

TEST_F(Win32WindowTest, WithoutUseExeVersionStringAClickShowsTheNewVersion) {
  Open(Without(std::string(Unit1Description()), "    UseExeVersionString = True\n"));
  Click();
  EXPECT_NE(TextOf(memo).find(L"Product Version string     2.9.3.4\r\n"
                              L"Product Version primary:   2\r\n"
                              L"Product Version secondary: 9\r\n"
                              L"Product Version teritiary: 3\r\n"),
            std::wstring::npos)
      << TextOf(memo).c_str();
}

TEST_F(Win32WindowTest, AnExceptionFromAHandlerShowsTheStandardBoxAndTheWindowGoesOn) {
  Open();
  int clicks = 0;
  form->Button1->SetOnClick([&](TObject*) {
    if (++clicks == 1) throw Exception("invalid version string");
  });
  TBoxSeen seen;
  DismissTheBox(seen);
  Click();  // returns once the box is dismissed
  EXPECT_EQ(seen.caption, Wide(application.Title()));
  EXPECT_EQ(seen.text, L"invalid version string.");
  EXPECT_EQ(seen.owner, window);
  EXPECT_TRUE(seen.stop_icon);
  EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsWindowEnabled(window)) << "the owner works again";
  Click();
  EXPECT_EQ(clicks, 2);
}

TEST_F(Win32WindowTest, TheKeyboardMovesTheFocusBreaksLinesAndClicks) {
  Open();
  int clicks = 0;
  form->Button1->SetOnClick([&](TObject*) { ++clicks; });
  SetForegroundWindow(window);
  SetFocus(memo);
  const auto press = [&](HWND target, WPARAM key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    widgets.ProcessMessages();
  };
  SetWindowTextW(memo, L"ab");
  SendMessageW(memo, EM_SETSEL, 2, 2);
  press(memo, VK_RETURN);
  EXPECT_EQ(TextOf(memo), L"ab\r\n") << "Enter in the memo breaks the line";
  EXPECT_EQ(clicks, 0);
  press(memo, VK_TAB);
  EXPECT_EQ(GetFocus(), button) << "Tab moves from the memo to the button";
  EXPECT_EQ(TextOf(memo), L"ab\r\n") << "and types no tab";
  press(button, VK_SPACE);
  EXPECT_EQ(clicks, 1);
  press(button, VK_RETURN);
  EXPECT_EQ(clicks, 2);
  press(button, VK_TAB);
  EXPECT_EQ(GetFocus(), memo) << "and round again";
}

TEST_F(Win32WindowTest, EachAspectChangedAtRunTimeShows) {
  Open();
  const auto style = [](HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); };
  form->Button1->SetCaption(u"Other");
  EXPECT_EQ(TextOf(button), L"Other");
  form->Button1->SetBounds(8, 16, 90, 30);
  RECT r;
  GetWindowRect(button, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
            (std::vector<LONG>{8, 16, 98, 46}));
  form->Memo->Font()->SetHeight(-20);
  EXPECT_EQ(FontOf(memo).requested_height, -20);
  form->Memo->SetColor(TColor{0x0000FF});
  HDC dc = GetDC(memo);
  auto* brush = reinterpret_cast<HBRUSH>(SendMessageW(
      window, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(memo)));
  ReleaseDC(memo, dc);
  LOGBRUSH painted{};
  ASSERT_TRUE(brush && GetObjectW(brush, sizeof painted, &painted));
  EXPECT_EQ(painted.lbColor, RGB(255, 0, 0));
  form->Label1->SetWordWrap(false);
  EXPECT_EQ(style(label) & SS_TYPEMASK, DWORD(SS_LEFTNOWORDWRAP));

  // An edit control takes these styles only when it is made: a new one
  // stands where the old one stood, with its text and font.
  form->Memo->SetWordWrap(false);
  memo = HandleOf(*form->Memo);
  EXPECT_TRUE(style(memo) & ES_AUTOHSCROLL);
  form->Memo->SetScrollBars(ssBoth);
  memo = HandleOf(*form->Memo);
  EXPECT_EQ(style(memo) & (WS_VSCROLL | WS_HSCROLL), DWORD(WS_VSCROLL | WS_HSCROLL));
  EXPECT_EQ(TextOf(memo), kReport);
  EXPECT_EQ(FontOf(memo).requested_height, -20);
  std::vector<HWND> front_to_back;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    front_to_back.push_back(c);
  EXPECT_LT(std::find(front_to_back.begin(), front_to_back.end(), button),
            std::find(front_to_back.begin(), front_to_back.end(), memo))
      << "the button stays in front";

  // Tab from no control goes to the first in tab order.
  form->Button1->SetTabOrder(0);
  form->Memo->SetTabOrder(1);
  SetForegroundWindow(window);
  SetFocus(window);
  PostMessageW(window, WM_KEYDOWN, VK_TAB, 1);
  PostMessageW(window, WM_KEYUP, VK_TAB, 0xC0000001);
  widgets.ProcessMessages();
  EXPECT_EQ(GetFocus(), button);

  form->SetBorderStyle(bsSingle);
  EXPECT_TRUE(style(window) & WS_MINIMIZEBOX);
  EXPECT_FALSE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, form->ClientWidth()) << "the client keeps its size in the new frame";
}

TEST_F(Win32WindowTest, RunFocusesTheMemoAndClosingTheWindowEndsIt) {
  HWND focus = nullptr, edit = nullptr;
  WhileLooping([&] {
    HWND shown = FindThreadWindow(L"TTestForm");
    if (!shown) return false;
    edit = FindWindowExW(shown, nullptr, L"Edit", nullptr);
    focus = GetFocus();
    PostMessageW(shown, WM_CLOSE, 0, 0);
    return true;
  });
  std::ostringstream err;
  EXPECT_EQ(RunTestApplication(widgets, err), 0);
  EXPECT_NE(edit, nullptr);
  EXPECT_EQ(focus, edit);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(FindThreadWindow(L"TTestForm"), nullptr);
}

TEST_F(Win32WindowTest, ARefusedStoredValueShowsTheApplicationErrorBeforeAnyWindow) {
  std::string description(Unit1Description());
  description.replace(description.find("{11A3CB7C"), 1, "(");
  TBoxSeen seen;
  DismissTheBox(seen);
  std::ostringstream err;
  EXPECT_EQ(RunTestApplication(widgets, err, description), 1);
  EXPECT_EQ(seen.caption, L"Application Error");
  EXPECT_EQ(seen.text,
            L"EReadError: Error reading AAFProductIdent1.AAFProductUIDString: Invalid GUID format");
  EXPECT_TRUE(seen.stop_icon);
  EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_FALSE(seen.other_windows) << "no window is shown";
}

// Starts the program `exe`, waits for its window, and gives the memo's text
// (empty where no window came); then closes the window and gives its exit
// code in `status`.
std::wstring RunAndClose(const std::wstring& exe, DWORD& status) {
  std::wstring command = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  status = 259;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return {};
  // Its window, not one of the tests that run beside this one.
  TSearch search{L"TTestForm", process.dwProcessId};
  for (int i = 0; i < 3000 && !search.found; ++i) {  // a minute at most
    EnumWindows(Search, reinterpret_cast<LPARAM>(&search));
    Sleep(20);
  }
  HWND shown = search.found;
  std::wstring memo;
  if (shown) {
    EXPECT_EQ(TextOf(shown), L"AAFProductIdent Test Form");
    memo = TextOf(FindWindowExW(shown, nullptr, L"Edit", nullptr));
    PostMessageW(shown, WM_CLOSE, 0, 0);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return memo;
}

// The real program: its window appears, shows the report, and closing it
// ends the process with exit code 0.
TEST(TestAppProgramTest, ClosingTheWindowExitsWithZero) {
  DWORD status = 0;
  EXPECT_EQ(RunAndClose(AAFPACK_TESTAPP_EXE, status), kReport);
  EXPECT_EQ(status, 0u);
}

// A copy stamped with other names and another version: the memo shows them,
// as the system's version library reads them from the stamped file. The
// stripped program's resources are followed by its base relocations alone:
// a block too long for them grows the section and moves the relocations
// behind it, and the program still runs.
TEST(TestAppProgramTest, AStampedCopyShowsTheStampedValues) {
  for (const std::wstring& program :
       {std::wstring(AAFPACK_TESTAPP_EXE), std::wstring(AAFPACK_TESTAPP_STRIPPED_EXE)}) {
    const bool grown = program == AAFPACK_TESTAPP_STRIPPED_EXE;
    SCOPED_TRACE(grown ? "stripped, grown" : "in place");
    const std::string exe = platform::WideToAnsi(platform::WideToUtf16(program));
    const formats::TVersionBlockRead read = formats::ReadVersionBlockOf(exe);
    auto block = formats::TVersionBlock::Parse(read.Block);
    ASSERT_TRUE(block);
    block->SetString(u"CompanyName", u"Stamped Company");
    block->SetString(u"ProductName", u"Stamped Product");
    block->SetString(u"FileVersion", u"7.0.4.453");
    if (grown) block->SetString(u"Comments", std::u16string(20000, u'c'));
    platform::TReadFile original(exe);
    ASSERT_TRUE(original.IsOpen());
    const std::span<const std::byte> bytes = original.Map();
    const formats::TStampResult stamped = formats::StampPE(bytes, block->Serialize(), {});
    ASSERT_FALSE(stamped.Refused) << *stamped.Refused;
    if (grown) {
      EXPECT_NE(std::find(stamped.Notes.begin(), stamped.Notes.end(),
                          "the base relocations moved behind it"),
                stamped.Notes.end());
    }
    const std::string copy = exe.substr(0, exe.size() - 4) + "_stamped.exe";
    const std::vector<std::byte> written = stamped.Assemble(bytes);
    ASSERT_EQ(
        platform::ReplaceFileContents(
            copy, std::string_view(reinterpret_cast<const char*>(written.data()), written.size())),
        std::nullopt);
    DWORD status = 0;
    const std::wstring memo = RunAndClose(std::wstring(copy.begin(), copy.end()), status);
    EXPECT_NE(memo.find(L"Company name: Stamped Company"), std::wstring::npos) << memo.size();
    EXPECT_NE(memo.find(L"Product name: Stamped Product"), std::wstring::npos);
    EXPECT_NE(memo.find(L"Product Version string     7.0.4.453"), std::wstring::npos);
    EXPECT_EQ(status, 0u);
    DeleteFileA(copy.c_str());
  }
}

}  // namespace
}  // namespace aafpack
