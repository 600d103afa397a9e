/*
 * Writes JSON text into a string and reads it back so that UTF-16 text with unpaired surrogates
 * survives the trip. TJsonWriter streams values straight to its output, with BeforeValue placing
 * commas and line breaks from the state in empty_ and keyed_, while JsonDump walks a finished tree
 * through Dump; both send strings through the same escaping helpers. WriteProperty turns a
 * property's value into writer calls. For reading, JsonParse rewrites the text before nlohmann
 * parses it, and its strings must then go through JsonText16 to undo that rewriting.
 */
#include "tools/aafident/Json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "classes/PropValue.h"
#include "platform/Platform.h"

namespace aafpack {
namespace {

// nlohmann's parser refuses an unpaired surrogate's escape, so JsonParse
// hands it over as two characters: this noncharacter, then U+E000 plus the
// surrogate's offset from U+D800. The noncharacter itself, where a text holds
// it, is handed over doubled.
constexpr char16_t kMark = 0xFDD0;
constexpr char16_t kPrivate = 0xE000;

bool IsSurrogate(std::uint32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

void AppendHex4(std::string& out, std::uint32_t v) {
  // The buffer fits a backslash, the u, four digits and the terminating null, so v must not exceed
  // 0xFFFF; a longer number would be cut short.
  char text[7];
  std::snprintf(text, sizeof text, "\\u%04x", unsigned{v});
  out += text;
}

// Whether the unit at `i` is a surrogate without its pair.
bool Unpaired(std::u16string_view s, std::size_t i) {
  if (s[i] >= 0xD800 && s[i] < 0xDC00)
    return i + 1 == s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF;
  return s[i] >= 0xDC00 && s[i] <= 0xDFFF && (i == 0 || s[i - 1] < 0xD800 || s[i - 1] >= 0xDC00);
}

// An ASCII character as JSON writes it in a string.
void AppendAscii(std::string& out, char16_t c) {
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0x20)
        AppendHex4(out, c);
      else
        out += static_cast<char>(c);
  }
}

// Whether JSON writes `c` as it stands in a string.
bool Plain(char16_t c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

void DumpString16(std::string& out, std::u16string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    if (Plain(c)) {
      std::size_t end = i;
      while (end < text.size() && Plain(text[end]))
        ++end;
      const std::size_t at = out.size();
      out.resize(at + (end - i));
      std::transform(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(end),
                     out.begin() + std::ptrdiff_t(at), [](char16_t u) { return char(u); });
      i = end;
      continue;
    }
    if (c < 0x80) {
      AppendAscii(out, c);
      ++i;
      continue;
    }
    if (Unpaired(text, i)) {
      AppendHex4(out, c);
      ++i;
      continue;
    }
    // A run of other characters, as UTF-8.
    std::size_t end = i;
    // The run stops before an unpaired surrogate, so what goes to Utf16ToUtf8 holds whole pairs.
    // The unit at i has already passed both tests above, so the run takes at least one unit and
    // the outer loop moves on.
    while (end < text.size() && text[end] >= 0x80 && !Unpaired(text, end))
      ++end;
    out += platform::Utf16ToUtf8(text.substr(i, end - i));
    i = end;
  }
  out += '"';
}

void DumpString(std::string& out, std::string_view s) {
  // ASCII, the common case, needs no decoding.
  if (std::any_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    DumpString16(out, platform::Wtf8ToUtf16Lossy(s));
    return;
  }
  out += '"';
  // Start of the stretch not yet copied; it is appended in one piece when a character needs an
  // escape, and what remains after the loop.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!Plain(static_cast<unsigned char>(s[i]))) {
      out.append(s.substr(run, i - run));
      AppendAscii(out, static_cast<unsigned char>(s[i]));
      run = i + 1;
    }
  out.append(s.substr(run));
  out += '"';
}

void Dump(std::string& out, const nlohmann::ordered_json& json) {
  if (json.is_string()) {
    DumpString(out, json.get_ref<const std::string&>());
  } else if (json.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : json.items()) {
      if (!first) out += ',';
      first = false;
      DumpString(out, key);
      out += ':';
      Dump(out, value);
    }
    out += '}';
  } else if (json.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < json.size(); ++i) {
      if (i) out += ',';
      Dump(out, json[i]);
    }
    out += ']';
  } else {
    out += json.dump();
  }
}

}  // namespace

void TJsonWriter::NewLine(std::size_t depth) {
  out_ += '\n';
  out_.append(depth * std::size_t(indent_), ' ');
}

