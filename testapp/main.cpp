// The test application: the test window on the screen, in the system's own
// controls on Windows and in Qt 6 Widgets elsewhere.
#include <iostream>

#include "testapp/Program.h"
#ifdef _WIN32
#include "forms/win32/Win32WidgetSet.h"
#else
#include "forms/qt/QtWidgetSet.h"
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char* argv[]) {
#ifdef _WIN32
  aafpack::TWin32WidgetSet widgets;
#else
  if (const auto missing = aafpack::MissingDisplay()) {
    std::cerr << "testapp: cannot open a display: " << *missing
              << "; set DISPLAY, or run the seven lines with aafident\n";
    return 1;
  }
  aafpack::TQtWidgetSet widgets(argc, argv);
#endif
  return aafpack::RunTestApplication(widgets, std::cerr);
}
