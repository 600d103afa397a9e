// PE files made from a typical one with one change each, where the system's
// version library and a careless reader part ways: what the system answers
// for `lookup` is `expected` (nothing where it finds nothing).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/VersionBlock.h"

namespace aafpack::testing {

struct TDamagedFile {
  const char* name;
  Bytes image;
  std::u16string lookup;
  std::optional<std::u16string> expected;
};

/// A block with a Translation, FileVersion "1.0.0.1237" in 080904E4 and
/// `company` as its CompanyName node.
inline Bytes DamagedBlock(const TNode& company, std::uint16_t root_type = 0) {
  TNode translation{u"Translation", 0, Bytes(4), {}};
  Put32(translation.value, 0, 0x04E40809);
  TNode root = Root(
      {TNode{u"VarFileInfo", 1, {}, {translation}},
       Block(u"StringFileInfo", {Block(u"080904E4", {company, Text(u"FileVersion", u"1.0.0.1237"),
                                                     Text(u"ProductName", u"Product")})})});
  root.type = root_type;
  return root.Build();
}

/// Where the UTF-16LE text `key` first stands in `block`.
inline std::size_t At(const Bytes& block, std::u16string_view key) {
  for (std::size_t i = 0; i + 2 * key.size() <= block.size(); i += 2) {
    bool match = true;
    for (std::size_t k = 0; k < key.size() && match; ++k)
      match = Get16(block, i + 2 * k) == key[k];
    if (match) return i;
  }
  return block.size();
}

// Offsets in a PEImage of one name in one language (PE32+).
constexpr std::size_t kOptional = 0x44 + 20;
constexpr std::size_t kCountAt = kOptional + 108;
constexpr std::size_t kSection = kOptional + 240;
constexpr std::size_t kRsrc = 0x200;
constexpr std::size_t kDataEntry = kRsrc + 72;

inline std::vector<TDamagedFile> DamagedFiles() {
  std::vector<TDamagedFile> files;
  const TNode company = Text(u"CompanyName", u"Assuan - GnuPG IPC");
  const Bytes typical = PEImage({{0x0809, DamagedBlock(company)}}, true);
  const std::u16string version = u"\\StringFileInfo\\080904E4\\FileVersion";

  // 1: a String node of type 2: text all the same, its length in characters.
  TNode typed = company;
  typed.type = 2;
  typed.value_length = 19;
  files.push_back({"string of type 2", PEImage({{0x0809, DamagedBlock(typed)}}, true),
                   u"\\StringFileInfo\\080904E4\\CompanyName", u"Assuan - GnuPG IPC"});

  // 2: a root of type 1: its value counts in characters, as any text node's,
  // so its children start after twice its 52 bytes.
  files.push_back({"root of type 1", PEImage({{0x0809, DamagedBlock(company, 1)}}, true), version,
                   u"1.0.0.1237"});

  // 3: a value without its NUL whose stated length runs past its node: the
  // text reads on into what follows, up to the next NUL.
  TNode open{u"CompanyName", 1, {}, {}};
  for (char16_t c : std::u16string(u"Kestrin"))
    Append16(open.value, c);
  open.value_length = 40;
  Bytes block = DamagedBlock(open);
  std::u16string runs_on;
  {
    const std::u16string key = u"CompanyName";
    std::size_t at = 0;
    for (std::size_t i = 0; i + 2 * key.size() <= block.size(); i += 2) {
      bool match = true;
      for (std::size_t k = 0; k < key.size() && match; ++k)
        match = std::to_integer<unsigned>(block[i + 2 * k]) == key[k];
      if (match) {
        at = i + 2 * key.size() + 2;
        break;
      }
    }
    at = (at + 3) & ~std::size_t{3};
    for (std::size_t i = at; i + 2 <= block.size() && i < at + 80; i += 2) {
      const auto c = char16_t(std::to_integer<unsigned>(block[i]) |
                              std::to_integer<unsigned>(block[i + 1]) << 8);
      if (c == 0) break;
      runs_on += c;
    }
  }
  files.push_back({"value longer than its node", PEImage({{0x0809, block}}, true),
                   u"\\StringFileInfo\\080904E4\\CompanyName", runs_on});

  // 4: the resource's stated size runs past its section; the block's own
  // length fits in what the section holds.
  Bytes past = typical;
  Put32(past, kDataEntry + 4, 0x00100000);
  files.push_back({"stated size past the section", past, version, u"1.0.0.1237"});

  // 5: an earlier section's sizes cover the resource's address; the loaded
  // image holds the later one, .rsrc, there.
  Bytes overlapping = PEImage({{1, {{0x0809, DamagedBlock(company)}}}}, true, 0x2000);
  Put16(overlapping, 0x44 + 2, 2);
  for (std::size_t i = 0; i < 40; ++i)
    overlapping[kSection + 40 + i] = overlapping[kSection + i];
  const char text[8] = {'.', 't', 'e', 'x', 't'};
  for (std::size_t i = 0; i < 8; ++i)
    overlapping[kSection + i] = std::byte(text[i]);
  Put32(overlapping, kSection + 8, 0x1800);   // VirtualSize: over .rsrc's first half
  Put32(overlapping, kSection + 12, 0x1000);  // VirtualAddress
  Put32(overlapping, kSection + 16, 0x200);   // SizeOfRawData: the headers' bytes
  Put32(overlapping, kSection + 20, 0);
  files.push_back({"overlapping sections", overlapping, version, u"1.0.0.1237"});

  // 6: a resource data directory of size 0: no resources.
  Bytes empty = typical;
  Put32(empty, kCountAt + 4 + 16 + 4, 0);
  files.push_back({"resource directory of size 0", empty, version, std::nullopt});

  // 7: a count of named entries in the root directory that is too large:
  // the ID entries are looked up after them, and RT_VERSION is missed.
  Bytes named = typical;
  Put16(named, kRsrc + 12, 1);
  files.push_back({"too many named entries", named, version, std::nullopt});

  // 8: a table whose length ends inside its last child: the child starts in
  // the table, and the system takes it whole.
  Bytes short_table = DamagedBlock(company);
  const std::size_t table = At(short_table, u"080904E4") - 6;
  Put16(short_table, table, static_cast<std::uint32_t>(Get16(short_table, table) - 8));
  files.push_back({"child past its parent", PEImage({{0x0809, short_table}}, true),
                   u"\\StringFileInfo\\080904E4\\ProductName", u"Product"});

  // 9: a node whose length ends before its key's NUL: the key reads on into
  // the next node, and the walk goes on to it.
  TNode cut{u"", 0, {}, {}};
  cut.raw = Bytes(6);
  for (char16_t c : std::u16string(u"CompanyName"))
    Append16(cut.raw, c);
  Put16(cut.raw, 0, static_cast<std::uint32_t>(cut.raw.size()));
  Put16(cut.raw, 4, 1);
  files.push_back({"key without its NUL in its node", PEImage({{0x0809, DamagedBlock(cut)}}, true),
                   version, u"1.0.0.1237"});

  // 10: a node of length 4 before the others: the system steps over it.
  TNode stub{u"", 0, {}, {}};
  stub.raw = Bytes(4);
  Put16(stub.raw, 0, 4);
  files.push_back({"node length under 6", PEImage({{0x0809, DamagedBlock(stub)}}, true), version,
                   u"1.0.0.1237"});
  return files;
}

}  // namespace aafpack::testing
