/*
 * Runs the test window through one callback handed to RunProgram: the application is initialised,
 * then the form created, then run.
 */
#include "testapp/Program.h"

namespace aafpack {

int RunTestApplication(TWidgetSet& widgets, std::ostream& err, std::string_view description) {
  return RunProgram(widgets, err, [description](TApplication& Application) {
    TTestForm* TestForm = nullptr;
    Application.Initialize();
    Application.CreateForm(TestForm, description);
    Application.Run();
  });
}

}  // namespace aafpack
