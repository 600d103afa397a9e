// Exceptions and small text helpers shared by every layer above the platform.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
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

/// The class name of any exception: ours by their own name, the standard
/// library's out-of-memory as `EOutOfMemory`, anything else as `Exception`.
std::string_view ExceptionClassName(const std::exception& e) noexcept;

/// Converts the text of a whole number: leading blanks (U+0020 only), an
/// optional sign, then decimal digits, or one of the prefixes '$', 'x', 'X',
/// '0x', '0X' and hexadecimal digits, and nothing after them. A decimal value
/// must fit 32 signed bits; a hexadecimal one may have at most eight
/// significant digits, read as a 32-bit two's-complement value that '-'
/// negates. Returns nothing for any other text. Never throws.
std::optional<std::int32_t> TextToInteger(std::string_view text) noexcept;

/// The path the program reports as its own executable: the real one unless a
/// host has set another with SetExecutableName.
std::string ExecutableName();
/// Makes the program report `path` as its executable; empty restores the real one.
void SetExecutableName(std::string path);

/// Compares two identifiers ignoring ASCII case, as Pascal names compare.
bool SameText(std::string_view a, std::string_view b) noexcept;

/// True for a Pascal identifier: a letter or '_', then letters, digits and '_'.
bool IsValidIdent(std::string_view name) noexcept;

}  // namespace aafpack
