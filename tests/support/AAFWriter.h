// AAF files for the tests, written from the format's facts over libgsf's
// compound file writer: a root object naming its Header, the Header with
// its properties and its identification list (an index stream and one
// storage an element), each object a `properties` stream of entries and
// values in either byte order. What the tests damage they damage here.
#pragma once

#include <gsf/gsf.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <aafpack/AAF.h>

namespace aafpack::testing {

using TBytes = std::vector<std::uint8_t>;

/// One stored property: pid, stored form, value.
struct TProperty {
  std::uint16_t Pid;
  std::uint16_t Form;
  TBytes Value;
};

/// Numbers in an object's byte order.
struct TOrder {
  bool Big = false;
  void Put(TBytes& out, std::uint64_t v, int size) const {
    for (int i = 0; i < size; ++i)
      out.push_back(std::uint8_t(v >> (8 * (Big ? size - 1 - i : i))));
  }
  TBytes Text(std::u16string_view text) const {
    TBytes out;
    for (char16_t c : text)
      Put(out, c, 2);
    Put(out, 0, 2);
    return out;
  }
  TBytes Version(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d,
                 std::uint8_t type) const {
    TBytes out;
    for (std::uint16_t v : {a, b, c, d})
      Put(out, v, 2);
    out.push_back(type);
    return out;
  }
  TBytes TimeStamp(std::int16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                   std::uint8_t minute, std::uint8_t second, std::uint8_t fraction) const {
    TBytes out;
    Put(out, std::uint16_t(year), 2);
    out.insert(out.end(), {month, day, hour, minute, second, fraction});
    return out;
  }
  TBytes AUID(const aaf::aafUID_t& id) const {
    TBytes out;
    Put(out, id.Data1, 4);
    Put(out, id.Data2, 2);
    Put(out, id.Data3, 2);
    out.insert(out.end(), id.Data4, id.Data4 + 8);
    return out;
  }
  /// A `properties` stream: byte order, version 32, count, entries, values.
  TBytes Properties(const std::vector<TProperty>& properties) const {
    TBytes out = {std::uint8_t(Big ? 'B' : 'L'), 0x20};
    Put(out, properties.size(), 2);
    for (const TProperty& p : properties) {
      Put(out, p.Pid, 2);
      Put(out, p.Form, 2);
      Put(out, p.Value.size(), 2);
    }
    for (const TProperty& p : properties)
      out.insert(out.end(), p.Value.begin(), p.Value.end());
    return out;
  }
};

inline constexpr std::uint8_t kRootClass[16] = {0xa5, 0x98, 0xb3, 0xb3, 0x90, 0x1c, 0xd4, 0x11,
                                                0x80, 0x53, 0x08, 0x00, 0x36, 0x21, 0x08, 0x04};
inline constexpr std::uint8_t kHeaderClass[16] = {0x01, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x00, 0x2f,
                                                  0x06, 0x0e, 0x2b, 0x34, 0x02, 0x06, 0x01, 0x01};
inline constexpr std::uint8_t kIdentificationClass[16] = {
    0x01, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x00, 0x30, 0x06, 0x0e, 0x2b, 0x34, 0x02, 0x06, 0x01, 0x01};
inline const char* const kList = "Identifi-ionList-3b06";

inline constexpr aaf::aafUID_t kProductID = {
    0x319414f6, 0x5852, 0x4050, {0xa4, 0xeb, 0x98, 0x1e, 0x64, 0x3f, 0x33, 0xa2}};
inline constexpr aaf::aafUID_t kGeneration = {
    0x0d011201, 0x0100, 0x0000, {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x05}};

// An identification with all nine properties, entries from 0x3C09 down, as
// the SDK's writers store them.
inline std::vector<TProperty> Identification(const TOrder& o, std::u16string company,
                                             std::uint8_t type = 1) {
  return {{0x3C09, 0x82, o.AUID(kGeneration)},
          {0x3C08, 0x82, o.Text(u"AAFSDK (Linux)")},
          {0x3C07, 0x82, o.Version(1, 1, 6, 0, 4)},
          {0x3C06, 0x82, o.TimeStamp(2024, 1, 7, 14, 55, 5, 0)},
          {0x3C05, 0x82, o.AUID(kProductID)},
          {0x3C04, 0x82, o.Text(u"23.12.0.136")},
          {0x3C03, 0x82, o.Version(23, 12, 0, 136, type)},
          {0x3C02, 0x82, o.Text(u"ProTools")},
          {0x3C01, 0x82, o.Text(company)}};
}

inline std::vector<TProperty> Header(const TOrder& o) {
  return {{0x3B01, 0x82, o.Big ? TBytes{0x4D, 0x4D} : TBytes{0x49, 0x49}},
          {0x3B02, 0x82, o.TimeStamp(2024, 1, 7, 14, 55, 5, 0)},
          {0x3B05, 0x82, {1, 2}},
          {0x3B07, 0x82, o.Big ? TBytes{0, 0, 0, 1} : TBytes{1, 0, 0, 0}},
          {0x3B09, 0x82, o.AUID(kGeneration)}};
}

/// A storage or a stream of the file to write, by path from the root.
struct TEntry {
  std::string Path;  ///< "Header-2/properties"; a storage's path ends in '/'
  TBytes Bytes;      ///< a stream's bytes; a storage's class ID (16 bytes or none)
};

/// The entries of an AAF file whose Header holds `header` (the list's
/// reference is added) and whose identification list holds `ids` under the
/// index's `keys` (0 ... n-1 unless given).
inline std::vector<TEntry> AAFEntries(const TOrder& order, std::vector<TProperty> header,
                                      const std::vector<std::vector<TProperty>>& ids,
                                      std::vector<std::uint32_t> keys = {}) {
  if (keys.empty())
    for (std::uint32_t k = 0; k < ids.size(); ++k)
      keys.push_back(k);
  std::vector<TEntry> entries;
  entries.push_back({"properties", order.Properties({{1, 0x22, order.Text(u"MetaDictionary-1")},
                                                     {2, 0x22, order.Text(u"Header-2")}})});
  entries.push_back({"Header-2/", TBytes(kHeaderClass, kHeaderClass + 16)});
  header.push_back({0x3B06, 0x32, order.Text(u"Identifi-ionList-3b06")});
  entries.push_back({"Header-2/properties", order.Properties(header)});
  TBytes index;
  order.Put(index, keys.size(), 4);
  order.Put(index, keys.size(), 4);
  order.Put(index, 0xFFFFFFFF, 4);
  for (std::uint32_t k : keys)
    order.Put(index, k, 4);
  entries.push_back({std::string("Header-2/") + kList + " index", index});
  for (std::size_t i = 0; i < ids.size(); ++i) {
    char key[12];
    std::snprintf(key, sizeof key, "{%x}", unsigned{keys[i]});
    const std::string storage = std::string("Header-2/") + kList + key + "/";
    entries.push_back({storage, TBytes(kIdentificationClass, kIdentificationClass + 16)});
    entries.push_back({storage + "properties", order.Properties(ids[i])});
  }
  return entries;
}

/// Writes `entries` as a compound file with sectors of `sectorSize` bytes,
/// its root of class `rootClass`; false where libgsf fails.
inline bool WriteCompoundFile(const std::string& path, const std::vector<TEntry>& entries,
                              unsigned sectorSize = 4096,
                              const std::uint8_t* rootClass = kRootClass) {
  GError* error = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
  if (!sink) {
    if (error) g_error_free(error);
    return false;
  }
  GsfOutfile* root = gsf_outfile_msole_new_full(sink, sectorSize, 64);
  g_object_unref(sink);
  if (rootClass) gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(root), rootClass);
  // Storages stay open until the end, as gsf writes a directory when it closes.
  std::vector<std::pair<std::string, GsfOutfile*>> storages = {{"", root}};
  const auto storage_of = [&](const std::string& path) -> GsfOutfile* {
    for (auto& [p, s] : storages)
      if (p == path) return s;
    return nullptr;
  };
  bool ok = true;
  for (const TEntry& e : entries) {
    const bool is_storage = e.Path.back() == '/';
    const std::string path_in = is_storage ? e.Path.substr(0, e.Path.size() - 1) : e.Path;
    const std::size_t slash = path_in.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path_in.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path_in : path_in.substr(slash + 1);
    GsfOutfile* dir = storage_of(parent);
    if (!dir) return false;
    GsfOutput* child = gsf_outfile_new_child(dir, name.c_str(), is_storage);
    if (is_storage) {
      if (e.Bytes.size() == 16)
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child), e.Bytes.data());
      storages.emplace_back(e.Path, GSF_OUTFILE(child));
      continue;
    }
    ok = ok && (e.Bytes.empty() || gsf_output_write(child, e.Bytes.size(), e.Bytes.data()));
    ok = gsf_output_close(child) && ok;
    g_object_unref(child);
  }
  for (auto it = storages.rbegin(); it != storages.rend(); ++it) {
    ok = gsf_output_close(GSF_OUTPUT(it->second)) && ok;
    g_object_unref(it->second);
  }
  return ok;
}

}  // namespace aafpack::testing
