// The test application: the test window on the screen, in the system's own
// controls on Windows and in Qt 6 Widgets elsewhere.
#include <cstdlib>
#include <iostream>
#include <string>

#include "testapp/Program.h"
#ifdef _WIN32
#include "forms/win32/Win32WidgetSet.h"
#else
#include "forms/qt/QtWidgetSet.h"
#endif

#ifndef _WIN32
[[noreturn]] void NoDisplay(const std::string& reason) {
  std::cerr << "testapp: cannot open a display: " << reason
            << "; set DISPLAY, or run the seven lines with aafident" << std::endl;
  std::_Exit(1);
}
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char* argv[]) {
#ifdef _WIN32
  aafpack::TWin32WidgetSet widgets;
#else
  if (const auto missing = aafpack::MissingDisplay()) NoDisplay(*missing);
  // Whatever the environment says, Qt may find no display after all.
  aafpack::TQtWidgetSet widgets(argc, argv, NoDisplay);
#endif
  return aafpack::RunTestApplication(widgets, std::cerr);
}
