// Builds VS_VERSIONINFO blocks and minimal PE images around them, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace aafpack::testing {

using Bytes = std::vector<std::byte>;

inline std::uint32_t Get16(const Bytes& b, std::size_t at) {
  return std::to_integer<std::uint32_t>(b[at]) | std::to_integer<std::uint32_t>(b[at + 1]) << 8;
}
inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return Get16(b, at) | Get16(b, at + 2) << 16;
}
inline void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = std::byte(v & 0xFF);
  b[at + 1] = std::byte((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
inline void Append16(Bytes& b, std::uint32_t v) {
  b.push_back(std::byte(v & 0xFF));
  b.push_back(std::byte((v >> 8) & 0xFF));
}
inline void Append32(Bytes& b, std::uint32_t v) {
  Append16(b, v & 0xFFFF);
  Append16(b, v >> 16);
}
inline void Pad4(Bytes& b) {
  b.resize((b.size() + 3) & ~std::size_t{3});
}

/// A node: wLength is computed; wValueLength is `value_length`, or, when
/// negative, the value's length in its natural unit (characters with the NUL
/// for text, bytes for binary).
struct TNode {
  std::u16string key;
  std::uint16_t type = 0;
  Bytes value;
  std::vector<TNode> children;
  int value_length = -1;
  Bytes raw = {};  // where not empty, the node's bytes as they stand

  Bytes Build() const {
    if (!raw.empty()) return raw;
    Bytes b(6);
    for (char16_t c : key)
      Append16(b, c);
    Append16(b, 0);
    Pad4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const TNode& child : children) {
      Pad4(b);
      const Bytes c = child.Build();
      b.insert(b.end(), c.begin(), c.end());
    }
    Put16(b, 0, static_cast<std::uint32_t>(b.size()));
    const std::size_t natural = type == 1 ? value.size() / 2 : value.size();
    Put16(b, 2, value_length >= 0 ? std::uint32_t(value_length) : std::uint32_t(natural));
    Put16(b, 4, type);
    return b;
  }
};

/// A String node holding `text` and its NUL.
inline TNode Text(std::u16string key, const std::u16string& text) {
  TNode n{std::move(key), 1, {}, {}};
  for (char16_t c : text)
    Append16(n.value, c);
  Append16(n.value, 0);
  return n;
}
inline TNode Block(std::u16string key, std::vector<TNode> children) {
  return TNode{std::move(key), 1, {}, std::move(children)};
}

/// A root with fixed file info (file version 1.2.3.4) and `children`.
inline TNode Root(std::vector<TNode> children) {
  TNode root{u"VS_VERSION_INFO", 0, Bytes(52), std::move(children)};
  Put32(root.value, 0, 0xFEEF04BD);
  Put32(root.value, 4, 0x00010000);
  Put32(root.value, 8, 0x00010002);
  Put32(root.value, 12, 0x00030004);
  return root;
}

/// One resource language of a PE image's RT_VERSION entry.
struct TResource {
  std::uint16_t language;
  Bytes block;
};

/// The languages of one name of a PE image's RT_VERSION entry.
struct TResourceName {
  std::uint32_t name;
  std::vector<TResource> languages;
};

/// A minimal PE32 (or PE32+) image whose only section, .rsrc, holds the
/// RT_VERSION resources of `names`, each in its languages, in order, at the
/// relative virtual address `rva`.
inline Bytes PEImage(const std::vector<TResourceName>& names, bool pe32plus,
                     std::uint32_t rva = 0x1000) {
  // Resource section: root dir, type dir, name dir, language dirs, data
  // entries, data.
  Bytes rsrc;
  const auto header = [&](std::size_t count) {
    Append32(rsrc, 0), Append32(rsrc, 0), Append32(rsrc, 0);
    Append16(rsrc, 0), Append16(rsrc, static_cast<std::uint32_t>(count));
  };
  const std::uint32_t kRva = rva;
  header(1);
  Append32(rsrc, 16), Append32(rsrc, 0x80000000u | 24);
  header(names.size());
  const std::size_t name_entries = rsrc.size();
  rsrc.resize(name_entries + 8 * names.size());
  std::vector<std::pair<std::size_t, const TResource*>> data_entries;
  for (std::size_t k = 0; k < names.size(); ++k) {
    Put32(rsrc, name_entries + 8 * k, names[k].name);
    Put32(rsrc, name_entries + 8 * k + 4, 0x80000000u | static_cast<std::uint32_t>(rsrc.size()));
    header(names[k].languages.size());
    const std::size_t entries_at = rsrc.size();
    rsrc.resize(entries_at + 8 * names[k].languages.size());
    for (std::size_t i = 0; i < names[k].languages.size(); ++i) {
      Put32(rsrc, entries_at + 8 * i, names[k].languages[i].language);
      data_entries.emplace_back(entries_at + 8 * i + 4, &names[k].languages[i]);
    }
  }
  const std::size_t data_at = rsrc.size();
  rsrc.resize(data_at + 16 * data_entries.size());
  for (std::size_t i = 0; i < data_entries.size(); ++i) {
    Pad4(rsrc);
    const std::size_t data_entry = data_at + 16 * i;
    const TResource& resource = *data_entries[i].second;
    Put32(rsrc, data_entries[i].first, static_cast<std::uint32_t>(data_entry));
    Put32(rsrc, data_entry, kRva + static_cast<std::uint32_t>(rsrc.size()));
    Put32(rsrc, data_entry + 4, static_cast<std::uint32_t>(resource.block.size()));
    rsrc.insert(rsrc.end(), resource.block.begin(), resource.block.end());
  }
  const std::uint32_t raw_size =
      static_cast<std::uint32_t>((rsrc.size() + 511) & ~std::size_t{511});

  const std::uint32_t optional_size = pe32plus ? 240 : 224;
  Bytes image(0x200);
  image[0] = std::byte('M'), image[1] = std::byte('Z');
  Put32(image, 0x3C, 0x40);
  Put32(image, 0x40, 0x00004550);
  const std::size_t file_header = 0x44, optional = file_header + 20;
  Put16(image, file_header, pe32plus ? 0x8664 : 0x014C);
  Put16(image, file_header + 2, 1);
  Put16(image, file_header + 16, optional_size);
  Put16(image, file_header + 18, 0x0102);
  Put16(image, optional, pe32plus ? 0x20B : 0x10B);
  const std::size_t count_at = optional + (pe32plus ? 108 : 92);
  Put32(image, count_at, 16);
  Put32(image, count_at + 4 + 2 * 8, kRva);
  Put32(image, count_at + 4 + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc.size()));
  const std::size_t section = optional + optional_size;
  const char name_bytes[8] = {'.', 'r', 's', 'r', 'c'};
  for (int i = 0; i < 8; ++i)
    image[section + std::size_t(i)] = std::byte(name_bytes[i]);
  Put32(image, section + 8, static_cast<std::uint32_t>(rsrc.size()));
  Put32(image, section + 12, kRva);
  Put32(image, section + 16, raw_size);
  Put32(image, section + 20, 0x200);
  rsrc.resize(raw_size);
  image.insert(image.end(), rsrc.begin(), rsrc.end());
  return image;
}

