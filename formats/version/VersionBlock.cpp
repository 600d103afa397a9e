/*
 * Reads a version block into values that can be edited, and writes it back with its old bytes
 * where these still fit. TVersionNode walks the raw bytes without copying, so they must outlive
 * it; Parse copies what it finds, along with the bytes of the block, its children and their string
 * tables. Serialize needs no record of edits: at each of those levels it reads the kept bytes
 * again, copies them out when they still give the current values, and otherwise writes that level
 * anew through TNodeWriter.
 */
#include "formats/version/VersionBlock.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "formats/Bytes.h"
#include "platform/Platform.h"

namespace aafpack::formats {
namespace {

constexpr std::size_t Align4(std::size_t n) {
  return (n + 3) & ~std::size_t{3};
}

bool SameKey(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return platform::AsciiLower(x) == platform::AsciiLower(y);
         });
}

}  // namespace

// --- the block -----------------------------------------------------------------------

std::optional<TVersionNode> TVersionNode::Root(std::span<const std::byte> block) {
  return At(block, 0, block.size());
}

std::optional<TVersionNode> TVersionNode::At(std::span<const std::byte> block, std::size_t start,
                                             std::size_t limit) {
  // Six bytes hold the three 16-bit numbers that start a node: length, value length and type.
  // start must not exceed limit, or the subtraction wraps.
  if (limit - start < 6) return std::nullopt;
  const std::uint16_t length = U16(block, start);
  if (length < 6 || length > limit - start) return std::nullopt;
  TVersionNode n(block);
  n.start_ = start;
  n.end_ = start + length;
  const std::uint16_t value_length = U16(block, start + 2);
  n.type_ = U16(block, start + 4);
  n.key_ = start + 6;
  std::size_t p = n.key_;
  // A key without its NUL in its node reads on, as the system reads it, up
  // to a NUL or the end of the block.
  while (block.size() - p >= 2 && U16(block, p) != 0)
    p += 2;
  n.key_chars_ = (p - n.key_) / 2;
  // Padding counts from the node's start, not the block's, so a node reads the same wherever it is
  // copied to. A root with the 15-character key VS_VERSION_INFO has its NUL at 36 and its value at
  // Align4(38) = 40.
  n.value_ = std::min(start + Align4(p + 2 - start), block.size());
  // Any nonzero type is text, its length in characters, as the system reads it.
  const std::size_t stated = n.type_ != 0 ? std::size_t{value_length} * 2 : value_length;
  // A value may run past its node, as the system returns it, but not past the block.
  n.value_size_ = std::min(stated, block.size() - n.value_);
  // Held to end_, so a value that fills or overruns the node leaves it no children.
  n.children_ = std::min(start + Align4(n.value_ + n.value_size_ - start), n.end_);
  return n;
}

std::u16string TVersionNode::Key() const {
  std::u16string key(key_chars_, u'\0');
  for (std::size_t i = 0; i < key_chars_; ++i)
    key[i] = static_cast<char16_t>(U16(block_, key_ + 2 * i));
  return key;
}

std::u16string TVersionNode::Text() const {
  return platform::Utf16LeText(block_.subspan(value_, value_size_));
}

std::optional<TVersionNode> TVersionNode::NextChild(std::size_t& p) const {
  while (p < end_) {
    // As the system walks them: a child that starts in this node is taken
    // even where its length runs past it (not past the block); a length of 0
    // ends the list, one under 6 holds no node and is stepped over.
    if (block_.size() - p < 2) break;
    const std::uint16_t length = U16(block_, p);
    if (length == 0) break;
    const std::size_t at = p;
    // p moves before the node is read, so callers loop without a step of their own. As length is
    // not 0 here, p moves by at least 4 and the walk ends; a length of 10 moves it by 12.
    p += Align4(length);
    // A child whose length runs past the block gives nothing, and the callers' loops stop there.
    if (length >= 6) return At(block_, at, block_.size());
  }
  p = end_;
  return std::nullopt;
}

