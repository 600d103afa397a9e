#include "classes/Reader.h"

#include <limits>
#include <memory>
#include <optional>

#include "platform/Platform.h"

namespace aafpack {
namespace {

// Raises EReadError with the message made of `parts` and the place.
template <class... T>
[[noreturn]] void Fail(TTextPos pos, const T&... parts) {
  std::string message;
  (message.append(parts), ...);
  message.append(" (line ").append(std::to_string(pos.Line));
  message.append(", column ").append(std::to_string(pos.Column)).append(")");
  throw EReadError(std::move(message), pos.Line, pos.Column);
}

// A name as the messages show it: names written in a description can be
// megabytes long.
std::string Shown(std::string_view name) {
  constexpr std::size_t kLongest = 64;
  if (name.size() <= kLongest) return std::string(name);
  return std::string(name.substr(0, kLongest)) + "...";
}

std::string Quoted(std::string_view s) {
  return "\"" + Shown(s) + "\"";
}

// ---------------------------------------------------------------------------
// Tokens

enum class TToken { End, Ident, Integer, String, Symbol };

struct TLexeme {
  TToken Kind = TToken::End;
  TTextPos Pos;
  std::string_view Text;  // Ident: the name; Symbol: the character
  std::int64_t Integer = 0;
  std::u16string String;
};

class TLexer {
 public:
  explicit TLexer(std::string_view text) : s_(text) { Advance(); }

  const TLexeme& Peek() const { return current_; }
  TLexeme Take() {
    TLexeme t = std::move(current_);
    Advance();
    return t;
  }

 private:
  TTextPos Here() const { return {line_, static_cast<int>(i_ - line_start_) + 1}; }
  bool At(char c) const { return i_ < s_.size() && s_[i_] == c; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  static bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  static int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

  void SkipBlanks() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t') {
        ++i_;
      } else if (c == '\r' || c == '\n') {
        ++i_;
        if (c == '\r' && At('\n')) ++i_;
        ++line_;
        line_start_ = i_;
      } else {
        break;
      }
    }
  }

  void Advance() {
    SkipBlanks();
    current_ = TLexeme{};
    current_.Pos = Here();
    if (i_ >= s_.size()) return;
    const char c = s_[i_];
    if (IsIdentStart(c)) {
      const std::size_t start = i_;
      while (i_ < s_.size() && (IsIdentStart(s_[i_]) || IsDigit(s_[i_])))
        ++i_;
      current_.Kind = TToken::Ident;
      current_.Text = s_.substr(start, i_ - start);
    } else if (IsDigit(c) || c == '$' ||
               (c == '-' && i_ + 1 < s_.size() && (IsDigit(s_[i_ + 1]) || s_[i_ + 1] == '$'))) {
      LexNumber();
    } else if (c == '\'' || c == '#') {
      LexString();
    } else if (std::string_view("=:[](),+.<>{}").find(c) != std::string_view::npos) {
      current_.Kind = TToken::Symbol;
      current_.Text = s_.substr(i_++, 1);
    } else {
      Fail(current_.Pos, "Unexpected character ", CharName(c));
    }
  }

  static std::string CharName(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string{'\'', c, '\''};
    static const char* digits = "0123456789ABCDEF";
    return std::string("byte $") + digits[u >> 4] + digits[u & 15];
  }

