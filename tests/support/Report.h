// The test window's report, as the suites expect it.
#pragma once

#include <string>
#include <vector>

namespace aafpack::testing {

/// The seven lines that the test window reports with its stored
/// configuration and the test application's version information.
inline const std::vector<std::string> kStoredReport = {
    "Company name: Kestrin Software Corporation",
    "Product name: Enterprise",
    "UID: {11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}",
    "Product Version string     1.0.0.1237",
    "Product Version primary:   1",
    "Product Version secondary: 0",
    "Product Version teritiary: 0",
};

/// The report as one text, each line followed by `end`.
inline std::string StoredReportText(const std::string& end = "\n") {
  std::string text;
  for (const std::string& line : kStoredReport)
    text += line + end;
  return text;
}

}  // namespace aafpack::testing
