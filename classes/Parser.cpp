/*
 * Reads the textual form format and writes it back. A lexer cuts the text into tokens, one ahead
 * of the parser; a recursive-descent parser pulls them and tells a sink about each object as it
 * goes: begin, properties, children, end. One such sink builds the tree of stored objects, and the
 * printer turns a tree into text again, or takes it an object at a time. Names reach the sink as
 * views of the caller's text, so that text must live until the parse returns. The first fault ends
 * the parse with EReadError and its place.
 */
#include "classes/Parser.h"

#include <cstdio>
#include <limits>

#include "platform/Platform.h"

namespace aafpack {

void RaiseReadError(TTextPos pos, std::string message) {
  std::string placed = message;
  placed.append(" (line ").append(std::to_string(pos.Line));
  placed.append(", column ").append(std::to_string(pos.Column)).append(")");
  throw EReadError(std::move(placed), pos.Line, pos.Column, std::move(message));
}

// The limit counts bytes: a name of 64 comes back whole, one of 65 as its first 64 and "...".
std::string ShownName(std::string_view name) {
  constexpr std::size_t kLongest = 64;
  if (name.size() <= kLongest) return std::string(name);
  return std::string(name.substr(0, kLongest)) + "...";
}

namespace {

std::string Quoted(std::string_view s) {
  return "\"" + ShownName(s) + "\"";
}

// ---------------------------------------------------------------------------
// Tokens

enum class TToken { End, Ident, Integer, String, Symbol };

// Text is a view into the parsed text and costs no copy; String owns its characters, since quotes
// and # codes must be decoded first.
struct TLexeme {
  TToken Kind = TToken::End;
  TTextPos Pos;
  std::string_view Text;  // Ident: the name; Integer: its text; Symbol: the character
  std::u16string String;
  std::int64_t Number = 0;
};

// Holds one token of lookahead: current_ is lexed before anyone asks for it. The constructor thus
// already raises on a bad first token.
class TLexer {
 public:
  explicit TLexer(std::string_view text) : s_(text) { Advance(); }

  const TLexeme& Peek() const { return current_; }
  // The next token is lexed before this one is handed over, so a fault in the next one is raised
  // here, and the caller does not get `t`.
  TLexeme Take() {
    TLexeme t = std::move(current_);
    Advance();
    return t;
  }

 private:
  // Columns count characters, as an editor shows them: each UTF-8 sequence
  // is one. Counted on from the last place asked, so a line is read once.
  TTextPos Here() {
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are not counted. For 'é' followed
    // by x, the x is the fifth byte but stands in column 4.
    for (; counted_ < i_; ++counted_)
      if ((static_cast<unsigned char>(s_[counted_]) & 0xC0) != 0x80) ++column_;
    return {line_, column_ + 1};
  }
  bool At(char c) const { return i_ < s_.size() && s_[i_] == c; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsHex(char c) { return HexDigitValue(static_cast<unsigned char>(c)) >= 0; }
  static int HexValue(char c) { return HexDigitValue(static_cast<unsigned char>(c)); }

  void SkipBlanks() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t') {
        ++i_;
      } else if (c == '\r' || c == '\n') {
        ++i_;
        // CR LF is one line end; a lone CR or a lone LF is one too.
        if (c == '\r' && At('\n')) ++i_;
        ++line_;
        // Counting starts afresh at the new line's first byte. No token holds a line end
        // (LexString refuses them), so this is the one place where the line changes.
        counted_ = i_;
        column_ = 0;
      } else {
        break;
      }
    }
  }

