// The test application: the test window on the screen.
#include <iostream>

#include "forms/qt/QtWidgetSet.h"
#include "testapp/Unit1.h"

int main(int argc, char* argv[]) {
  using namespace aafpack;
  TQtWidgetSet widgets(argc, argv);
  return RunProgram(widgets, std::cerr, [](TApplication& Application) {
    TTestForm* TestForm = nullptr;
    Application.Initialize();
    Application.CreateForm(TestForm);
    Application.Run();
  });
}