  void LexNumber() {
    const TTextPos pos = current_.Pos;
    const bool negative = At('-');
    if (negative) ++i_;
    std::uint64_t magnitude = 0;
    if (At('$')) {
      ++i_;
      const std::size_t start = i_;
      while (i_ < s_.size() && IsHex(s_[i_])) {
        if (magnitude >> 60) Fail(pos, "Number out of range");
        magnitude = magnitude << 4 | static_cast<unsigned>(HexValue(s_[i_++]));
      }
      if (i_ == start) Fail(pos, "Expected hexadecimal digits after '$'");
    } else {
      while (i_ < s_.size() && IsDigit(s_[i_])) {
        const unsigned d = static_cast<unsigned>(s_[i_++] - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
          Fail(pos, "Number out of range");
        magnitude = magnitude * 10 + d;
      }
      if (At('.') || At('e') || At('E')) Fail(pos, "Floating-point values are not supported");
    }
    if (i_ < s_.size() && (IsIdentStart(s_[i_]) || IsDigit(s_[i_])))
      Fail(Here(), "Unexpected character ", CharName(s_[i_]), " in a number");
    const std::uint64_t limit = std::uint64_t{std::numeric_limits<std::int64_t>::max()} + negative;
    if (magnitude > limit) Fail(pos, "Number out of range");
    current_.Kind = TToken::Integer;
    current_.Integer =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  }

  // 'quoted' parts and #code characters, written without blanks between them.
  void LexString() {
    current_.Kind = TToken::String;
    std::u16string& out = current_.String;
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
          if (code > 0xFFFF) Fail(pos, "Character code out of range");
        }
        if (i_ == start) Fail(pos, "Expected a character code after '#'");
        out += static_cast<char16_t>(code);
        continue;
      }
      const TTextPos pos = Here();
      ++i_;
      std::string bytes;
      for (;;) {
        if (i_ >= s_.size() || s_[i_] == '\r' || s_[i_] == '\n') Fail(pos, "Unterminated string");
        if (s_[i_] == '\'') {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
            bytes += '\'';
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        bytes += s_[i_++];
      }
      std::u16string part;
      if (!platform::Utf8ToUtf16(bytes, part)) Fail(pos, "String is not valid UTF-8");
      out += part;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;
  TLexeme current_;
};

// ---------------------------------------------------------------------------
// Parser

class TParser {
 public:
  explicit TParser(std::string_view text) : lex_(text) {}

  TStoredObject ParseRoot() {
    TStoredObject root = ParseObject(1);
    if (lex_.Peek().Kind != TToken::End) Fail(lex_.Peek().Pos, "Unexpected text after end");
    return root;
  }

 private:
  bool IsKeyword(std::string_view word) const {
    return lex_.Peek().Kind == TToken::Ident && SameText(lex_.Peek().Text, word);
  }
  bool IsSymbol(char c) const {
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
    Fail(lex_.Peek().Pos, "Expected ", what, " but found ", Found());
  }
  TLexeme ExpectIdent(const std::string& what) {
    if (lex_.Peek().Kind != TToken::Ident) Expected(what);
    return lex_.Take();
  }
  void ExpectSymbol(char c) {
    if (!IsSymbol(c)) Expected(std::string{'\'', c, '\''});
    lex_.Take();
  }

  TStoredObject ParseObject(int depth) {
    if (IsKeyword("inherited") || IsKeyword("inline"))
      Fail(lex_.Peek().Pos, "Inherited descriptions are not supported");
    if (!IsKeyword("object")) Expected("object");
    if (depth > kMaxObjectDepth) Fail(lex_.Peek().Pos, "Objects are nested too deeply");
    lex_.Take();
    TStoredObject obj;
    TLexeme first = ExpectIdent("an object name");
    if (IsSymbol(':')) {
      lex_.Take();
      obj.Name = first.Text;
      TLexeme cls = ExpectIdent("a class name");
      obj.ClassName = cls.Text;
      obj.Pos = cls.Pos;
    } else {
      obj.ClassName = first.Text;
      obj.Pos = first.Pos;
    }
    while (!IsKeyword("end") && !IsKeyword("object") && !IsKeyword("inherited") &&
           !IsKeyword("inline")) {
      if (lex_.Peek().Kind != TToken::Ident) Expected("a property name, object or end");
      obj.Properties.push_back(ParseProperty());
    }
    while (!IsKeyword("end")) {
      if (lex_.Peek().Kind == TToken::End || IsKeyword("object") || IsKeyword("inherited") ||
          IsKeyword("inline"))
        obj.Children.push_back(ParseObject(depth + 1));
      else
        Expected("object or end");
    }
    obj.EndPos = lex_.Take().Pos;
    return obj;
  }

  TStoredProperty ParseProperty() {
    TStoredProperty prop;
    TLexeme name = lex_.Take();
    prop.Pos = name.Pos;
    prop.Name = name.Text;
    while (IsSymbol('.')) {
      lex_.Take();
      prop.Name += '.';
      prop.Name += ExpectIdent("a property name").Text;
    }
    ExpectSymbol('=');
    prop.Value = ParseValue(true);
    return prop;
  }

