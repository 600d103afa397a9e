#include "tools/aafident/VersionEdits.h"

#include <algorithm>
#include <charconv>

#include <aafpack/AAFPack.h>
#include "platform/Platform.h"
#include "tools/aafident/Command.h"
#include "tools/aafident/VersionNames.h"

namespace aafpack {
namespace {

using formats::SameVersionKey;
using formats::TFixedFileInfo;
using formats::TStringTable;
using formats::TVersionBlock;

std::string Utf8(std::u16string_view s) {
  return platform::Utf16ToUtf8(s);
}

std::string Quoted(std::u16string_view s) {
  std::string quoted(1, '"');
  quoted.append(Utf8(s)).push_back('"');
  return quoted;
}

// Whether the block has a table that the component's refresh reads.
bool HasRefreshTable(const TVersionBlock& block) {
  // Keys are compared through SameVersionKey, as in the lookups further down, so that one rule
  // decides which tables are the same.
  for (const TStringTable* t : block.StringTables())
    for (std::u16string_view key : kRefreshStringTables)
      if (SameVersionKey(t->Key, key)) return true;
  return false;
}

void FixedLines(const TFixedFileInfo& a, const TFixedFileInfo& b, std::vector<std::string>& lines) {
  if (a.FileVersionMS != b.FileVersionMS || a.FileVersionLS != b.FileVersionLS)
    lines.push_back("File version: " + VersionText(a.FileVersionMS, a.FileVersionLS) + " -> " +
                    VersionText(b.FileVersionMS, b.FileVersionLS));
  if (a.ProductVersionMS != b.ProductVersionMS || a.ProductVersionLS != b.ProductVersionLS)
    lines.push_back("Product version: " + VersionText(a.ProductVersionMS, a.ProductVersionLS) +
                    " -> " + VersionText(b.ProductVersionMS, b.ProductVersionLS));
  // The numbers as versioninfo prints them.
  for (auto [name, x, y] : {std::tuple{"Flags", a.FileFlags, b.FileFlags},
                            {"Flags mask", a.FileFlagsMask, b.FileFlagsMask},
                            {"OS", a.FileOS, b.FileOS},
                            {"Type", a.FileType, b.FileType},
                            {"Subtype", a.FileSubtype, b.FileSubtype}})
    if (x != y) lines.push_back(std::string(name) + ": $" + Hex(x, 8) + " -> $" + Hex(y, 8));
}

// `o` is null for a table that is new, and its values then all show "(none)" as the old side. The
// first loop covers added and changed values in the new table's order, the second those that only
// the old table has.
void TableLines(const TStringTable* o, const TStringTable& t, std::vector<std::string>& lines) {
  const std::string key = Utf8(t.Key) + " ";
  if (!o) lines.push_back("String table " + Utf8(t.Key) + ": new");
  const auto named = [](const TStringTable& table, std::u16string_view name) {
    const auto it = std::find_if(table.Values.begin(), table.Values.end(),
                                 [&](const auto& v) { return SameVersionKey(v.Name, name); });
    return it == table.Values.end() ? nullptr : &*it;
  };
  for (const formats::TVersionString& v : t.Values) {
    const formats::TVersionString* old = o ? named(*o, v.Name) : nullptr;
    // The null test must come first, as `old` is read right after it. Names that SameVersionKey
    // holds equal are one value, so a change in the spelling of the name alone gives no line.
    if (!old || old->Value != v.Value)
      lines.push_back(key + Utf8(v.Name) + ": " + (old ? Quoted(old->Value) : "(none)") + " -> " +
                      Quoted(v.Value));
  }
  if (o)
    for (const formats::TVersionString& ov : o->Values)
      if (!named(t, ov.Name))
        lines.push_back(key + Utf8(ov.Name) + ": " + Quoted(ov.Value) + " -> (removed)");
}

// Each entry is shown like a table key, language first: 0x04E40409 splits into 0x0409 and 0x04E4
// and reads "040904E4".
std::string TranslationsText(const std::vector<std::uint32_t>& list) {
  std::string text;
  for (std::uint32_t t : list)
    text.append(text.empty() ? "" : ", ")
        .append(Utf8(formats::TableKey(std::uint16_t(t & 0xFFFF), std::uint16_t(t >> 16))));
  return text.empty() ? "(none)" : text;
}

std::uint32_t Named(std::optional<std::uint32_t> value, const std::string& option,
                    const std::string& text) {
  // Tests whether there is a value, not whether it is nonzero: a name that stands for 0 is valid.
  if (!value) throw EUsageError(option + " '" + text + "': not a name that versioninfo prints");
  return *value;
}

// --language's LANGID: decimal as versioninfo --json prints it (1033), or
// hexadecimal after 0x (0x0409); a leading zero could be either, so it is
// refused.
std::uint16_t LanguageOption(const std::string& text) {
  // from_chars takes no 0x prefix in base 16, so it is cut off first: "0x0409" is parsed as "0409"
  // and gives 1033.
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const std::string digits = hex ? text.substr(2) : text;
  std::uint32_t language = 0;
  const char* end = digits.data() + digits.size();
  const auto [at, error] = std::from_chars(digits.data(), end, language, hex ? 16 : 10);
  // `at != end` refuses trailing characters, and the upper bound keeps the cast below from
  // dropping bits. "0" alone passes, "0409" does not, and "0x" fails for having no digits.
  if (digits.empty() || error != std::errc() || at != end || language > 0xFFFF ||
      (!hex && digits.size() > 1 && digits[0] == '0'))
    throw EUsageError("--language '" + text +
                      "': a language is a LANGID in decimal, as versioninfo --json prints it "
                      "(1033), or in hexadecimal after 0x (0x0409)");
  return static_cast<std::uint16_t>(language);
}

}  // namespace

std::u16string Wide(const std::string& text, const std::string& option) {
  std::u16string wide;
  if (!platform::Utf8ToUtf16(text, wide))
    throw EUsageError(option + ": the value is not UTF-8 text");
  return wide;
}

TVersionEdits ReadEdits(const TEditOptions& o) {
  TVersionEdits edits;
  edits.Strings = o.edits;
  if (o.language) edits.NewLanguage = LanguageOption(*o.language);
  if (o.table) {
    edits.Table = Wide(*o.table, "--table");
    const auto translation = formats::TableTranslation(*edits.Table);
    if (!translation)
      throw EUsageError("--table '" + *o.table +
                        "': a table key is eight hexadecimal digits, as 040904E4");
    std::tie(edits.NewLanguage, edits.NewCodePage) = *translation;
  }
  if (o.file_version) edits.FileVersion = VersionNumbers(*o.file_version, "--file-version");
  if (o.product_version)
    edits.ProductVersion = VersionNumbers(*o.product_version, "--product-version");
  if (o.flags) {
    edits.Flags = 0;
    for (std::size_t at = 0; at <= o.flags->size();) {
      const std::size_t comma = std::min(o.flags->find(',', at), o.flags->size());
      const std::string name = o.flags->substr(at, comma - at);
      if (name.empty())
        throw EUsageError("--flags '" + *o.flags + "': a flag's name is empty (none: no flags)");
      if (name != "none") *edits.Flags |= Named(FileFlagFromName(name), "--flags", name);
      at = comma + 1;
    }
  }
  if (o.file_os) edits.FileOS = Named(FileOSFromName(*o.file_os), "--file-os", *o.file_os);
  if (o.file_type)
    edits.FileType = Named(FileTypeFromName(*o.file_type), "--file-type", *o.file_type);
  if (o.file_subtype) {
    // A driver's or a font's, as the file type says; the file's own where
    // --file-type does not.
    const auto of = [&](std::uint32_t type) { return FileSubtypeFromName(type, *o.file_subtype); };
    if (edits.FileType ? !of(*edits.FileType) : !of(kFileTypeDriver) && !of(kFileTypeFont))
      throw EUsageError("--file-subtype '" + *o.file_subtype +
                        "': not a subtype name that versioninfo prints");
    edits.FileSubtype = *o.file_subtype;
  }
  if (o.language) edits.Only = edits.NewLanguage;
  if (o.from) {
    edits.From = TVersionJson::Read(*o.from);
    // A dump is of one block: it applies to that block, unless --language
    // names another; a dump of every block applies each to its own.
    const auto& from = edits.From;
    if (!o.language && from.size() == 1 && from[0].Language)
      edits.Only = edits.NewLanguage = *from[0].Language;
    if (o.language && from.size() > 1 &&
        std::none_of(from.begin(), from.end(),
                     [&](const TVersionJson& j) { return j.Language == edits.NewLanguage; }))
      throw EUsageError("--language " + *o.language + ": --from " + *o.from +
                        " holds no block of that language");
  }
  return edits;
}

std::pair<std::uint32_t, std::uint32_t> VersionNumbers(const std::string& text,
                                                       const std::string& option) {
  std::uint32_t parts[4];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    const auto [next, error] = std::from_chars(p, end, parts[i]);
    // Each of the first three numbers must be followed by a dot and the fourth by the end, so
    // "1.2.3" and "1.2.3.4.5" both fail. A part above 65535 would spill into its neighbour when
    // packed.
    if (error != std::errc() || next == p || parts[i] > 0xFFFF ||
        (i < 3 && (next == end || *next != '.')) || (i == 3 && next != end))
      throw EUsageError(option + " '" + text +
                        "': a version is four numbers 0 to 65535, as 1.2.3.4");
    p = next + 1;
  }
  return {parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

namespace {

// `model` in `language`: each table under the key of that language and its
// own code page, each translation for that language.
std::optional<TVersionBlock> InLanguage(std::span<const std::byte> model, std::uint16_t language) {
  std::optional<TVersionBlock> block = TVersionBlock::Parse(model);
  if (!block) return std::nullopt;
  const std::u16string prefix = platform::Utf8ToUtf16Lossy(Hex(language, 4));
  for (formats::TVersionChild& child : block->Children)
    for (formats::TStringTable& table : child.Tables)
      if (table.Key.size() == 8) table.Key = prefix + table.Key.substr(4);
  std::vector<std::uint32_t> translations;
  for (const std::uint32_t t : block->Translations())
    if (const std::uint32_t moved = (t & 0xFFFF0000u) | language;
        std::find(translations.begin(), translations.end(), moved) == translations.end())
      translations.push_back(moved);
  if (!translations.empty()) block->SetTranslations(translations);
  return block;
}

}  // namespace

std::optional<TVersionBlock> TVersionEdits::Apply(std::uint16_t language,
                                                  std::span<const std::byte> old, TEditNotes& notes,
                                                  std::span<const std::byte> model) const {
  std::optional<TVersionBlock> parsed = !old.empty()     ? TVersionBlock::Parse(old)
                                        : !model.empty() ? InLanguage(model, language)
                                                         : std::nullopt;
  if (old.empty() && !parsed) parsed = TVersionBlock::New(NewLanguage, NewCodePage);
  if (!parsed) return std::nullopt;
  TVersionBlock& block = *parsed;
  if (From.size() == 1) From.front().Apply(block);
  for (const TVersionJson& from : From.size() > 1 ? From : std::vector<TVersionJson>())
    if (from.Language == language) from.Apply(block);
  for (const TStringEdit& edit : Strings)
    if (!edit.Remove)
      block.SetString(edit.Name, edit.Value, Table);
    else if (!block.RemoveString(edit.Name, Table))
      notes.Missing.push_back(edit.Option);
  notes.NoRefreshTable = !HasRefreshTable(block);
  if (FileVersion)
    std::tie(block.Fixed().FileVersionMS, block.Fixed().FileVersionLS) = *FileVersion;
  if (ProductVersion)
    std::tie(block.Fixed().ProductVersionMS, block.Fixed().ProductVersionLS) = *ProductVersion;
  TFixedFileInfo& fixed = block.Fixed();
  if (Flags) fixed.FileFlags = *Flags, fixed.FileFlagsMask |= *Flags;
  if (FileOS) fixed.FileOS = *FileOS;
  if (FileType) fixed.FileType = *FileType;
  if (!FileSubtype.empty()) {
    const auto subtype = FileSubtypeFromName(fixed.FileType, FileSubtype);
    if (!subtype)
      throw EUsageError("--file-subtype " + FileSubtype + ": not a subtype of the file's type");
    fixed.FileSubtype = *subtype;
  }
  return parsed;
}

std::vector<std::string> ChangeLines(const std::optional<TVersionBlock>& before,
                                     const TVersionBlock& after) {
  std::vector<std::string> lines;
  if (!before) lines.push_back("new version information");
  // All zeros, as the old side when there was no fixed info: every compared number that is not
  // zero then shows as a change from 0.
  const TFixedFileInfo none{};
  if (after.FixedFileInfo)
    FixedLines(before && before->FixedFileInfo ? *before->FixedFileInfo : none,
               *after.FixedFileInfo, lines);
  // Holds pointers into `before`, and stays empty for a new block, so every table is then reported
  // as new and none as removed.
  std::vector<const TStringTable*> old_tables;
  if (before) old_tables = before->StringTables();
  const auto keyed = [](const std::vector<const TStringTable*>& tables, std::u16string_view key) {
    const auto it = std::find_if(tables.begin(), tables.end(), [&](const TStringTable* t) {
      return SameVersionKey(t->Key, key);
    });
    return it == tables.end() ? nullptr : *it;
  };
  const std::vector<const TStringTable*> new_tables = after.StringTables();
  for (const TStringTable* t : new_tables)
    TableLines(keyed(old_tables, t->Key), *t, lines);
  for (const TStringTable* o : old_tables)
    if (!keyed(new_tables, o->Key)) lines.push_back("String table " + Utf8(o->Key) + ": removed");
  // A new block gets no line for its translations. The lists are compared in order, so the same
  // entries in another order count as a change.
  if (before && before->Translations() != after.Translations())
    lines.push_back("Translations: " + TranslationsText(before->Translations()) + " -> " +
                    TranslationsText(after.Translations()));
  return lines;
}

}  // namespace aafpack
