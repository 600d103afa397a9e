#include "tools/aafident/VersionJson.h"

#include <algorithm>
#include <string_view>

#include "tools/aafident/Command.h"
#include "tools/aafident/Files.h"
#include "tools/aafident/Json.h"
#include "tools/aafident/VersionNames.h"

namespace aafpack {
namespace {

using formats::TFixedFileInfo;
using nlohmann::json;

// The names here must also stand in kFixedInfoMembers.Read, or Object refuses them before the
// lookup; a new number needs both entries.
constexpr std::pair<const char*, std::uint32_t TFixedFileInfo::*> kFixedMembers[] = {
    {"FileVersionMS", &TFixedFileInfo::FileVersionMS},
    {"FileVersionLS", &TFixedFileInfo::FileVersionLS},
    {"ProductVersionMS", &TFixedFileInfo::ProductVersionMS},
    {"ProductVersionLS", &TFixedFileInfo::ProductVersionLS},
    {"FileFlagsMask", &TFixedFileInfo::FileFlagsMask},
    {"FileFlags", &TFixedFileInfo::FileFlags},
    {"FileOS", &TFixedFileInfo::FileOS},
    {"FileType", &TFixedFileInfo::FileType},
    {"FileSubtype", &TFixedFileInfo::FileSubtype}};

// The members of each object of versioninfo's JSON: those that stamp reads,
// and those derived from them or about the file, which it passes over.
struct TMembers {
  // Object accepts a name from either list, but its message for an unknown name shows Read alone.
  // Of the derived members, FileVersion and ProductVersion are compared with the numbers; an edit
  // to another, such as FileOSName, has no effect.
  std::vector<std::string_view> Read, Derived;
};
// No root member is required: the object {} is accepted and yields nothing to apply.
const TMembers kRootMembers{
    {"FixedFileInfo", "StringTables", "Translations"},
    {"file", "Resource", "OtherResources", "Refresh", "Note", "PackageMetadata"}};
const TMembers kFixedInfoMembers{
    {"FileVersionMS", "FileVersionLS", "ProductVersionMS", "ProductVersionLS", "FileFlagsMask",
     "FileFlags", "FileOS", "FileType", "FileSubtype"},
    {"FileVersion", "ProductVersion", "FileFlagNames", "FileOSName", "FileTypeName",
     "FileSubtypeName", "FileDate"}};
// Unlike the fixed info's numbers, key and values are fetched with Member, so leaving one out is a
// failure.
const TMembers kTableMembers{{"key", "values"}, {"name"}};
const TMembers kValueMembers{{"name", "value"}, {}};
const TMembers kTranslationMembers{{"language", "codePage"}, {"languageName", "codePageName"}};

// The checks of one JSON file, each failure said with the member's path.
class TChecker {
 public:
  explicit TChecker(std::string path) : path_(std::move(path)) {}

