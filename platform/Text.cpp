// Text the same on every system: UTF-8, UTF-16 and a GUID's text form.
#include <cstdio>

#include "platform/Platform.h"

namespace aafpack::platform {
namespace {

// `c` must not exceed 0x10FFFF. A surrogate is not refused but written as three bytes, which
// Utf16ToWtf8 relies on. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // The 20 bits left after the subtraction are split in two: U+1F600 leaves 0xF600, whose upper
    // ten bits give D83D and lower ten DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at `i`; returns false for an ill-formed one
// (overlong forms, values beyond U+10FFFF and, unless `surrogates`, the
// surrogates' code points included).
bool DecodeUtf8(std::string_view s, std::size_t& i, char32_t& c, bool surrogates = false) {
  // `i` must be inside `s`. It moves only on success, so a caller that goes on after a failure has
  // to step forward itself.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  }
  std::size_t len;
  char32_t min;
  // `min` is the smallest value that needs this length, which is how overlong forms are caught: C0
  // 80 decodes to 0, below 0x80, and is refused.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (s.size() - i < len) return false;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (!surrogates && c >= 0xD800 && c <= 0xDFFF)) return false;
  i += len;
  return true;
}

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// The character at `i`, a surrogate pair read as one, and moves `i` past it;
// an unpaired surrogate comes back as itself (see IsSurrogate).
char32_t NextUtf16(std::u16string_view s, std::size_t& i) {
  const char32_t u = s[i++];
  // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate at the end, or before
  // anything but a low one, is returned alone.
  if (u >= 0xD800 && u <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
    return 0x10000 + ((u - 0xD800) << 10) + (s[i++] - 0xDC00);
  return u;
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string& out) {
  out.clear();
  return AppendUtf8ToUtf16(text, out);
}

// Adds to what `out` holds. When it returns false, the characters decoded before the ill-formed
// sequence remain in `out`.
bool AppendUtf8ToUtf16(std::string_view text, std::u16string& out) {
  // At most a unit a byte; growing as a string grows, so that many short
  // runs cost no more than one long one.
  if (const std::size_t most = out.size() + text.size(); most > out.capacity())
    out.reserve(std::max(most, 2 * out.capacity()));
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    if (!DecodeUtf8(text, i, c)) return false;
    AppendUtf16(out, c);
  }
  return true;
}

namespace {
std::u16string DecodeLossy(std::string_view text, bool surrogates) {
  std::u16string out;
  // Enough for every input: four bytes make at most two units, and a bad byte makes one.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    if (DecodeUtf8(text, i, c, surrogates)) {
      AppendUtf16(out, c);
    } else {
      // Each byte that starts no valid sequence costs one U+FFFD, and decoding resumes at the next
      // byte: a cut-off E2 82 gives two.
      out += u'\uFFFD';
      ++i;
    }
  }
  return out;
}
}  // namespace

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
  return DecodeLossy(text, false);
}

// Also accepts surrogates in three-byte form, so it restores what Utf16ToWtf8 wrote: ED A0 BD
// becomes the lone unit D83D.
std::u16string Wtf8ToUtf16Lossy(std::string_view text) {
  return DecodeLossy(text, true);
}

// An unpaired surrogate is kept as three bytes, so no unit is lost; a proper pair becomes the
// usual four bytes.
std::string Utf16ToWtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();)
    AppendUtf8(out, NextUtf16(text, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextUtf16(text, i);
    if (IsSurrogate(c))
      out += replacement;
    else
      AppendUtf8(out, c);
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  // Where wchar_t has 16 bits the units are copied unchanged, unpaired surrogates included. Where
  // it is wider, pairs are joined into one character and unpaired ones become U+FFFD.
  if constexpr (sizeof(wchar_t) == 2) {
    out.assign(text.begin(), text.end());
  } else {
    for (std::size_t i = 0; i < text.size();) {
      const char32_t c = NextUtf16(text, i);
      out += static_cast<wchar_t>(IsSurrogate(c) ? U'\uFFFD' : c);
    }
  }
  return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  if constexpr (sizeof(wchar_t) == 2) {
    out.assign(text.begin(), text.end());
  } else {
    for (wchar_t w : text) {
      // A negative wchar_t becomes a huge value in this cast, so the range test below catches it
      // too.
      const auto c = static_cast<char32_t>(w);
      AppendUtf16(out, c > 0x10FFFF || IsSurrogate(c) ? U'\uFFFD' : c);
    }
  }
  return out;
}

std::u16string Utf16LeText(std::span<const std::byte> bytes) {
  std::u16string text;
  // Stops at the first zero unit or at the end of the bytes, and ignores an odd last byte.
  // Building units from single bytes needs no alignment.
  for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2) {
    const auto c = static_cast<char16_t>(std::to_integer<unsigned>(bytes[i]) |
                                         std::to_integer<unsigned>(bytes[i + 1]) << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::u16string GUIDToString(const TGUID& g) {
  // 32 digits, 4 hyphens and 2 braces make 38 characters, plus snprintf's terminator, which the
  // returned string leaves out.
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.D1), unsigned{g.D2}, unsigned{g.D3}, unsigned{g.D4[0]},
                unsigned{g.D4[1]}, unsigned{g.D4[2]}, unsigned{g.D4[3]}, unsigned{g.D4[4]},
                unsigned{g.D4[5]}, unsigned{g.D4[6]}, unsigned{g.D4[7]});
  return {buf, buf + 38};
}

}  // namespace aafpack::platform