  // Blanks go first, so that Pos is the token's own first character. At the end of the text the
  // fresh lexeme stays as it is, of kind End, and further calls give End again.
  void Advance() {
    SkipBlanks();
    current_ = TLexeme{};
    current_.Pos = Here();
    if (i_ >= s_.size()) return;
    const char c = s_[i_];
    if (IsIdentStart(c)) {
      const std::size_t start = i_;
      while (i_ < s_.size() && IsIdentChar(s_[i_]))
        ++i_;
      current_.Kind = TToken::Ident;
      current_.Text = s_.substr(start, i_ - start);
    } else if (IsDigit(c) || c == '$' ||
               (c == '-' && i_ + 1 < s_.size() && (IsDigit(s_[i_ + 1]) || s_[i_ + 1] == '$'))) {
      // A '-' comes here just when a digit or '$' follows it; any other '-' falls through to the
      // error below.
      LexNumber();
    } else if (c == '\'' || c == '#') {
      LexString();
    } else if (std::string_view("=:[](),+.<>{}").find(c) != std::string_view::npos) {
      // '{' and '<' are taken as symbols although no value with them is supported, so that
      // ParseValue can say what is unsupported instead of reporting a stray character.
      current_.Kind = TToken::Symbol;
      current_.Text = s_.substr(i_++, 1);
    } else {
      RaiseReadErrorOf(current_.Pos, "Unexpected character ", CharName(c));
    }
  }

  static std::string CharName(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string{'\'', c, '\''};
    // "byte $", two hexadecimal digits and the closing NUL fill the 9 characters exactly.
    char text[9];
    std::snprintf(text, sizeof text, "byte $%02X", unsigned{u});
    return text;
  }

  // The number's text, read by NumberFromText: '-', then '$' and hexadecimal
  // digits, or decimal digits.
  void LexNumber() {
    const std::size_t start = i_;
    if (At('-')) ++i_;
    if (At('$')) {
      ++i_;
      const std::size_t digits = i_;
      while (i_ < s_.size() && IsHex(s_[i_]))
        ++i_;
      if (i_ == digits) RaiseReadErrorOf(current_.Pos, "Expected hexadecimal digits after '$'");
    } else {
      while (i_ < s_.size() && IsDigit(s_[i_]))
        ++i_;
      // Checked in the decimal branch alone, as 'e' is a digit in hexadecimal: $1E is 30, while
      // 1E5 is refused.
      if (At('.') || At('e') || At('E'))
        RaiseReadErrorOf(current_.Pos, "Floating-point values are not supported");
    }
    // Without this, 12ab would be read as the number 12 and then a name ab. The place is that of
    // the offending character: column 3 where the number starts in column 1.
    if (i_ < s_.size() && IsIdentChar(s_[i_]))
      RaiseReadErrorOf(Here(), "Unexpected character ", CharName(s_[i_]), " in a number");
    current_.Kind = TToken::Integer;
    current_.Text = s_.substr(start, i_ - start);
    try {
      // An EConvertError from the conversion is raised again as a read error, with the number's
      // place.
      current_.Number = *NumberFromText(current_.Text);
    } catch (const EConvertError& e) {
      RaiseReadErrorOf(current_.Pos, e.what());
    }
  }

