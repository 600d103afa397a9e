#include "tools/aafident/Values.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "classes/PropValue.h"
#include "platform/Platform.h"
#include "testapp/Unit1.h"

namespace aafpack {

TStoredValue ArgumentValue(const TPropInfo& property, const std::string& text) {
  const TTypeKind kind = property.Type->Kind;
  const bool textual =
      kind == TTypeKind::WString || kind == TTypeKind::LString || kind == TTypeKind::StringList;
  try {
    TStoredValue value = ParseStoredValue(text);
    if (!textual || StoredKindFits(kind, value.Kind())) return value;
  } catch (const EReadError&) {
    if (kind == TTypeKind::Method && text.empty()) return {TStoredIdent{"nil"}, {}};
    if (!textual) throw EConvertError("Invalid value");
  }
  // A text as it stands; for a list, its one line.
  std::u16string wide;
  if (!platform::Utf8ToUtf16(text, wide)) throw EConvertError("Invalid value");
  if (kind != TTypeKind::StringList) return {std::move(wide), {}};
  TStoredList list;
  list.Items.push_back({std::move(wide), {}});
  return {std::move(list), {}};
}

TValue PropertyValue(const TPropInfo& property, const std::string& text, TComponent* root) {
  return StoredToValue(property, ArgumentValue(property, text), root);
}

std::optional<std::string> DescriptionText(const std::string& file, std::ostream& err) {
  if (file.empty()) return std::string(Unit1Description());
  auto text = ReadFile(file);
  if (!text) err << "aafident: cannot read " << file << '\n';
  return text;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace aafpack