std::vector<TVersionNode> TVersionNode::Children() const {
  std::vector<TVersionNode> children;
  for (std::size_t p = children_; auto child = NextChild(p);)
    children.push_back(*child);
  return children;
}

std::optional<TVersionNode> TVersionNode::Child(std::u16string_view key) const {
  for (std::size_t p = children_; auto child = NextChild(p);) {
    // Stops at the first match, so of two children with one key the later is not reached. Equal
    // sizes keep both reads below in range.
    if (child->key_chars_ != key.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i)
      same = platform::AsciiLower(static_cast<char16_t>(U16(block_, child->key_ + 2 * i))) ==
             platform::AsciiLower(key[i]);
    if (same) return child;
  }
  return std::nullopt;
}

std::optional<TVersionNode> FindVersionNode(std::span<const std::byte> block,
                                            std::u16string_view subBlock) {
  auto node = TVersionNode::Root(block);
  while (node && !subBlock.empty()) {
    // For \StringFileInfo\040904B0 the first cut is 0, which skips the empty piece before the
    // leading backslash. After the last backslash find gives npos, which min turns into the rest
    // of the path.
    const std::size_t cut = std::min(subBlock.find(u'\\'), subBlock.size());
    if (cut > 0) node = node->Child(subBlock.substr(0, cut));
    subBlock.remove_prefix(std::min(cut + 1, subBlock.size()));
  }
  return node;
}

namespace {

std::vector<std::byte> BytesOf(std::span<const std::byte> bytes) {
  return {bytes.begin(), bytes.end()};
}

TStringTable TableOf(const TVersionNode& node) {
  TStringTable table{node.Key(), {}, BytesOf(node.Bytes())};
  for (const TVersionNode& value : node.Children())
    table.Values.push_back({value.Key(), value.Text()});
  return table;
}

TVersionChild ChildOf(const TVersionNode& node) {
  TVersionChild child;
  child.Key = node.Key();
  child.Node = BytesOf(node.Bytes());
  if (SameKey(child.Key, u"StringFileInfo")) {
    child.Kind = TVersionChild::TKind::StringFileInfo;
    for (const TVersionNode& table : node.Children())
      child.Tables.push_back(TableOf(table));
  } else if (SameKey(child.Key, u"VarFileInfo")) {
    child.Kind = TVersionChild::TKind::VarFileInfo;
    for (const TVersionNode& var : node.Children()) {
      TVarEntry& entry = child.Vars.emplace_back(TVarEntry{var.Key(), {}});
      const auto value = var.Value();
      // Up to 3 bytes left over are dropped: a value of 10 bytes gives two numbers.
      for (std::size_t i = 0; i + 4 <= value.size(); i += 4)
        entry.Values.push_back(U32(value, i));
    }
  }
  return child;
}

// The node writer: resource compilers' form. A node is its length, its
// value's length, its type, its key with a NUL, then (each from a 4-byte
// boundary) its value and its children; its length leaves out the padding
// after its last part.
class TNodeWriter {
 public:
  explicit TNodeWriter(std::vector<std::byte>& out) : out_(out) {}

  // Starts a node; its children follow, each after Align(); End() sets its length.
  std::size_t Begin(std::u16string_view key, std::uint16_t type, std::span<const std::byte> value,
                    std::uint16_t valueLength) {
    Align();
    const std::size_t start = out_.size();
    Put16(0), Put16(valueLength), Put16(type);
    for (char16_t c : key)
      Put16(c);
    Put16(0);
    // Without a value no padding is added here, as it would count in the length of a node that has
    // no children either.
    if (!value.empty()) {
      Align();
      out_.insert(out_.end(), value.begin(), value.end());
    }
    return start;
  }
  void End(std::size_t start) {
    // Must run before anything outside the node is written, padding included. A node from 40 to 66
    // gets length 26, stored as 1A 00. start is an index because out_ can move its bytes as it
    // grows.
    const std::size_t length = out_.size() - start;
    out_[start] = std::byte(length & 0xFF);
    out_[start + 1] = std::byte((length >> 8) & 0xFF);
  }
  // A node kept as it was read.
  void Raw(std::span<const std::byte> node) {
    // The copy stays readable at its new place because a node's padding is measured from its own
    // start; it must begin on a boundary, since the walk steps by Align4.
    Align();
    out_.insert(out_.end(), node.begin(), node.end());
  }
  void Align() {
    while (out_.size() % 4)
      out_.push_back(std::byte{0});
  }