  TStoredValue ParseValue(bool listAllowed) {
    TStoredValue v;
    v.Pos = lex_.Peek().Pos;
    switch (lex_.Peek().Kind) {
      case TToken::Integer:
        v.Kind = TStoredValue::TKind::Integer;
        v.Integer = lex_.Take().Integer;
        return v;
      case TToken::String:
        v.Kind = TStoredValue::TKind::String;
        v.String = lex_.Take().String;
        while (IsSymbol('+')) {
          lex_.Take();
          if (lex_.Peek().Kind != TToken::String) Expected("a string after '+'");
          v.String += lex_.Take().String;
        }
        return v;
      case TToken::Ident:
        v.Kind = TStoredValue::TKind::Ident;
        v.Ident = lex_.Take().Text;
        return v;
      case TToken::Symbol:
        break;
      case TToken::End:
        Expected("a value");
    }
    if (IsSymbol('[')) {
      lex_.Take();
      v.Kind = TStoredValue::TKind::Set;
      if (!IsSymbol(']')) {
        v.Set.emplace_back(ExpectIdent("a set element").Text);
        while (IsSymbol(',')) {
          lex_.Take();
          v.Set.emplace_back(ExpectIdent("a set element").Text);
        }
      }
      ExpectSymbol(']');
      return v;
    }
    if (IsSymbol('(') && listAllowed) {
      lex_.Take();
      v.Kind = TStoredValue::TKind::List;
      while (!IsSymbol(')'))
        v.List.push_back(ParseValue(false));
      lex_.Take();
      return v;
    }
    if (IsSymbol('{')) Fail(v.Pos, "Binary values are not supported");
    if (IsSymbol('<')) Fail(v.Pos, "Collection values are not supported");
    Expected("a value");
  }

  TLexer lex_;
};

}  // namespace

TStoredObject ParseDescription(std::string_view text) {
  return TParser(text).ParseRoot();
}

// ---------------------------------------------------------------------------
// Applying a description

class TReader {
 public:
  explicit TReader(TComponent& root) : root_(root) {}

  void Read(const TStoredObject& desc) {
    if (!SameText(desc.ClassName, root_.ClassName()))
      Fail(desc.Pos, "The description is of a ", Shown(desc.ClassName), ", not of a ",
           root_.ClassName());
    root_.state_.Include(csLoading).Include(csReading);
    Guarded(desc.Pos, [&] { root_.SetName(desc.Name); });
    loaded_.push_back(&root_);
    ApplyProperties(root_, desc);
    for (const auto& child : desc.Children)
      ReadChild(child, root_);
    for (const TFieldInfo* field : root_.ClassType().Fields())
      if (!field->Get(root_))
        Fail(desc.EndPos, "The description has no object for the field ", field->Name);
    for (TComponent* c : loaded_)
      c->state_.Exclude(csReading);
    for (TComponent* c : loaded_)
      c->Loaded();
  }

 private:
  // Runs `f`, turning what it raises into an EReadError at `pos`.
  template <class F>
  void Guarded(TTextPos pos, F&& f) {
    try {
      f();
    } catch (const EReadError&) {
      throw;
    } catch (const std::exception& e) {
      Fail(pos, e.what());
    }
  }

  const TClass& ComponentClass(const TStoredObject& desc) {
    for (const TFieldInfo* field : root_.ClassType().Fields())
      if (SameText(field->ClassType().ClassName(), desc.ClassName)) return field->ClassType();
    const TClass* cls = GetClass(desc.ClassName);
    if (!cls) Fail(desc.Pos, "Class ", Shown(desc.ClassName), " not found");
    if (!cls->IsCreatable() || !cls->InheritsFrom(TComponent::StaticClass()))
      Fail(desc.Pos, "Class ", Shown(desc.ClassName), " cannot be created");
    return *cls;
  }

  void ReadChild(const TStoredObject& desc, TComponent& parent) {
    const TClass& cls = ComponentClass(desc);
    if (!desc.Name.empty() && !root_.ClassType().FindField(desc.Name))
      Fail(desc.Pos, root_.ClassName(), " has no field ", Shown(desc.Name));
    std::unique_ptr<TComponent> child;
    Guarded(desc.Pos, [&] { child.reset(cls.Create(&root_)); });
    child->state_.Include(csLoading).Include(csReading);
    Guarded(desc.Pos, [&] {
      child->SetName(desc.Name);
      child->SetParentComponent(&parent);
    });
    ApplyProperties(*child, desc);
    loaded_.push_back(child.get());
    TComponent& self = *child.release();
    for (const auto& grandchild : desc.Children)
      ReadChild(grandchild, self);
  }

