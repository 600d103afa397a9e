// Where the tests find their fixtures, and what the system's 8-bit encoding
// makes of a few characters: UTF-8 on Linux; on Windows code page 1252, the
// ANSI code page that wine and an English Windows run with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/VersionBlock.h"

#ifdef _WIN32
// From the system's kernel; windows.h would bring macros that clash.
extern "C" __declspec(dllimport) unsigned int __stdcall GetACP();
#endif

namespace aafpack::testing {

/// The fixture executable `name` (vi_testapp, vi_none, ...).
inline std::string Fixture(const std::string& name) {
  return AAFPACK_FIXTURE_DIR "/" + name + AAFPACK_EXE;
}

/// A path in the temporary folder that no other test uses, also when tests
/// run in parallel.
inline std::string TempPath(const std::string& name) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string unique = std::string("aafpack_") + test->test_suite_name() + "_" + test->name();
  for (char& c : unique)
    if (c == '/') c = '_';
  return (std::filesystem::temp_directory_path() / (unique + "_" + name)).string();
}

#ifdef _WIN32
inline constexpr bool kUtf8 = false;
inline const char* const kAnsiEAcute = "\xE9";  // é
inline const char* const kAnsiGruesse =
    "Gr\xFC\xDF"
    "e";                                     // Grüße
inline const char* const kAnsiNihon = "??";  // 日本, not in the code page
inline bool AnsiIsKnown() {
  return GetACP() == 1252;
}
#else
inline constexpr bool kUtf8 = true;
inline const char* const kAnsiEAcute = "\xC3\xA9";
inline const char* const kAnsiGruesse =
    "Gr\xC3\xBC\xC3\x9F"
    "e";
inline const char* const kAnsiNihon = "\xE6\x97\xA5\xE6\x9C\xAC";
inline bool AnsiIsKnown() {
  return true;
}
#endif

}  // namespace aafpack::testing
