// The test application: the test window on the screen.
#include <iostream>

#include "forms/qt/QtWidgetSet.h"
#include "testapp/Program.h"

int main(int argc, char* argv[]) {
  aafpack::TQtWidgetSet widgets(argc, argv);
  return aafpack::RunTestApplication(widgets, std::cerr);
}
