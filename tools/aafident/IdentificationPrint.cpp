#include "tools/aafident/IdentificationPrint.h"

#include <aafpack/AAFPack.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <variant>

#include "platform/Platform.h"
#include "tools/aafident/Json.h"
#include "tools/aafident/Printable.h"
#include "tools/aafident/VersionNames.h"

namespace aafpack {

std::string UIDText(const aaf::aafUID_t& id) {
  platform::TGUID guid{id.Data1, id.Data2, id.Data3, {}};
  for (std::size_t i = 0; i < 8; ++i)
    guid.D4[i] = id.Data4[i];
  return platform::Utf16ToUtf8(platform::GUIDToString(guid));
}

std::string DateText(const TAAFTimeStamp& t, TDateFraction fraction) {
  char text[40];
  if (fraction == TDateFraction::QuarterMilliseconds)
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u", t.year,
                  unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                  unsigned{t.second}, 4 * unsigned{t.fraction});
  else
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%02u", t.year,
                  unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                  unsigned{t.second}, unsigned{t.fraction});
  return text;
}

namespace {

std::string ReleaseText(aaf::aafInt32 type) {
  const std::string number = std::to_string(type);
  if (type >= 0 && static_cast<std::size_t>(type) < std::size(kAAFProductReleaseTypeNames))
    return number + " " + std::string(kAAFProductReleaseTypeNames[type]);
  return number;
}

std::string VersionText(const aaf::aafProductVersion_t& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
         std::to_string(v.tertiary) + "." + std::to_string(v.patchLevel) + " (" +
         ReleaseText(v.type) + ")";
}

std::string Quoted(const std::u16string& text) {
  return '"' + platform::Utf16ToUtf8(Printable(text), '?') + '"';
}

}  // namespace

// One line a property, the values in one column.
void Line(std::ostream& out, const std::string& name, const std::string& value) {
  std::string padded = "  " + name;
  padded.resize(std::max<std::size_t>(padded.size() + 1, 27), ' ');
  out << padded << value << '\n';
}

namespace {

// A value of the identification's table as the text shows it.
std::string Text(const std::u16string& v, TDateFraction) {
  return Quoted(v);
}
std::string Text(const aaf::aafProductVersion_t& v, TDateFraction) {
  return VersionText(v);
}
std::string Text(const aaf::aafUID_t& v, TDateFraction) {
  return UIDText(v);
}
std::string Text(const TAAFTimeStamp& v, TDateFraction fraction) {
  return DateText(v, fraction);
}

}  // namespace

void PrintIdentification(const TAAFIdentification& id, std::ostream& out, TDateFraction fraction) {
  for (const TAAFIdentificationProperty& p : kAAFIdentificationProperties)
    std::visit(
        [&](auto member) {
          if (const auto& value = id.*member)
            Line(out, std::string("  ") + p.Name, Text(*value, fraction));
        },
        p.Member);
  if (!id.Missing.empty()) {
    std::string names;
    for (const std::string& name : id.Missing)
      names += (names.empty() ? "" : ", ") + name;
    Line(out, "  Missing", names + " (required)");
  }
  for (const TAAFUnknownProperty& p : id.Unknown)
    Line(out, "  Property 0x" + Hex(p.Pid, 4),
         "unknown, " + std::to_string(p.Size) + " bytes" +
             (p.Form != 0x82 ? ", stored form 0x" + Hex(p.Form, 4) : ""));
}

void WriteDate(TJsonWriter& json, const TAAFTimeStamp& t, TDateFraction fraction) {
  json.BeginObject();
  json.Key("year"), json.Number(t.year);
  json.Key("month"), json.Number(t.month);
  json.Key("day"), json.Number(t.day);
  json.Key("hour"), json.Number(t.hour);
  json.Key("minute"), json.Number(t.minute);
  json.Key("second"), json.Number(t.second);
  json.Key(fraction == TDateFraction::QuarterMilliseconds ? "quarterMilliseconds" : "fraction"),
      json.Number(t.fraction);
  json.EndObject();
}

namespace {

void WriteVersion(TJsonWriter& json, const aaf::aafProductVersion_t& v) {
  json.BeginObject();
  json.Key("major"), json.Number(v.major);
  json.Key("minor"), json.Number(v.minor);
  json.Key("tertiary"), json.Number(v.tertiary);
  json.Key("patchLevel"), json.Number(v.patchLevel);
  json.Key("type"), json.Number(v.type);
  json.EndObject();
}

// A value of the identification's table as JSON holds it.
void WriteValue(TJsonWriter& json, const std::u16string& v, TDateFraction) {
  json.String(v);
}
void WriteValue(TJsonWriter& json, const aaf::aafProductVersion_t& v, TDateFraction) {
  WriteVersion(json, v);
}
void WriteValue(TJsonWriter& json, const aaf::aafUID_t& v, TDateFraction) {
  json.String(UIDText(v));
}
void WriteValue(TJsonWriter& json, const TAAFTimeStamp& v, TDateFraction fraction) {
  WriteDate(json, v, fraction);
}

}  // namespace

void WriteIdentification(TJsonWriter& json, const TAAFIdentification& id, TDateFraction fraction) {
  json.BeginObject();
  for (const TAAFIdentificationProperty& p : kAAFIdentificationProperties)
    std::visit(
        [&](auto member) {
          if (const auto& value = id.*member) json.Key(p.Name), WriteValue(json, *value, fraction);
        },
        p.Member);
  if (!id.Missing.empty()) {
    json.Key("missing"), json.BeginArray();
    for (const std::string& name : id.Missing)
      json.String(name);
    json.EndArray();
  }
  if (!id.Unknown.empty()) {
    json.Key("unknown"), json.BeginArray();
    for (const TAAFUnknownProperty& p : id.Unknown) {
      json.BeginObject();
      json.Key("pid"), json.Number(p.Pid);
      json.Key("form"), json.Number(p.Form);
      json.Key("size"), json.Number(p.Size);
      json.EndObject();
    }
    json.EndArray();
  }
  json.EndObject();
}

}  // namespace aafpack