/// Gives `image` (PEImage's, sections added or not) the alignments and sizes
/// that a linker writes, which PEImage leaves at 0: sections on 0x1000, raw
/// data on 0x200, headers of 0x200, and the image's size after its last section.
inline void SetLinkerSizes(Bytes& image) {
  const std::size_t optional = 0x40 + 24;
  Put32(image, optional + 32, 0x1000);  // SectionAlignment
  Put32(image, optional + 36, 0x200);   // FileAlignment
  const std::size_t last = optional + Get16(image, 0x40 + 20) + 40 * (Get16(image, 0x40 + 6) - 1);
  Put32(image, optional + 56, (Get32(image, last + 12) + Get32(image, last + 8) + 0xFFF) & ~0xFFFu);
  Put32(image, optional + 60, 0x200);  // SizeOfHeaders
}

/// A section of 0x200 bytes of `fill` after the image's last: its address.
inline std::uint32_t AddSection(Bytes& image, const char* name, std::byte fill) {
  const std::size_t optional = 0x40 + 24, table = optional + Get16(image, 0x40 + 20);
  const std::size_t count = Get16(image, 0x40 + 6);
  const std::size_t last = table + 40 * (count - 1), added = table + 40 * count;
  const std::uint32_t va = (Get32(image, last + 12) + Get32(image, last + 8) + 0xFFF) & ~0xFFFu;
  for (std::size_t i = 0; i < 8 && name[i]; ++i)
    image[added + i] = std::byte(name[i]);
  Put32(image, added + 8, 0x200), Put32(image, added + 12, va);
  Put32(image, added + 16, 0x200),
      Put32(image, added + 20, static_cast<std::uint32_t>(image.size()));
  Put32(image, added + 36, 0xC0000040);  // initialized data, read, write
  Put16(image, 0x40 + 6, static_cast<std::uint32_t>(count + 1));
  image.resize(image.size() + 0x200, fill);
  return va;
}

/// Sets data directory `index` of `image` (PEImage's, sections added or not).
inline void SetDirectory(Bytes& image, std::size_t index, std::uint32_t rva, std::uint32_t size) {
  const std::size_t optional = 0x40 + 24;
  const std::size_t at = optional + (Get16(image, optional) == 0x20B ? 112 : 96) + 8 * index;
  Put32(image, at, rva), Put32(image, at + 4, size);
}

/// The same with one name, `name`, in each of `languages`.
inline Bytes PEImage(const std::vector<TResource>& languages, bool pe32plus,
                     std::uint32_t name = 1) {
  return PEImage(std::vector<TResourceName>{{name, languages}}, pe32plus);
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes b(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i)
    b[i] = std::byte(chars[i]);
  return b;
}

inline void WriteBytes(const std::string& path, std::span<const std::byte> bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace aafpack::testing