  // 'quoted' parts and #code characters, written without blanks between them.
  void LexString() {
    current_.Kind = TToken::String;
    std::u16string& out = current_.String;
    // Each turn takes one part and appends it, so 'It'#39's' becomes the single string It's.
    while (At('\'') || At('#')) {
      if (At('#')) {
        const TTextPos pos = Here();
        ++i_;
        const bool hex = At('$');
        if (hex) ++i_;
        const std::size_t start = i_;
        std::uint32_t code = 0;
        while (i_ < s_.size() && (hex ? IsHex(s_[i_]) : IsDigit(s_[i_]))) {
          code = code * (hex ? 16 : 10) +
                 static_cast<std::uint32_t>(hex ? HexValue(s_[i_]) : s_[i_] - '0');
          ++i_;
          // Tested after each digit, so `code` is at most $FFFF before the next one and cannot
          // overflow: $FFFF * 16 + 15 is $FFFFF. #65535 passes, #65536 does not.
          if (code > 0xFFFF) RaiseReadErrorOf(pos, "Character code out of range");
        }
        if (i_ == start) RaiseReadErrorOf(pos, "Expected a character code after '#'");
        out += static_cast<char16_t>(code);
        continue;
      }
      // Faults within the quotes are reported at the opening quote, not where the line ran out.
      const TTextPos pos = Here();
      ++i_;
      for (;;) {
        // A NUL ends a quoted string as a line end does, as the classic
        // reader holds it: #0 writes one.
        const std::size_t run = i_;
        while (i_ < s_.size() && s_[i_] != '\'' && s_[i_] != '\r' && s_[i_] != '\n' &&
               s_[i_] != '\0')
          ++i_;
        if (i_ >= s_.size() || s_[i_] != '\'') RaiseReadErrorOf(pos, "Unterminated string");
        // No UTF-8 sequence holds a quote's byte: each run decodes alone,
        // straight into the string.
        if (!platform::AppendUtf8ToUtf16(s_.substr(run, i_ - run), out))
          RaiseReadErrorOf(pos, "String is not valid UTF-8");
        // Two quotes in a row stand for one and the string goes on; a single one closes it.
        // 'It''s' is the run It, a quote, the run s, then the end.
        if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
          out += u'\'';
          i_ += 2;
          continue;
        }
        ++i_;
        break;
      }
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::size_t counted_ = 0;  // the bytes of this line counted in column_
  int column_ = 0;
  TLexeme current_;
};

// ---------------------------------------------------------------------------
// Parser

class TParser {
 public:
  explicit TParser(std::string_view text) : lex_(text) {}

  void ParseRoot(TDescriptionSink& sink) {
    ParseObject(1, sink);
    if (lex_.Peek().Kind != TToken::End)
      RaiseReadErrorOf(lex_.Peek().Pos, "Unexpected text after end");
  }

 private:
  // Words are keywords just where the parser asks, in either case of letters: in `X = end` the
  // word is an ordinary identifier value.
  bool IsKeyword(std::string_view word) const {
    return lex_.Peek().Kind == TToken::Ident && SameText(lex_.Peek().Text, word);
  }
  // `object`, `inherited` or `inline`: an object begins.
  bool AtObject() const {
    if (lex_.Peek().Kind != TToken::Ident) return false;
    const std::string_view word = lex_.Peek().Text;
    return SameText(word, "object") || SameText(word, "inherited") || SameText(word, "inline");
  }
  bool IsSymbol(char c) const {
    // The kind is tested first because the text of an End token is empty and has no first
    // character.
    return lex_.Peek().Kind == TToken::Symbol && lex_.Peek().Text[0] == c;
  }
  std::string Found() const {
    const TLexeme& t = lex_.Peek();
    switch (t.Kind) {
      case TToken::End:
        return "the end of the description";
      case TToken::Ident:
        return Quoted(t.Text);
      case TToken::Integer:
        return "a number";
      case TToken::String:
        return "a string";
      case TToken::Symbol:
        return "'" + std::string(t.Text) + "'";
    }
    return {};
  }
  [[noreturn]] void Expected(const std::string& what) const {
    RaiseReadErrorOf(lex_.Peek().Pos, "Expected ", what, " but found ", Found());
  }
  TLexeme ExpectIdent(const std::string& what) {
    if (lex_.Peek().Kind != TToken::Ident) Expected(what);
    return lex_.Take();
  }
  void ExpectSymbol(char c) {
    if (!IsSymbol(c)) Expected(std::string{'\'', c, '\''});
    lex_.Take();
  }

