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

#ifndef _WIN32
// The length of the UTF-8 sequence that starts at `at`, or 0 where none does.
std::size_t SequenceAt(std::string_view text, std::size_t at) {
  const auto b = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const auto tail = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return b(i) >= low && b(i) <= high;
  };
  const unsigned lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF)
    return tail(1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) && tail(2) ? 3 : 0;
  if (lead >= 0xF0 && lead <= 0xF4)
    return tail(1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) && tail(2) && tail(3)
               ? 4
               : 0;
  return 0;
}
#endif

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
    // A byte that is no part of a UTF-8 character is shown as \xHH; a
    // character's bytes as they stand.
    if (byte >= 0x80) {
      const std::size_t n = SequenceAt(text, i);
      if (n == 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(byte));
        shown += hex;
      } else {
        shown.append(text.substr(i, n));
        i += n - 1;
      }
      continue;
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
