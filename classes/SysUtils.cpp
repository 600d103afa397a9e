#include "classes/SysUtils.h"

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
  const std::string& path = ExecutableNameOverride();
  return path.empty() ? platform::ExecutablePath() : path;
}

TExecutableNameScope::TExecutableNameScope(std::string path)
    : previous_(std::exchange(ExecutableNameOverride(), std::move(path))) {}

TExecutableNameScope::~TExecutableNameScope() {
  ExecutableNameOverride() = std::move(previous_);
}

namespace {
constexpr char Lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr bool IsAlpha(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
}  // namespace

bool SameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsValidIdent(std::string_view name) noexcept {
  if (name.empty() || !IsAlpha(name[0])) return false;
  for (char c : name)
    if (!IsAlpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace aafpack