  void ParseObject(int depth, TDescriptionSink& sink) {
    // AtObject accepts these two words as well, so a nested `inherited` reaches this message
    // rather than being parsed as a property.
    if (IsKeyword("inherited") || IsKeyword("inline"))
      RaiseReadErrorOf(lex_.Peek().Pos, "Inherited descriptions are not supported");
    if (!IsKeyword("object")) Expected("object");
    // The root is at depth 1, so 64 levels are accepted and the 65th is refused, which also bounds
    // the recursion here.
    if (depth > kMaxObjectDepth) RaiseReadErrorOf(lex_.Peek().Pos, "Objects are nested too deeply");
    lex_.Take();
    const TLexeme first = ExpectIdent("an object name");
    if (IsSymbol(':')) {
      lex_.Take();
      const TLexeme cls = ExpectIdent("a class name");
      sink.BeginObject(first.Text, cls.Text, cls.Pos);
    } else {
      // Without a colon the one identifier is the class: `object TButton` begins a nameless
      // TButton.
      sink.BeginObject({}, first.Text, first.Pos);
    }
    // One property serves the whole loop. The sink may move its contents away, since ParseProperty
    // assigns all three fields anew.
    TStoredProperty property;
    while (!IsKeyword("end") && !AtObject()) {
      if (lex_.Peek().Kind != TToken::Ident) Expected("a property name, object or end");
      ParseProperty(property);
      sink.Property(property);
    }
    // Properties must come before child objects; one after a child is refused here.
    while (!IsKeyword("end")) {
      // The end of the text goes to ParseObject too, which raises the error for it.
      if (lex_.Peek().Kind == TToken::End || AtObject())
        ParseObject(depth + 1, sink);
      else
        Expected("object or end");
    }
    // Taking `end` lexes the token after it, so a bad character there is raised before the sink
    // hears of this object's end.
    sink.EndObject(lex_.Take().Pos);
  }

  // Into `prop`, whose name's storage is used again from one property to
  // the next.
  void ParseProperty(TStoredProperty& prop) {
    const TLexeme name = lex_.Take();
    prop.Pos = name.Pos;
    prop.Name = name.Text;
    // The parts are joined without the blanks the lexer skipped: `Font . Style` is stored as
    // Font.Style.
    while (IsSymbol('.')) {
      lex_.Take();
      prop.Name += '.';
      prop.Name += ExpectIdent("a property name").Text;
    }
    ExpectSymbol('=');
    prop.Value = ParseValue(true);
  }

  // A value; a list only at the top (`listAllowed`), its items separated by
  // blanks, and by commas too where `commas`.
  TStoredValue ParseValue(bool listAllowed) {
    TStoredValue v;
    v.Pos = lex_.Peek().Pos;
    switch (lex_.Peek().Kind) {
      case TToken::Integer:
        v.Payload = lex_.Take().Number;
        return v;
      case TToken::String: {
        std::u16string text = lex_.Take().String;
        // Joins 'a' + 'b' into one value, also across lines; this is how the pieces of a long
        // printed string come back together.
        while (IsSymbol('+')) {
          lex_.Take();
          if (lex_.Peek().Kind != TToken::String) Expected("a string after '+'");
          text += lex_.Take().String;
        }
        v.Payload = std::move(text);
        return v;
      }
      case TToken::Ident:
        v.Payload = TStoredIdent{std::string(lex_.Take().Text)};
        return v;
      case TToken::Symbol:
        break;
      case TToken::End:
        Expected("a value");
    }
    if (IsSymbol('[')) {
      lex_.Take();
      TStoredSet set;
      if (!IsSymbol(']')) {
        set.Members.emplace_back(ExpectIdent("a set element").Text);
        // After a comma an element must follow, so [a,] is refused while [] is the empty set.
        while (IsSymbol(',')) {
          lex_.Take();
          set.Members.emplace_back(ExpectIdent("a set element").Text);
        }
      }
      ExpectSymbol(']');
      v.Payload = std::move(set);
      return v;
    }
    if (IsSymbol('(') && listAllowed) {
      lex_.Take();
      TStoredList list;
      while (!IsSymbol(')')) {
        // A list inside a list is refused, as the item is parsed with lists disallowed. A missing
        // ')' ends in an error here as well, because the end of the text is no value.
        list.Items.push_back(ParseValue(false));
        // At most one comma after each item: with commas on, ('a',) is accepted and ('a',,'b') is
        // not.
        if (commas_ && IsSymbol(',')) lex_.Take();
      }
      lex_.Take();
      v.Payload = std::move(list);
      return v;
    }
    if (IsSymbol('{')) RaiseReadErrorOf(v.Pos, "Binary values are not supported");
    if (IsSymbol('<')) RaiseReadErrorOf(v.Pos, "Collection values are not supported");
    Expected("a value");
  }

