// Checks shared by the suites.
#pragma once

#include <gtest/gtest.h>

#include <optional>

namespace aafpack::testing {

/// The exception of class E that `f` raises; a failure, and nothing, when
/// it raises none. Other exceptions pass on to the test.
template <class E, class F>
std::optional<E> Raised(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "nothing was raised";
  return std::nullopt;
}

}  // namespace aafpack::testing