  // Does not return, so callers use the value they have just tested without an else. An empty
  // `where` stands for the file as a whole and drops the member path from the message.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw EUsageError("--from " + path_ + ": " + (where.empty() ? "" : where + ": ") + what);
  }
  // The member `name` of the object `object` at `where`.
  const json& Member(const json& object, const std::string& where, const char* name) const {
    const auto it = object.find(name);
    if (it == object.end()) Fail(Path(where, name), "missing");
    return *it;
  }
  // Gives back the value it was given, so that a check can stand inside an expression. An empty
  // array passes.
  const json& Array(const json& value, const std::string& where) const {
    if (!value.is_array()) Fail(where, "not an array");
    return value;
  }
  // An object of versioninfo's shape: every member one of `members`.
  const json& Object(const json& value, const std::string& where, const TMembers& members) const {
    // Has to come before the loop, since key() throws for a value that is not an object.
    if (!value.is_object()) Fail(where, "not an object");
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& name = it.key();
      const auto is = [&](std::string_view m) { return m == name; };
      if (std::none_of(members.Read.begin(), members.Read.end(), is) &&
          std::none_of(members.Derived.begin(), members.Derived.end(), is)) {
        std::string read;
        for (std::string_view m : members.Read)
          read.append(read.empty() ? "" : ", ").append(m);
        Fail(Path(where, name), "not a member of versioninfo's JSON (stamp reads " + read + ")");
      }
    }
    return value;
  }
  std::uint32_t Number(const json& value, const std::string& where, std::uint32_t max) const {
    // Negative numbers, fractions and 1.0 are not unsigned to the JSON library and fail here. The
    // comparison is made in 64 bits, before the cast: 4294967296 is refused, where a narrowed
    // value would have become 0.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max)
      Fail(where, "not a number from 0 to " + std::to_string(max));
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  std::u16string Text(const json& value, const std::string& where) const {
    if (!value.is_string()) Fail(where, "not a string");
    const auto text = JsonText16(value.get<std::string>());
    if (!text) Fail(where, "not UTF-8 text");
    // JSON can spell a NUL as an escape inside a valid string, so the UTF-8 check does not catch
    // it.
    if (text->find(u'\0') != std::u16string::npos)
      Fail(where, "holds a NUL character, which version information cannot hold");
    return *text;
  }
  static std::string Path(const std::string& where, const std::string& name) {
    return where.empty() ? name : where + "." + name;
  }
  // Item("StringTables", 0) gives "StringTables[0]", to which callers append ".key" and the like.
  static std::string Item(const std::string& where, std::size_t i) {
    return where + "[" + std::to_string(i) + "]";
  }

 private:
  std::string path_;
};

std::vector<formats::TStringTable> ReadTables(const TChecker& c, const json& list) {
  std::vector<formats::TStringTable> tables;
  // The array check sits in the loop condition, so it runs before list[i] is first reached.
  for (std::size_t i = 0; i < c.Array(list, "StringTables").size(); ++i) {
    const std::string where = TChecker::Item("StringTables", i);
    const json& t = c.Object(list[i], where, kTableMembers);
    formats::TStringTable table;
    table.Key = c.Text(c.Member(t, where, "key"), where + ".key");
    if (!formats::TableTranslation(table.Key))
      c.Fail(where + ".key", "not eight hexadecimal digits, as 040904B0");
    // SameVersionKey is also the test by which Apply decides which tables of the block stay, so
    // two keys that it holds equal must not both get through.
    for (std::size_t j = 0; j < tables.size(); ++j)
      if (formats::SameVersionKey(tables[j].Key, table.Key))
        c.Fail(where + ".key", "the same table as " + TChecker::Item("StringTables", j));
    const std::string in = where + ".values";
    const json& values = c.Array(c.Member(t, where, "values"), in);
    for (std::size_t j = 0; j < values.size(); ++j) {
      const std::string at = TChecker::Item(in, j);
      const json& v = c.Object(values[j], at, kValueMembers);
      std::u16string name = c.Text(c.Member(v, at, "name"), at + ".name");
      // Readers differ on which of two values of one name they read.
      for (std::size_t k = 0; k < table.Values.size(); ++k)
        if (formats::SameVersionKey(table.Values[k].Name, name)) {
          // Quotes the name in the JSON's own UTF-8, as `name` is UTF-16 by now; Text has already
          // proved that this member is a string.
          std::string said = v["name"].get<std::string>();
          said.insert(0, 1, '"').append("\" is given twice (also ");
          c.Fail(at + ".name", said.append(TChecker::Item(in, k)).append(")"));
        }
      // Moves `name` away, so the search for duplicates must come first.
      table.Values.push_back({std::move(name), c.Text(c.Member(v, at, "value"), at + ".value")});
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

// A version's text, which versioninfo derives from its two numbers, must
// say what they say: an edited text would otherwise be lost.
void CheckVersionText(const TChecker& c, const json& fixed, const TVersionJson& read,
                      const std::string& name) {
  const auto text = fixed.find(name);
  if (text == fixed.end()) return;
  // Looks in read.Fixed rather than in the JSON, so Read must have loaded the numbers before it
  // calls this function.
  const auto number = [&](const std::string& member) -> std::optional<std::uint32_t> {
    for (const auto& [n, v] : read.Fixed)
      if (n == member) return v;
    return std::nullopt;
  };
  const auto ms = number(name + "MS"), ls = number(name + "LS");
  const std::string where = "FixedFileInfo." + name;
  if (!ms || !ls)
    c.Fail(where, "derived from " + name + "MS and " + name + "LS, which are missing");
  if (!text->is_string() || text->get<std::string>() != VersionText(*ms, *ls))
    c.Fail(where, "says another version than " + name + "MS and " + name + "LS (" +
                      VersionText(*ms, *ls) + "); edit the numbers");
}

// One object of versioninfo's JSON.
TVersionJson ReadObject(const TChecker& c, const json& root) {
  // What versioninfo prints for a file it cannot read.
  if (root.is_object() && root.contains("error") && root["error"].is_string())
    c.Fail("error", "versioninfo read no version information: " + root["error"].get<std::string>());
  c.Object(root, "", kRootMembers);
  TVersionJson read;
  if (const auto f = root.find("FixedFileInfo"); f != root.end()) {
    c.Object(*f, "FixedFileInfo", kFixedInfoMembers);
    for (const auto& [name, field] : kFixedMembers)
      if (const auto it = f->find(name); it != f->end())
        read.Fixed.emplace_back(name,
                                c.Number(*it, std::string("FixedFileInfo.") + name, 0xFFFFFFFF));
    CheckVersionText(c, *f, read, "FileVersion");
    CheckVersionText(c, *f, read, "ProductVersion");
  }
  if (const auto t = root.find("StringTables"); t != root.end()) read.Tables = ReadTables(c, *t);
  if (const auto list = root.find("Translations"); list != root.end()) {
    read.Translations.emplace();
    for (std::size_t i = 0; i < c.Array(*list, "Translations").size(); ++i) {
      const std::string where = TChecker::Item("Translations", i);
      const json& t = c.Object((*list)[i], where, kTranslationMembers);
      const std::uint32_t language =
          c.Number(c.Member(t, where, "language"), where + ".language", 0xFFFF);
      const std::uint32_t code_page =
          c.Number(c.Member(t, where, "codePage"), where + ".codePage", 0xFFFF);
      read.Translations->push_back(language | code_page << 16);
    }
  }
  if (const auto r = root.find("Resource"); r != root.end() && r->is_object())
    if (const auto language = r->find("language"); language != r->end())
      read.Language = static_cast<std::uint16_t>(c.Number(*language, "Resource.language", 0xFFFF));
  return read;
}

}  // namespace

std::vector<TVersionJson> TVersionJson::Read(const std::string& path) {
  std::string reason;
  const auto text = ReadFile(path, reason);
  if (!text) TChecker(path).Fail("", reason);
  // One object, as jq or an editor may have laid it out; else one a line.
  try {
    return {ReadObject(TChecker(path), JsonParse(*text))};
  } catch (const json::parse_error& e) {
    if (text->find('\n') == std::string::npos || text->find('\n') + 1 == text->size())
      TChecker(path).Fail("", "not JSON (at byte " + std::to_string(e.byte) + ")");
  }
  std::vector<TVersionJson> objects;
  std::size_t line = 0;
  for (std::size_t at = 0; at < text->size();) {
    const std::size_t end = std::min(text->find('\n', at), text->size());
    const std::string_view one = std::string_view(*text).substr(at, end - at);
    at = end + 1;
    ++line;
    if (one.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    const TChecker c(path + " line " + std::to_string(line));
    json root;
    try {
      root = JsonParse(one);
    } catch (const json::parse_error& e) {
      c.Fail("", "not JSON (at byte " + std::to_string(e.byte) + ")");
    }
    objects.push_back(ReadObject(c, root));
    if (!objects.back().Language)
      c.Fail("Resource.language", "missing: each of several objects is of its own language");
    for (std::size_t i = 0; i + 1 < objects.size(); ++i)
      if (objects[i].Language == objects.back().Language)
        c.Fail("Resource.language", "the same language as an earlier line's");
  }
  return objects;
}

void TVersionJson::Apply(formats::TVersionBlock& block) const {
  for (const auto& [name, value] : Fixed)
    for (const auto& [member, field] : kFixedMembers)
      if (name == member) block.Fixed().*field = value;
  // A table's values are replaced as a whole, not merged, so a value missing from the JSON goes.
  // Tables whose key the JSON lacks are then erased from each child; an empty StringTables array
  // therefore removes them all.
  if (Tables) {
    for (const formats::TStringTable& t : *Tables)
      block.Table(t.Key).Values = t.Values;
    for (formats::TVersionChild& child : block.Children)
      std::erase_if(child.Tables, [&](const formats::TStringTable& t) {
        return std::none_of(Tables->begin(), Tables->end(), [&](const formats::TStringTable& j) {
          return formats::SameVersionKey(j.Key, t.Key);
        });
      });
  }
  if (Translations) block.SetTranslations(*Translations);
}

}  // namespace aafpack
