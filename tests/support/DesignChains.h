// Chains of designer edits as a user makes them, drawn from a source of
// numbers: the suite's seeded generator or a fuzzer's bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace aafpack::testing {

/// A number in [0, count) from the chain's source.
using TPick = std::function<std::size_t(std::size_t count)>;

/// The arguments of `aafident design` for a chain of up to `length` edits
/// (--add, --remove, --set) over the test window's objects and the ones the
/// chain adds, with the values that have tripped designers up: aligned
/// bounds, huge sizes, tab orders, version strings the component rebuilds.
inline std::vector<std::string> DesignChain(const TPick& pick, std::size_t length) {
  static const char* const kClasses[] = {"TLabel", "TButton", "TMemo", "TAAFProductIdent"};
  static const char* const kNumbers[] = {"0",   "1",     "5",           "100",
                                         "392", "65535", "1000000",     "2147483647",
                                         "-1",  "-20",   "-2147483648", "429496730"};
  static const char* const kControlSets[] = {"Left",     "Top",      "Width",    "Height",
                                             "TabOrder", "Align",    "AutoSize", "Caption",
                                             "Anchors",  "WordWrap", "Visible"};
  static const char* const kAligns[] = {"alNone", "alTop",   "alBottom",
                                        "alLeft", "alRight", "alClient"};
  static const char* const kFormSets[] = {"ClientWidth", "ClientHeight", "TextHeight", "Caption"};
  static const char* const kIdentSets[] = {"AAFVersionString=1.2.3.4",
                                           "AAFVersionString=1.2",
                                           "AAFVersionString=70000.1.2.3",
                                           "AAFVersionString=7.0.4.453",
                                           "UseExeVersionString=False",
                                           "UseExeVersionString=True",
                                           "UseExeName=False",
                                           "UseExeName=True",
                                           "AAFPlatform=OS_LINUX",
                                           "AAFProductName=",
                                           "AAFCompanyName=Other",
                                           "AAFVersionMajor=3",
                                           "AAFVersionMajor=65535",
                                           "AAFVersionMinor=65535",
                                           "AAFVersionTertiary=0",
                                           "AAFPatchLevel=9",
                                           "AAFProductRelease=kAAFVersionBeta"};
  std::vector<std::string> names = {"Label1", "Memo", "Button1", "AAFProductIdent1"};
  std::vector<std::string> args;
  int added = 0;
  const auto any = [&](const auto& list) { return std::string(list[pick(std::size(list))]); };
  for (std::size_t i = 0; i < length; ++i) {
    switch (pick(6)) {
      case 0: {
        const std::string name = "C" + std::to_string(++added);
        args.insert(args.end(), {"--add", name + ":" + any(kClasses)});
        names.push_back(name);
        break;
      }
      case 1:
        if (!names.empty()) {
          const std::size_t at = pick(names.size());
          args.insert(args.end(), {"--remove", names[at]});
          names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      case 2:
        args.insert(args.end(), {"--set", "TestForm." + any(kFormSets) + "=" +
                                              (pick(4) ? any(kNumbers) : std::string("x"))});
        break;
      case 3:
        args.insert(args.end(), {"--set", any(kIdentSets)});
        break;
      default: {
        if (names.empty()) break;
        const std::string property = any(kControlSets);
        std::string value = any(kNumbers);
        if (property == "Align") value = any(kAligns);
        if (property == "AutoSize" || property == "WordWrap" || property == "Visible")
          value = pick(2) ? "True" : "False";
        if (property == "Caption") value = pick(2) ? "" : "Some longer caption text";
        if (property == "Anchors") value = pick(2) ? "[akLeft, akRight]" : "[akRight, akBottom]";
        args.insert(args.end(),
                    {"--set", names[pick(names.size())] + "." + property + "=" + value});
      }
    }
  }
  return args;
}

/// The properties of the lines that one of the descriptions `first` and
/// `second` holds and the other lacks: "Left", "Font.Name".
inline std::vector<std::string> ChangedProperties(const std::string& first,
                                                  const std::string& second) {
  std::multiset<std::string> before;
  std::istringstream a(first), b(second);
  for (std::string line; std::getline(a, line);)
    before.insert(line);
  std::vector<std::string> changed;
  for (std::string line; std::getline(b, line);) {
    if (const auto it = before.find(line); it != before.end()) {
      before.erase(it);
      continue;
    }
    const std::size_t begin = line.find_first_not_of(' '), eq = line.find(" = ");
    if (eq != std::string::npos) changed.push_back(line.substr(begin, eq - begin));
  }
  // And those that the second stops storing.
  for (const std::string& line : before) {
    const std::size_t begin = line.find_first_not_of(' '), eq = line.find(" = ");
    if (eq != std::string::npos) changed.push_back(line.substr(begin, eq - begin));
  }
  return changed;
}

}  // namespace aafpack::testing