 public:
  TStoredValue ParseOneValue() {
    // Set for a lone value; ParseRoot leaves it false, so a comma in a list of a description is an
    // error.
    commas_ = true;
    TStoredValue v = ParseValue(true);
    if (lex_.Peek().Kind != TToken::End)
      RaiseReadErrorOf(lex_.Peek().Pos, "Unexpected text after the value");
    return v;
  }

 private:
  bool commas_ = false;
  TLexer lex_;
};

// ---------------------------------------------------------------------------
// Printer

constexpr std::size_t kLineLength = 64;  // characters of a string on one line

// The quote itself is not plain: a designer writes it as #39.
bool IsPlain(char16_t c) {
  return c >= u' ' && c < 0x7F && c != u'\'';
}

// Calls `f` with each piece of a string, 64 characters at most: runs of
// plain characters in quotes, every other character as #nnn. One piece is
// held at a time.
template <class F>
void EachStringPiece(std::u16string_view s, F&& f) {
  std::string piece;
  std::size_t count = 0;  // characters in the current piece
  bool quoted = false;
  bool any = false;
  for (char16_t c : s) {
    // A full piece is handed on only once another character follows: 64 characters make one piece,
    // 65 make two. The count is of the string's characters, not of what is written, so a piece of
    // # codes is longer than 64.
    if (count == kLineLength) {
      if (quoted) piece += '\'';
      // The view is good for this call alone, as `piece` is cleared and filled again.
      f(std::string_view(piece));
      any = true;
      piece.clear();
      count = 0;
      quoted = false;
    }
    if (IsPlain(c)) {
      if (!quoted) piece += '\'';
      quoted = true;
      piece += static_cast<char>(c);
    } else {
      if (quoted) piece += '\'';
      quoted = false;
      piece += '#' + std::to_string(unsigned{c});
    }
    ++count;
  }
  if (quoted) piece += '\'';
  // An empty string still gives one piece, '', so that a value is written for it.
  if (!piece.empty() || !any) f(std::string_view(piece.empty() ? "''" : piece));
}

}  // namespace

// Leaves the object open: the caller prints the children at level + 1 and then calls End with the
// same level.
void TDescriptionPrinter::Begin(const TStoredObject& obj, int level) {
  Indent(level);
  out_ += "object ";
  if (!obj.Name.empty()) out_.append(obj.Name).append(": ");
  out_.append(obj.ClassName).append("\n");
  for (const TStoredProperty& p : obj.Properties)
    Property(p, level + 1);
}

void TDescriptionPrinter::Object(const TStoredObject& obj, int level) {
  Begin(obj, level);
  for (const TStoredObject& child : obj.Children)
    Object(child, level + 1);
  End(level);
}

void TDescriptionPrinter::End(int level) {
  Indent(level);
  out_ += "end\n";
}

void TDescriptionPrinter::Indent(int level) {
  out_.append(std::size_t(level) * 2, ' ');
}

void TDescriptionPrinter::Property(const TStoredProperty& p, int level) {
  Indent(level);
  out_.append(p.Name).append(" = ");
  Value(p.Value, level + 1);
  out_ += '\n';
}

void TDescriptionPrinter::Value(const TStoredValue& v, int level) {
  if (const auto* text = v.Get<std::u16string>()) {
    String(*text, level);
  } else if (const auto* list = v.Get<TStoredList>()) {
    // Each item starts a line of its own and the parenthesis closes right after the last one; an
    // empty list is written ().
    out_ += '(';
    for (const TStoredValue& item : list->Items) {
      out_ += '\n';
      Indent(level);
      Value(item, level + 1);
    }
    out_ += ')';
  } else {
    out_ += StoredValueToText(v);
  }
}

