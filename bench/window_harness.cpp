// The test application as it starts, quitting once the window is shown with
// its report (at the event loop's first turn).
#include <QApplication>
#include <QTimer>
#include <iostream>

#include "forms/qt/QtWidgetSet.h"
#include "testapp/Program.h"

int main(int argc, char* argv[]) {
  aafpack::TQtWidgetSet widgets(argc, argv);
  QTimer::singleShot(0, [] { QApplication::quit(); });
  return aafpack::RunTestApplication(widgets, std::cerr);
}
