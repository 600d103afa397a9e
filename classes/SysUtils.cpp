/*
 * Gives exceptions their display names, holds the executable path the program reports, and
 * compares and checks identifiers. The path override is one process-wide string, which each
 * TExecutableNameScope replaces and later puts back, so nested scopes must end in reverse order of
 * creation.
 */
#include <aafpack/SysUtils.h>

#include <new>
#include <utility>

#include "platform/Platform.h"

namespace aafpack {

std::string_view ExceptionClassName(const std::exception& e) noexcept {
  if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  return "Exception";
}

namespace {
std::string& ExecutableNameOverride() {
  static std::string path;
  return path;
}
}  // namespace

std::string ExecutableName() {
  // An empty override means none is set, so the platform is asked again on each call.
  const std::string& path = ExecutableNameOverride();
  return path.empty() ? platform::ExecutablePath() : path;
}

TExecutableNameScope::TExecutableNameScope(std::string path)
    : previous_(std::exchange(ExecutableNameOverride(), std::move(path))) {}

TExecutableNameScope::~TExecutableNameScope() {
  ExecutableNameOverride() = std::move(previous_);
}

bool SameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (platform::AsciiLower(a[i]) != platform::AsciiLower(b[i])) return false;
  return true;
}

// The first character has its own test because IsIdentChar also accepts digits: `A1` passes, `1A`
// does not.
bool IsValidIdent(std::string_view name) noexcept {
  if (name.empty() || !IsIdentStart(name[0])) return false;
  for (char c : name)
    if (!IsIdentChar(c)) return false;
  return true;
}

}  // namespace aafpack