  // The NUL is part of the bytes: "1.0" gives 8, and an empty text gives 2.
  static std::vector<std::byte> Text(std::u16string_view text) {
    std::vector<std::byte> bytes;
    for (char16_t c : text)
      bytes.push_back(std::byte(c & 0xFF)), bytes.push_back(std::byte(c >> 8));
    bytes.push_back(std::byte{0}), bytes.push_back(std::byte{0});
    return bytes;
  }

 private:
  void Put16(std::uint32_t v) {
    out_.push_back(std::byte(v & 0xFF));
    out_.push_back(std::byte((v >> 8) & 0xFF));
  }
  std::vector<std::byte>& out_;
};

void WriteTable(TNodeWriter& w, const TStringTable& table) {
  // The kept bytes decide whether the table changed. Read alone, a node whose value or child ran
  // past its end can give less than it did inside the block; it then compares unequal and is
  // rebuilt.
  if (!table.Node.empty())
    if (const auto node = TVersionNode::Root(table.Node); node && TableOf(*node) == table) {
      w.Raw(table.Node);
      return;
    }
  const std::size_t start = w.Begin(table.Key, 1, {}, 0);
  for (const TVersionString& value : table.Values) {
    const auto text = TNodeWriter::Text(value.Value);
    w.End(w.Begin(value.Name, 1, text, static_cast<std::uint16_t>(text.size() / 2)));
  }
  w.End(start);
}

void WriteChild(TNodeWriter& w, const TVersionChild& child) {
  // An unchanged child is copied with the padding and unread bytes inside it. In a changed one,
  // WriteTable can still copy the tables that did not change.
  if (!child.Node.empty())
    if (const auto node = TVersionNode::Root(child.Node); node && ChildOf(*node) == child) {
      w.Raw(child.Node);
      return;
    }
  // Such a child has no decoded parts to write from, so its bytes go out even when the comparison
  // fails.
  if (child.Kind == TVersionChild::TKind::Other) {
    w.Raw(child.Node);
    return;
  }
  const std::size_t start = w.Begin(child.Key, 1, {}, 0);
  for (const TStringTable& table : child.Tables)
    WriteTable(w, table);
  for (const TVarEntry& var : child.Vars) {
    std::vector<std::byte> value;
    // Low byte first: 0x04B00409 becomes 09 04 B0 04. Unlike a string's, the value length given
    // below counts bytes.
    for (std::uint32_t v : var.Values)
      for (int i = 0; i < 4; ++i)
        value.push_back(std::byte((v >> (8 * i)) & 0xFF));
    w.End(w.Begin(var.Key, 0, value, static_cast<std::uint16_t>(value.size())));
  }
  w.End(start);
}

}  // namespace

std::u16string TableKey(std::uint16_t language, std::uint16_t codePage) {
  // Room for eight digits and the NUL, as a 16-bit number needs at most four digits.
  char text[9];
  std::snprintf(text, sizeof text, "%04X%04X", unsigned{language}, unsigned{codePage});
  return {text, text + 8};
}

