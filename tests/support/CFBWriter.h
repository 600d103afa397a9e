// A compound file written from the format's own rules, for what libgsf's
// writer cannot make: streams past 4 GiB (left as holes, so that the file is
// sparse), version 4 with 512-byte sectors, stale FAT sector numbers in the
// DIFAT after the real ones. Streams first, then the mini stream, the mini
// FAT, the directory, the FAT and the DIFAT, each in one run of sectors.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/AAFWriter.h"

namespace aafpack::testing {

/// How the file is laid out.
struct TCFBLayout {
  unsigned SectorSize = 4096;
  unsigned Version = 4;  ///< the header's major version, 3 or 4
  /// FAT sector numbers left in the DIFAT after the real ones, and no end of
  /// chain after its last sector, as some writers leave them.
  std::uint32_t StaleDIFAT = 0;
  const std::uint8_t* RootClass = kRootClass;
};

/// A stream of `Size` zero bytes, written as a hole.
struct TZeros {
  std::string Path;
  std::uint64_t Size;
};

namespace cfb {

constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFATMark = 0xFFFFFFFD,
                        kDIFATMark = 0xFFFFFFFC, kNone = 0xFFFFFFFF;

struct TNode {
  std::u16string Name;
  std::uint8_t Type = 2;  // 1 storage, 2 stream, 5 root
  const std::uint8_t* Class = nullptr;
  const TBytes* Bytes = nullptr;
  std::uint64_t Size = 0;
  std::vector<std::uint32_t> Children;
  std::uint32_t Left = kNone, Right = kNone, Child = kNone, Start = kEnd;
  std::uint8_t Colour = 1;  // black
};

inline void Put(TBytes& b, std::size_t at, std::uint64_t v, int size) {
  for (int i = 0; i < size; ++i)
    b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// The format's order of names: the shorter first, then the units upper-cased.
inline bool Before(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return up(a[i]) < up(b[i]);
  }
  return false;
}

// A balanced tree of `ids` (sorted), red only on its deepest level: a
// red-black tree.
inline std::uint32_t Tree(std::vector<TNode>& nodes, const std::vector<std::uint32_t>& ids,
                          std::size_t from, std::size_t to, int depth, int deepest) {
  if (from >= to) return kNone;
  const std::size_t mid = from + (to - from) / 2;
  TNode& n = nodes[ids[mid]];
  n.Colour = depth == deepest && depth > 0 ? 0 : 1;
  const std::uint32_t left = Tree(nodes, ids, from, mid, depth + 1, deepest);
  const std::uint32_t right = Tree(nodes, ids, mid + 1, to, depth + 1, deepest);
  nodes[ids[mid]].Left = left, nodes[ids[mid]].Right = right;
  return ids[mid];
}

inline int Deepest(std::size_t n) {
  int depth = -1;
  for (; n; n /= 2)
    ++depth;
  return depth;
}

}  // namespace cfb

/// Writes `entries` (a path ending in '/' a storage, its bytes its class
/// ID) and `zeros` as a compound file laid out as `layout` says; false
/// where the file cannot be written.
inline bool WriteOwnCompoundFile(const std::string& path, const std::vector<TEntry>& entries,
                                 const std::vector<TZeros>& zeros, const TCFBLayout& layout) {
  using namespace cfb;
  const std::uint64_t ss = layout.SectorSize, per = ss / 4;
  std::vector<TNode> nodes(1);
  nodes[0].Name = u"Root Entry", nodes[0].Type = 5, nodes[0].Class = layout.RootClass;
  std::map<std::string, std::uint32_t> storages = {{"", 0}};
  const auto add = [&](const std::string& full, TNode node) {
    const bool storage = full.back() == '/';
    const std::string p = storage ? full.substr(0, full.size() - 1) : full;
    const std::size_t slash = p.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    for (char c : slash == std::string::npos ? p : p.substr(slash + 1))
      node.Name += char16_t(c);
    const auto id = std::uint32_t(nodes.size());
    nodes[storages.at(parent)].Children.push_back(id);
    if (storage) storages[full] = id;
    nodes.push_back(std::move(node));
  };
  for (const TEntry& e : entries) {
    TNode node;
    if (e.Path.back() == '/')
      node.Type = 1, node.Class = e.Bytes.size() == 16 ? e.Bytes.data() : nullptr;
    else
      node.Bytes = &e.Bytes, node.Size = e.Bytes.size();
    add(e.Path, std::move(node));
  }
  for (const TZeros& z : zeros) {
    if (layout.Version == 3 && z.Size > 0xFFFFFFFF) return false;
    TNode node;
    node.Size = z.Size;
    add(z.Path, std::move(node));
  }
  for (TNode& n : nodes) {
    std::vector<std::uint32_t> ids = n.Children;
    std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
      return Before(nodes[a].Name, nodes[b].Name);
    });
    n.Child = Tree(nodes, ids, 0, ids.size(), 0, Deepest(ids.size()));
  }

  // Sectors: each stream at or over the cutoff, then the mini stream.
  std::uint64_t next = 0;
  TBytes mini;
  std::vector<std::uint32_t> mini_fat;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;  // first sector, count
  for (TNode& n : nodes) {
    if (n.Type != 2 || n.Size == 0) continue;
    if (n.Size >= 4096) {
      n.Start = std::uint32_t(next);
      runs.emplace_back(next, (n.Size + ss - 1) / ss);
      next += runs.back().second;
      continue;
    }
    n.Start = std::uint32_t(mini_fat.size());
    const std::uint64_t count = (n.Size + 63) / 64;
    for (std::uint64_t i = 1; i <= count; ++i)
      mini_fat.push_back(i == count ? kEnd : std::uint32_t(mini_fat.size() + 1));
    mini.insert(mini.end(), n.Bytes->begin(), n.Bytes->end());
    mini.resize(mini_fat.size() * 64);
  }
  const auto run = [&](std::uint64_t bytes) {
    const std::uint64_t first = next, count = (bytes + ss - 1) / ss;
    if (count) runs.emplace_back(first, count);
    next += count;
    return count ? std::uint32_t(first) : kEnd;
  };
  nodes[0].Size = mini.size();
  nodes[0].Start = run(mini.size());
  const std::uint32_t mini_fat_start = run(4 * mini_fat.size());
  const std::uint64_t mini_fat_sectors = (4 * mini_fat.size() + ss - 1) / ss;
  const std::uint64_t directory_sectors = (128 * nodes.size() + ss - 1) / ss;
  const std::uint32_t directory_start = run(128 * nodes.size());
  std::uint64_t fat = 0, difat = 0;
  for (;;) {
    const std::uint64_t f = (next + fat + difat + per - 1) / per;
    const std::uint64_t d = f > 109 ? (f - 109 + per - 2) / (per - 1) : 0;
    if (f == fat && d == difat) break;
    fat = f, difat = d;
  }
  const std::uint64_t fat_start = next, difat_start = next + fat, total = next + fat + difat;
  if (total > 0xFFFFFFFA) return false;

  std::vector<std::uint32_t> table(fat * per, kFree);
  for (const auto& [first, count] : runs)
    for (std::uint64_t i = 0; i < count; ++i)
      table[first + i] = i + 1 == count ? kEnd : std::uint32_t(first + i + 1);
  for (std::uint64_t i = 0; i < fat; ++i)
    table[fat_start + i] = kFATMark;
  for (std::uint64_t i = 0; i < difat; ++i)
    table[difat_start + i] = kDIFATMark;
  // The DIFAT: the header's 109 entries, then its sectors; stale numbers
  // after the real ones where asked.
  std::vector<std::uint32_t> slots(109 + difat * (per - 1), kFree);
  for (std::uint64_t i = 0; i < fat; ++i)
    slots[i] = std::uint32_t(fat_start + i);
  for (std::uint64_t i = fat; i < fat + layout.StaleDIFAT && i < slots.size(); ++i)
    slots[i] = std::uint32_t(i % std::max<std::uint64_t>(next, 1));

  TBytes header(ss, 0);
  const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(signature), std::end(signature), header.begin());
  Put(header, 0x18, 0x3E, 2), Put(header, 0x1A, layout.Version, 2), Put(header, 0x1C, 0xFFFE, 2);
  Put(header, 0x1E, ss == 512 ? 9 : 12, 2), Put(header, 0x20, 6, 2);
  Put(header, 0x28, layout.Version == 3 ? 0 : directory_sectors, 4);
  Put(header, 0x2C, fat, 4), Put(header, 0x30, directory_start, 4), Put(header, 0x38, 4096, 4);
  Put(header, 0x3C, mini_fat_start, 4), Put(header, 0x40, mini_fat_sectors, 4);
  Put(header, 0x44, difat ? difat_start : kEnd, 4), Put(header, 0x48, difat, 4);
  for (std::size_t i = 0; i < 109; ++i)
    Put(header, 0x4C + 4 * i, slots[i], 4);

  TBytes directory(directory_sectors * ss, 0);
  for (std::size_t i = 0; i < directory.size() / 128; ++i) {
    const std::size_t at = 128 * i;
    Put(directory, at + 0x44, kNone, 4), Put(directory, at + 0x48, kNone, 4);
    Put(directory, at + 0x4C, kNone, 4);
    if (i >= nodes.size()) continue;
    const TNode& n = nodes[i];
    for (std::size_t u = 0; u < n.Name.size(); ++u)
      Put(directory, at + 2 * u, n.Name[u], 2);
    Put(directory, at + 0x40, 2 * (n.Name.size() + 1), 2);
    directory[at + 0x42] = n.Type, directory[at + 0x43] = n.Colour;
    Put(directory, at + 0x44, n.Left, 4), Put(directory, at + 0x48, n.Right, 4);
    Put(directory, at + 0x4C, n.Child, 4);
    if (n.Class) std::copy(n.Class, n.Class + 16, directory.begin() + std::ptrdiff_t(at + 0x50));
    Put(directory, at + 0x74, n.Type == 1 ? 0 : n.Start, 4);
    Put(directory, at + 0x78, n.Size, layout.Version == 3 ? 4 : 8);
  }

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  const auto write_at = [&](std::uint64_t sector, const void* data, std::size_t size) {
    ok = ok && ::pwrite(fd, data, size, off_t((sector + 1) * ss)) == ssize_t(size);
  };
  const auto words = [&](const std::vector<std::uint32_t>& v) {
    TBytes b(v.size() * 4);
    for (std::size_t i = 0; i < v.size(); ++i)
      Put(b, 4 * i, v[i], 4);
    return b;
  };
  ok = ::pwrite(fd, header.data(), ss, 0) == ssize_t(ss);
  for (const TNode& n : nodes)
    if (n.Type == 2 && n.Size >= 4096 && n.Bytes) write_at(n.Start, n.Bytes->data(), n.Size);
  if (!mini.empty()) write_at(nodes[0].Start, mini.data(), mini.size());
  if (!mini_fat.empty()) {
    const TBytes b = words(mini_fat);
    write_at(mini_fat_start, b.data(), b.size());
  }
  write_at(directory_start, directory.data(), directory.size());
  const TBytes fat_bytes = words(table);
  write_at(fat_start, fat_bytes.data(), fat_bytes.size());
  for (std::uint64_t i = 0; i < difat; ++i) {
    std::vector<std::uint32_t> sector(slots.begin() + std::ptrdiff_t(109 + i * (per - 1)),
                                      slots.begin() + std::ptrdiff_t(109 + (i + 1) * (per - 1)));
    sector.push_back(i + 1 < difat       ? std::uint32_t(difat_start + i + 1)
                     : layout.StaleDIFAT ? kFree
                                         : kEnd);
    const TBytes b = words(sector);
    write_at(difat_start + i, b.data(), b.size());
  }
  ok = ok && ::ftruncate(fd, off_t((total + 1) * ss)) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace aafpack::testing
