/*
 * Replaces control characters by visible escapes, in UTF-16 and in 8-bit text. Both Printable
 * overloads ask Escape about a character and copy it unchanged when the answer is empty, so Escape
 * must return some text for whatever is to be replaced. The 8-bit overload works on bytes and,
 * except on Windows, looks for two-byte C1 characters first.
 */
#include "tools/aafident/Printable.h"

#include <cstdio>

namespace aafpack {
namespace {

// The escape of control character `c`, or nothing where it is none.
std::string Escape(char32_t c) {
  switch (c) {
    case 0x07:
      return "\\a";
    case 0x08:
      return "\\b";
    case 0x09:
      return "\\t";
    case 0x0A:
      return "\\n";
    case 0x0B:
      return "\\v";
    case 0x0C:
      return "\\f";
    case 0x0D:
      return "\\r";
    case 0x1B:
      return "\\e";
    default:
      break;
  }
  char text[8] = "";
  if (c < 0x20 || c == 0x7F)
    std::snprintf(text, sizeof text, "\\x%02x", unsigned(c));
  else if (c >= 0x80 && c <= 0x9F)
    std::snprintf(text, sizeof text, "\\u%04x", unsigned(c));
  return text;
}

}  // namespace

std::u16string Printable(std::u16string_view text) {
  std::u16string shown;
  for (char16_t c : text) {
    const std::string escape = Escape(c);
    if (escape.empty())
      shown += c;
    else
      shown.append(escape.begin(), escape.end());
  }
  return shown;
}

std::string Printable(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
#ifndef _WIN32
    // U+0080 ... U+009F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        shown += Escape(next), ++i;
        continue;
      }
    }
#endif
    const std::string escape = byte < 0x80 ? Escape(byte) : std::string();
    if (escape.empty())
      shown += text[i];
    else
      shown += escape;
  }
  return shown;
}

}  // namespace aafpack
