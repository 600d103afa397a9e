#include "classes/SysUtils.h"

#include <new>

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

void SetExecutableName(std::string path) {
  ExecutableNameOverride() = std::move(path);
}

namespace {
constexpr char Lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr bool IsAlpha(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
}  // namespace

std::optional<std::int32_t> TextToInteger(std::string_view s) noexcept {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ')
    ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= n) return std::nullopt;

  bool hex = false;
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
    hex = true, i += 1;
  } else if (s[i] == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true, i += 2;
  }
  if (i >= n) return std::nullopt;

  if (hex) {
    std::uint32_t value = 0;
    int significant = 0;
    for (; i < n; ++i) {
      const char c = s[i];
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = unsigned(c - 'A' + 10);
      else
        return std::nullopt;
      if ((significant || digit) && ++significant > 8) return std::nullopt;
      value = value << 4 | digit;
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
  }

  // Up to 2^31, the magnitude of the most negative value.
  std::uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + unsigned(c - '0');
    if (magnitude > 0x80000000u) return std::nullopt;
  }
  if (negative) return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(magnitude));
  if (magnitude > 0x7FFFFFFFu) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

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
