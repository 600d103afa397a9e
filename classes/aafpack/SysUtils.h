// Exceptions and small text helpers shared by every layer above the platform.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace aafpack {

/// Base of the system's exceptions: a message and a class name.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  /// The message given when the exception was raised.
  const std::string& Message() const noexcept { return message_; }
  /// The exception's class name, as the standard displays name it.
  virtual std::string_view ClassName() const noexcept { return "Exception"; }

 private:
  std::string message_;
};

/// A component could not be named or inserted.
class EComponentError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EComponentError"; }
};

/// A class looked up by name is not registered.
class EClassNotFound : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EClassNotFound"; }
};

/// A text that is no value of the type it was to be converted to.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "EConvertError"; }
};

/// The class name of any exception: ours by their own name, the standard
/// library's out-of-memory as `EOutOfMemory`, anything else as `Exception`.
std::string_view ExceptionClassName(const std::exception& e) noexcept;

/// The value of the hexadecimal digit `c` (either case), or -1.
constexpr int HexDigitValue(char32_t c) noexcept {
  if (c >= U'0' && c <= U'9') return int(c - U'0');
  if (c >= U'a' && c <= U'f') return int(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return int(c - U'A' + 10);
  return -1;
}

/// The hexadecimal digits in upper case, by their value.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

/// True for a character that may start a Pascal identifier: a letter or '_'.
constexpr bool IsIdentStart(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
/// True for a character that may continue a Pascal identifier.
constexpr bool IsIdentChar(char c) noexcept {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

/// Converts the text of a whole number: leading blanks (U+0020 only), an
/// optional sign, then decimal digits, or one of the prefixes '$', 'x', 'X',
/// '0x', '0X' and hexadecimal digits, and nothing after them. A decimal value
/// must fit 32 signed bits; a hexadecimal one may have at most eight
/// significant digits, read as a 32-bit two's-complement value that '-'
/// negates. Returns whether the text is accepted; only then is `value`
/// written. Never throws. Inline: version texts convert three numbers each.
inline bool TextToInteger(std::string_view s, std::int32_t& value) noexcept {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ')
    ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= n) return false;

  bool hex = false;
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
    hex = true, i += 1;
  } else if (s[i] == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true, i += 2;
  }
  if (i >= n) return false;

  if (hex) {
    std::uint32_t bits = 0;
    int significant = 0;
    for (; i < n; ++i) {
      const int value = HexDigitValue(static_cast<unsigned char>(s[i]));
      if (value < 0) return false;
      const auto digit = static_cast<unsigned>(value);
      if ((significant || digit) && ++significant > 8) return false;
      bits = bits << 4 | digit;
    }
    value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return true;
  }

  // Up to 2^31, the magnitude of the most negative value; leading zeros are
  // ordinary digits.
  std::uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const unsigned digit = static_cast<unsigned char>(s[i]) - unsigned{'0'};
    if (digit > 9) return false;
    magnitude = magnitude * 10 + digit;
    if (magnitude > 0x80000000u) return false;
  }
  if (magnitude > 0x7FFFFFFFu + std::uint64_t{negative}) return false;
  const auto bits = static_cast<std::uint32_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
  return true;
}

/// The path the program reports as its own executable: the real one unless a
/// TExecutableNameScope says otherwise.
std::string ExecutableName();

/// While it lives, the program reports `path` as its executable (an empty
/// path: the real one); then again what it reported before.
class TExecutableNameScope {
 public:
  explicit TExecutableNameScope(std::string path);
  ~TExecutableNameScope();
  TExecutableNameScope(const TExecutableNameScope&) = delete;
  TExecutableNameScope& operator=(const TExecutableNameScope&) = delete;

 private:
  std::string previous_;
};

/// Compares two identifiers ignoring ASCII case, as Pascal names compare.
bool SameText(std::string_view a, std::string_view b) noexcept;

/// True for a Pascal identifier: a letter or '_', then letters, digits and '_'.
bool IsValidIdent(std::string_view name) noexcept;

}  // namespace aafpack
