#include "tools/aafident/Values.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "platform/Platform.h"
#include "testapp/Unit1.h"

namespace aafpack {

TValue PropertyValue(const TPropInfo& property, const std::string& text, TComponent* root) {
  const TTypeInfo& type = *property.Type;
  switch (type.Kind) {
    case TTypeKind::WString: {
      std::u16string wide;
      if (!platform::Utf8ToUtf16(text, wide)) throw EConvertError("Invalid value");
      return wide;
    }
    case TTypeKind::LString:
      return text;
    case TTypeKind::Integer:
    case TTypeKind::Enumeration:
    case TTypeKind::Set:
      return TextToOrdinal(type, text);
    case TTypeKind::Method:
      if (text.empty()) return TNotifyEvent();
      if (const TMethodInfo* method = root ? root->ClassType().FindMethod(text) : nullptr)
        return TNotifyEvent(TBoundMethod{root, method});
      throw EConvertError("Unknown value " + text);
    default:
      throw EConvertError("Invalid value");
  }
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