bool SameVersionKey(std::u16string_view a, std::u16string_view b) {
  return SameKey(a, b);
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> TableTranslation(std::u16string_view key) {
  if (key.size() != 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char16_t c : key) {
    const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                           : -1;
    if (d < 0) return std::nullopt;
    // Eight digits of four bits fill v exactly. The language ends up in the high half here, while
    // a stored translation has it in the low half, so the two are not interchangeable.
    v = v << 4 | std::uint32_t(d);
  }
  return std::pair{static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
}

std::optional<TVersionBlock> TVersionBlock::Parse(std::span<const std::byte> block) {
  const auto root = TVersionNode::Root(block);
  if (!root) return std::nullopt;
  TVersionBlock parsed;
  // A root value too short for the fixed info leaves it empty; the block still parses.
  parsed.FixedFileInfo = ReadFixedFileInfo(root->Value());
  for (const TVersionNode& node : root->Children())
    parsed.Children.push_back(ChildOf(node));
  parsed.Original = BytesOf(block);
  return parsed;
}

TVersionBlock TVersionBlock::New(std::uint16_t language, std::uint16_t codePage) {
  TVersionBlock block;
  block.Fixed();
  block.Table(TableKey(language, codePage));
  return block;
}

TFixedFileInfo& TVersionBlock::Fixed() {
  if (!FixedFileInfo)
    FixedFileInfo = TFixedFileInfo{
        kFixedFileInfoSignature, 0x00010000, 0, 0, 0, 0, 0x3F, 0, 0x00040004, 1, 0, 0, 0};
  return *FixedFileInfo;
}

std::vector<std::byte> TVersionBlock::Serialize() const {
  // An edit that was undone brings the old bytes back too. Once anything differs, bytes that
  // followed the root's end are no longer written.
  if (!Original.empty())
    if (const auto read = Parse(Original);
        read && read->FixedFileInfo == FixedFileInfo && read->Children == Children)
      return Original;
  std::vector<std::byte> out;
  TNodeWriter w(out);
  std::vector<std::byte> fixed;
  if (FixedFileInfo) {
    const TFixedFileInfo& f = *FixedFileInfo;
    // The order must match ReadFixedFileInfo, which reads by position: 13 numbers of 4 bytes, 52
    // in all.
    for (std::uint32_t v : {f.Signature, f.StrucVersion, f.FileVersionMS, f.FileVersionLS,
                            f.ProductVersionMS, f.ProductVersionLS, f.FileFlagsMask, f.FileFlags,
                            f.FileOS, f.FileType, f.FileSubtype, f.FileDateMS, f.FileDateLS})
      for (int i = 0; i < 4; ++i)
        fixed.push_back(std::byte((v >> (8 * i)) & 0xFF));
  }
  // The root's key is written in this spelling, whatever was read. With fixed info the value runs
  // from 40 to 92, where the first child starts; without it the value length is 0.
  const std::size_t root =
      w.Begin(u"VS_VERSION_INFO", 0, fixed, static_cast<std::uint16_t>(fixed.size()));
  for (const TVersionChild& child : Children)
    WriteChild(w, child);
  w.End(root);
  return out;
}

std::vector<const TStringTable*> TVersionBlock::StringTables() const {
  // The pointers lead into Children and its tables, so adding a child or a table can leave them
  // dangling.
  std::vector<const TStringTable*> tables;
  for (const TVersionChild& child : Children)
    for (const TStringTable& table : child.Tables)
      tables.push_back(&table);
  return tables;
}

std::vector<std::uint32_t> TVersionBlock::Translations() const {
  std::vector<std::uint32_t> translations;
  for (const TVersionChild& child : Children)
    for (const TVarEntry& var : child.Vars)
      if (SameKey(var.Key, u"Translation"))
        translations.insert(translations.end(), var.Values.begin(), var.Values.end());
  return translations;
}

void TVersionBlock::SetTranslations(const std::vector<std::uint32_t>& translations) {
  bool set = false;
  for (TVersionChild& child : Children)
    for (TVarEntry& var : child.Vars)
      if (SameKey(var.Key, u"Translation")) var.Values = translations, set = true;
  // An empty list clears the entries that exist but makes no new one.
  if (set || translations.empty()) return;
  auto vars = std::find_if(Children.begin(), Children.end(), [](const TVersionChild& c) {
    return c.Kind == TVersionChild::TKind::VarFileInfo;
  });
  if (vars == Children.end()) {
    vars = Children.insert(Children.end(), TVersionChild{});
    vars->Kind = TVersionChild::TKind::VarFileInfo;
    vars->Key = u"VarFileInfo";
  }
  vars->Vars.push_back({u"Translation", translations});
}

std::vector<TStringTable*> TVersionBlock::StringTables() {
  std::vector<TStringTable*> tables;
  for (TVersionChild& child : Children)
    for (TStringTable& table : child.Tables)
      tables.push_back(&table);
  return tables;
}

TStringTable& TVersionBlock::Table(std::u16string_view key) {
  // A table found here comes back as it is, with no change to the translations. The returned
  // reference holds until tables or children are added.
  for (TStringTable* table : StringTables())
    if (SameKey(table->Key, key)) return *table;
  // Indexes, not references: making a child moves the others.
  const auto kind_of = [&](TVersionChild::TKind kind, std::u16string_view name) {
    for (std::size_t i = 0; i < Children.size(); ++i)
      if (Children[i].Kind == kind) return i;
    TVersionChild& made = Children.emplace_back();
    made.Kind = kind;
    made.Key = name;
    return Children.size() - 1;
  };
  const std::size_t strings = kind_of(TVersionChild::TKind::StringFileInfo, u"StringFileInfo");
  Children[strings].Tables.push_back(TStringTable{std::u16string(key), {}, {}});
  // A string table is read in the language and code page its key names; a
  // key that names none brings no translation.
  const auto named = TableTranslation(key);
  if (!named) return Children[strings].Tables.back();
  // Language 0x0409 with code page 1252 gives 0x04E40409.
  const std::uint32_t translation = named->first | std::uint32_t{named->second} << 16;
  TVersionChild& vars = Children[kind_of(TVersionChild::TKind::VarFileInfo, u"VarFileInfo")];
  TVarEntry* entry = nullptr;
  for (TVarEntry& var : vars.Vars)
    if (SameKey(var.Key, u"Translation")) entry = &var;
  if (!entry) entry = &vars.Vars.emplace_back(TVarEntry{u"Translation", {}});
  if (std::find(entry->Values.begin(), entry->Values.end(), translation) == entry->Values.end())
    entry->Values.push_back(translation);
  return Children[strings].Tables.back();
}

void TVersionBlock::SetString(std::u16string_view name, std::u16string_view value,
                              std::optional<std::u16string_view> table) {
  std::vector<TStringTable*> tables;
  // Table() makes a missing table, so the fallback below is reached only without a name. No table
  // is made once the pointers are gathered, so they stay good.
  if (table)
    tables.push_back(&Table(*table));
  else
    tables = StringTables();
  if (tables.empty()) tables.push_back(&Table(TableKey(0x0409, 1252)));
  for (TStringTable* t : tables) {
    // The first match is changed, the same one that a lookup through Child() finds.
    const auto it = std::find_if(t->Values.begin(), t->Values.end(),
                                 [&](const TVersionString& v) { return SameKey(v.Name, name); });
    if (it != t->Values.end())
      it->Value = value;
    else
      t->Values.push_back({std::u16string(name), std::u16string(value)});
  }
}

bool TVersionBlock::RemoveString(std::u16string_view name,
                                 std::optional<std::u16string_view> table) {
  bool removed = false;
  for (TStringTable* t : StringTables())
    if (!table || SameKey(t->Key, *table))
      removed = std::erase_if(t->Values,
                              [&](const TVersionString& v) { return SameKey(v.Name, name); }) > 0 ||
                removed;
  return removed;
}

std::optional<TFixedFileInfo> ReadFixedFileInfo(std::span<const std::byte> value) {
  if (value.size() < 52) return std::nullopt;
  std::array<std::uint32_t, 13> v;
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = U32(value, 4 * i);
  return TFixedFileInfo{v[0], v[1], v[2], v[3],  v[4],  v[5], v[6],
                        v[7], v[8], v[9], v[10], v[11], v[12]};
}

}  // namespace aafpack::formats