  void ApplyProperties(TComponent& instance, const TStoredObject& desc) {
    for (const auto& prop : desc.Properties) {
      TObject* target = &instance;
      std::string_view path = prop.Name;
      for (std::size_t dot; (dot = path.find('.')) != std::string_view::npos;) {
        const TPropInfo& owner = FindProperty(*target, path.substr(0, dot), prop);
        if (owner.Type->Kind != TTypeKind::Class)
          Fail(prop.Pos, "Property ", Shown(path.substr(0, dot)), " has no properties");
        target = std::get<TObject*>(owner.Get(*target));
        if (!target) Fail(prop.Pos, "Property ", Shown(path.substr(0, dot)), " is nil");
        path.remove_prefix(dot + 1);
      }
      const TPropInfo& info = FindProperty(*target, path, prop);
      if (!info.Set) Fail(prop.Pos, "Property ", Shown(prop.Name), " cannot be written");
      TValue value = Convert(*info.Type, prop);
      try {
        info.Set(*target, value);
      } catch (const std::exception& e) {
        throw EReadError("Error reading " + instance.Name() + "." + prop.Name + ": " + e.what(),
                         prop.Pos.Line, prop.Pos.Column);
      }
    }
  }

  static const TPropInfo& FindProperty(const TObject& target, std::string_view name,
                                       const TStoredProperty& prop) {
    if (const TPropInfo* info = target.ClassType().FindProperty(name)) return *info;
    Fail(prop.Pos, "Property ", Shown(name), " does not exist in ", target.ClassName());
  }

  TValue Convert(const TTypeInfo& type, const TStoredProperty& prop) const {
    using K = TStoredValue::TKind;
    const TStoredValue& v = prop.Value;
    const auto invalid = [&]() -> TValue {
      Fail(v.Pos, "Invalid value for property ", Shown(prop.Name), " of type ", type.Name);
    };
    switch (type.Kind) {
      case TTypeKind::Integer: {
        std::int64_t n = v.Integer;
        if (v.Kind == K::Ident) {
          if (!type.IdentToInt || !type.IdentToInt(v.Ident, n))
            Fail(v.Pos, "Unknown value ", Shown(v.Ident), " for property ", Shown(prop.Name));
        } else if (v.Kind != K::Integer) {
          return invalid();
        }
        if (n < type.MinValue || n > type.MaxValue)
          Fail(v.Pos, "Value ", std::to_string(n), " out of range for property ", Shown(prop.Name));
        return n;
      }
      case TTypeKind::Enumeration: {
        if (v.Kind != K::Ident) return invalid();
        if (auto n = type.EnumValue(v.Ident)) return *n;
        Fail(v.Pos, "Unknown value ", Shown(v.Ident), " for property ", Shown(prop.Name));
      }
      case TTypeKind::Set: {
        if (v.Kind != K::Set) return invalid();
        std::uint64_t bits = 0;
        for (const auto& name : v.Set) {
          auto n = type.ElementType->EnumValue(name);
          if (!n) Fail(v.Pos, "Unknown value ", Shown(name), " for property ", Shown(prop.Name));
          bits |= std::uint64_t{1} << *n;
        }
        return static_cast<std::int64_t>(bits);
      }
      case TTypeKind::WString:
        if (v.Kind != K::String) return invalid();
        return v.String;
      case TTypeKind::LString:
        if (v.Kind != K::String) return invalid();
        return platform::WideToAnsi(v.String);
      case TTypeKind::StringList: {
        if (v.Kind != K::List) return invalid();
        std::vector<std::string> lines;
        for (const auto& item : v.List) {
          if (item.Kind != K::String)
            Fail(item.Pos, "Invalid item in the list of property ", Shown(prop.Name));
          lines.push_back(platform::WideToAnsi(item.String));
        }
        return lines;
      }
      case TTypeKind::Method: {
        if (v.Kind != K::Ident) return invalid();
        const TMethodInfo* method = root_.ClassType().FindMethod(v.Ident);
        if (!method) Fail(v.Pos, "Method ", Shown(v.Ident), " not found in ", root_.ClassName());
        TComponent* root = &root_;
        return TNotifyEvent([root, method](TObject* sender) { method->Invoke(*root, sender); });
      }
      case TTypeKind::Class:
        return invalid();
    }
    return invalid();
  }

  TComponent& root_;
  std::vector<TComponent*> loaded_;
};

void ReadComponent(TComponent& root, std::string_view description) {
  TReader(root).Read(ParseDescription(description));
}

}  // namespace aafpack
