// The test application's main block.
#pragma once

#include <iosfwd>
#include <string_view>

#include "forms/WidgetSet.h"
#include "testapp/Unit1.h"

namespace aafpack {

/// Initialises the application over `widgets`, creates the test window from
/// `description` and runs until the window is closed: 0. A description that
/// fails to read ends it before any window is shown, with the error reported
/// to `err` and in an "Application Error" box: 1.
int RunTestApplication(TWidgetSet& widgets, std::ostream& err,
                       std::string_view description = Unit1Description());

}  // namespace aafpack