// Runs before a key as well as a value. After a key it just clears keyed_, because Key has already
// placed the comma; at the top level, with no container open, it adds nothing. Otherwise it writes
// a comma unless this is the container's first entry: in [1,2] the 1 clears the flag and the 2
// gets the comma.
void TJsonWriter::BeforeValue() {
  if (keyed_) {
    keyed_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  if (indent_ >= 0) NewLine(empty_.size());
}

void TJsonWriter::Open(char c) {
  BeforeValue();
  out_ += c;
  empty_.push_back(true);
}

void TJsonWriter::Close(char c) {
  // The flag is read before the pop, so that an empty container closes directly as {} or [], while
  // the bracket of a filled one goes on its own line at the outer depth.
  const bool was_empty = empty_.back();
  empty_.pop_back();
  if (indent_ >= 0 && !was_empty) NewLine(empty_.size());
  out_ += c;
}

void TJsonWriter::Key(std::string_view name) {
  BeforeValue();
  DumpString(out_, name);
  out_ += indent_ >= 0 ? ": " : ":";
  keyed_ = true;
}

void TJsonWriter::String(std::u16string_view text) {
  BeforeValue();
  DumpString16(out_, text);
}

void TJsonWriter::String(std::string_view text) {
  BeforeValue();
  DumpString(out_, text);
}

void TJsonWriter::Number(std::int64_t n) {
  BeforeValue();
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars has room enough.
  char digits[24];
  const auto end = std::to_chars(digits, std::end(digits), n).ptr;
  out_.append(digits, end);
}

void TJsonWriter::Bool(bool b) {
  BeforeValue();
  out_ += b ? "true" : "false";
}

void TJsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

void TJsonWriter::Value(const nlohmann::ordered_json& json) {
  BeforeValue();
  Dump(out_, json);
}

void WriteProperty(TJsonWriter& json, const TObject& instance, const TPropInfo& info,
                   const TComponent* root) {
  const TValue value = info.Get(instance);
  if (info.Type->Kind == TTypeKind::Integer) return json.Number(std::get<std::int64_t>(value));
  // The test compares the address of the type's info, so an enumeration other than this one goes
  // on to ValueToStored.
  if (info.Type == &kBooleanInfo) return json.Bool(std::get<std::int64_t>(value) != 0);
  const std::optional<TStoredValue> stored = ValueToStored(info, value, root);
  if (!stored) return json.Null();
  struct TWrite {
    TJsonWriter& json;
    void operator()(std::int64_t n) const { json.Number(n); }
    void operator()(const TStoredIdent& ident) const {
      if (ident.Name == "nil")
        json.Null();
      else
        json.String(ident.Name);
    }
    void operator()(const TStoredSet& set) const {
      json.BeginArray();
      for (const std::string& member : set.Members)
        json.String(member);
      json.EndArray();
    }
    void operator()(const std::u16string& text) const { json.String(platform::Utf16ToUtf8(text)); }
    void operator()(const TStoredList& list) const {
      json.BeginArray();
      for (const TStoredValue& item : list.Items)
        std::visit(*this, item.Payload);
      json.EndArray();
    }
  };
  std::visit(TWrite{json}, stored->Payload);
}

std::string JsonDump(const nlohmann::ordered_json& json) {
  std::string out;
  Dump(out, json);
  return out;
}

nlohmann::json JsonParse(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto hex4 = [&](std::size_t at) -> std::optional<std::uint32_t> {
    if (text.size() - at < 6 || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    std::uint32_t v = 0;
    const char* const end = text.data() + at + 6;
    if (std::from_chars(text.data() + at + 2, end, v, 16).ptr != end) return std::nullopt;
    return v;
  };
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Outside strings the text is copied untouched; inside, just a backslash or the mark's three
    // UTF-8 bytes need care. An escaped quote does not reach the toggle, as the escape branch
    // below takes both its characters.
    if (!in_string || (c != '\\' && text.substr(i, 3) != "\xEF\xB7\x90")) {
      if (c == '"') in_string = !in_string;
      out += c;
      ++i;
      continue;
    }
    if (c != '\\') {  // the mark itself, raw
      AppendHex4(out, kMark), AppendHex4(out, kMark);
      i += 3;
      continue;
    }
    const auto v = hex4(i);
    if (!v) {  // any other escape, as it stands
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    const auto next = hex4(i + 6);
    if (*v >= 0xD800 && *v < 0xDC00 && next && *next >= 0xDC00 && *next <= 0xDFFF) {
      out.append(text.substr(i, 12));
      i += 12;
    } else if (IsSurrogate(*v)) {
      AppendHex4(out, kMark), AppendHex4(out, kPrivate + (*v - 0xD800));
      i += 6;
    } else if (*v == kMark) {
      AppendHex4(out, kMark), AppendHex4(out, kMark);
      i += 6;
    } else {
      out.append(text.substr(i, 6));
      i += 6;
    }
  }
  return nlohmann::json::parse(out);
}

std::optional<std::u16string> JsonText16(const std::string& text) {
  std::u16string wide;
  if (!platform::Utf8ToUtf16(text, wide)) return std::nullopt;
  std::u16string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // Undoes the rewriting: FDD0 E03D gives D83D again and FDD0 FDD0 gives one FDD0, the extra
    // step skipping the second unit. A mark followed by anything else is kept as it is.
    if (wide[i] == kMark && i + 1 < wide.size() &&
        (wide[i + 1] == kMark || (wide[i + 1] >= kPrivate && wide[i + 1] < kPrivate + 0x800))) {
      out += wide[i + 1] == kMark ? kMark : char16_t(0xD800 + (wide[i + 1] - kPrivate));
      ++i;
    } else {
      out += wide[i];
    }
  }
  return out;
}

}  // namespace aafpack
