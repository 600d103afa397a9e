#include "classes/TypInfo.h"

#include <algorithm>
#include <map>
#include <string>

#include "classes/SysUtils.h"

namespace aafpack {

const TClass& TObject::StaticClass() {
  static const TClass cls("TObject", nullptr);
  return cls;
}

std::string_view TObject::ClassName() const {
  return ClassType().ClassName();
}

bool TObject::InheritsFrom(const TClass& cls) const {
  return ClassType().InheritsFrom(cls);
}

std::optional<std::int64_t> TTypeInfo::EnumValue(std::string_view name) const {
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], name)) return static_cast<std::int64_t>(i);
  return std::nullopt;
}

bool TClass::InheritsFrom(const TClass& other) const {
  for (const TClass* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

template <class Info>
const Info* TClass::FindNamed(std::vector<Info> TClass::*table, std::string_view name) const {
  for (const TClass* c = this; c; c = c->parent_)
    for (const Info& info : c->*table)
      if (SameText(info.Name, name)) return &info;
  return nullptr;
}

const TPropInfo* TClass::FindProperty(std::string_view name) const {
  return FindNamed(&TClass::properties_, name);
}

std::vector<const TPropInfo*> TClass::PublishedProperties() const {
  std::vector<const TPropInfo*> list =
      parent_ ? parent_->PublishedProperties() : std::vector<const TPropInfo*>{};
  for (const auto& p : properties_)
    if (p.Published) list.push_back(&p);
  return list;
}

std::vector<const TFieldInfo*> TClass::Fields() const {
  std::vector<const TFieldInfo*> list =
      parent_ ? parent_->Fields() : std::vector<const TFieldInfo*>{};
  for (const auto& f : fields_)
    list.push_back(&f);
  return list;
}

const TFieldInfo* TClass::FindField(std::string_view name) const {
  return FindNamed(&TClass::fields_, name);
}

const TMethodInfo* TClass::FindMethod(std::string_view name) const {
  return FindNamed(&TClass::methods_, name);
}

namespace {
struct LessText {
  bool operator()(std::string_view a, std::string_view b) const {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
  }
};
std::map<std::string_view, const TClass*, LessText>& Registry() {
  static std::map<std::string_view, const TClass*, LessText> registry;
  return registry;
}
}  // namespace

void RegisterClass(const TClass& cls) {
  Registry().emplace(cls.ClassName(), &cls);
}

const TClass* GetClass(std::string_view name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second;
}

const TClass& FindClass(std::string_view name) {
  if (auto* cls = GetClass(name)) return *cls;
  throw EClassNotFound("Class " + std::string(name) + " not found");
}

}  // namespace aafpack