// A long string starts on a line of its own; its pieces follow one a line.
void TDescriptionPrinter::String(std::u16string_view s, int level) {
  // Room for a long string at once, its quotes and line breaks counted,
  // where doubling as it grows would hold the text twice.
  const std::size_t lines = s.size() / kLineLength + 1;
  // For 130 characters at level 2 this is 130 / 64 + 1 = 3 lines of 4 blanks and 8 more, 166 in
  // all. Characters written as # codes need more, and the text then grows as usual.
  out_.reserve(out_.size() + s.size() + lines * (std::size_t(level) * 2 + 8));
  if (s.size() > kLineLength) {
    out_ += '\n';
    Indent(level);
  }
  bool first = true;
  EachStringPiece(s, [&](std::string_view piece) {
    // The joint goes before each piece but the first, so no " +" is left after the last.
    if (!first) {
      out_ += " +\n";
      Indent(level);
    }
    first = false;
    out_ += piece;
  });
}

namespace {

// The tree of what the parser tells.
class TTreeSink : public TDescriptionSink {
 public:
  void BeginObject(std::string_view name, std::string_view className, TTextPos pos) override {
    // The pointers in open_ stay good although Children may reallocate: a sibling is added only
    // after the one before it has ended and left open_, so growth moves closed objects alone.
    TStoredObject& object = open_.empty() ? root_ : open_.back()->Children.emplace_back();
    object.Name = name;
    object.ClassName = className;
    object.Pos = pos;
    open_.push_back(&object);
  }
  void Property(TStoredProperty& property) override {
    open_.back()->Properties.push_back(std::move(property));
  }
  void EndObject(TTextPos pos) override {
    open_.back()->EndPos = pos;
    open_.pop_back();
  }
  // Moves the tree out, so it is to be called once, after the parse.
  TStoredObject Root() { return std::move(root_); }

 private:
  TStoredObject root_;
  std::vector<TStoredObject*> open_;  // from the root to the object being parsed
};

}  // namespace

void ParseDescription(std::string_view text, TDescriptionSink& sink) {
  // Editors may start UTF-8 text with a byte order mark; the text begins after it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // With the mark cut off, column 1 of the first line is the character after it.
  TParser(text).ParseRoot(sink);
}

TStoredObject ParseDescription(std::string_view text) {
  TTreeSink tree;
  ParseDescription(text, tree);
  return tree.Root();
}

void ReplayDescription(TStoredObject& description, TDescriptionSink& sink) {
  sink.BeginObject(description.Name, description.ClassName, description.Pos);
  for (TStoredProperty& property : description.Properties)
    sink.Property(property);
  for (TStoredObject& child : description.Children)
    ReplayDescription(child, sink);
  sink.EndObject(description.EndPos);
}

std::string DescriptionToText(const TStoredObject& root) {
  TDescriptionPrinter printer;
  printer.Object(root, 0);
  return printer.Take();
}

std::string StoredValueToText(const TStoredValue& value) {
  // One overload for each alternative of the payload: a new kind of value does not compile until
  // it has its text here.
  struct TText {
    std::string operator()(std::int64_t n) const { return std::to_string(n); }
    std::string operator()(const TStoredIdent& ident) const { return ident.Name; }
    std::string operator()(const TStoredSet& set) const {
      std::string text = "[";
      // A length above 1 means that something already follows the bracket, so the separator goes
      // between members and not before the first.
      for (const std::string& member : set.Members)
        text.append(text.size() > 1 ? ", " : "").append(member);
      return text + "]";
    }
    std::string operator()(const std::u16string& s) const {
      std::string text;
      EachStringPiece(
          s, [&](std::string_view piece) { text.append(text.empty() ? "" : " + ").append(piece); });
      return text;
    }
    std::string operator()(const TStoredList& list) const {
      std::string text = "(";
      for (const TStoredValue& item : list.Items)
        text.append(text.size() > 1 ? " " : "").append(std::visit(*this, item.Payload));
      return text + ")";
    }
  };
  return std::visit(TText{}, value.Payload);
}

TStoredValue ParseStoredValue(std::string_view text) {
  // The value copies its names and strings, so `text` need not outlive this call.
  return TParser(text).ParseOneValue();
}

}  // namespace aafpack
