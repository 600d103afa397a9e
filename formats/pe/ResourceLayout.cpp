/*
 * Turns a resource tree into values that can be edited, then back into bytes, either as one
 * compact block or as writes over the place it held. Read fills Directories, where entries refer
 * to subdirectories by index, so directories can be added without breaking links. VersionLanguage
 * edits that list, and Order fixes the breadth-first sequence that the later steps share. Write
 * and PlaceOverItself each produce a TPlacement keyed by the addresses of entries, and Writes
 * turns it into bytes. Entries must therefore not be inserted, moved or copied between a placement
 * and its use.
 */
#include "formats/pe/ResourceLayout.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "formats/Bytes.h"
#include "formats/pe/PEFormat.h"

namespace aafpack::formats {
namespace {

// The format's order: named entries first, by name, then IDs ascending.
bool EntryBefore(const TLayoutEntry& a, const TLayoutEntry& b) {
  if (a.Named != b.Named) return a.Named;
  if (a.Named) {
    // Only the letters a to z are folded; every other UTF-16 unit compares by its value.
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    return std::lexicographical_compare(
        a.Name.begin(), a.Name.end(), b.Name.begin(), b.Name.end(),
        [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
  }
  // Only the low 16 bits decide, so higher bits stored in an ID field do not disturb the order.
  return (a.Id & 0xFFFF) < (b.Id & 0xFFFF);
}

}  // namespace

std::optional<TResourceLayout> TResourceLayout::Read(const TResourceTree& tree) {
  TResourceLayout layout;
  std::set<std::uint32_t> seen;
  // Breadth first, as they are written: each directory's offset and depth.
  std::vector<std::pair<std::uint32_t, int>> queue{{0, 0}};
  // Indexed rather than iterated, because subdirectories are appended to the queue while it is
  // walked.
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const auto [offset, depth] = queue[i];
    // A repeated offset ends the whole read, which keeps a loop from running on and gives each
    // directory exactly one parent entry.
    if (depth > 8 || !seen.insert(offset).second) return std::nullopt;
    const auto dir = tree.Directory(offset);
    if (!dir) return std::nullopt;
    layout.Structures.push_back({offset, offset + pe::kResourceDirectorySize +
                                             dir->Entries.size() * pe::kResourceEntrySize});
    // One directory is added for each queue element, so Directories[i] belongs to queue[i] from
    // here on.
    TLayoutDirectory& made = layout.Directories.emplace_back();
    made.Header = dir->Header;
    made.NamedCount = dir->NamedCount;
    made.At = offset;
    made.ReadCount = dir->Entries.size();
    for (const TResourceEntry& e : dir->Entries) {
      TLayoutEntry entry;
      entry.Named = e.Named();
      entry.Id = e.Name;
      if (entry.Named) {
        auto name = tree.NameText(e);
        if (!name) return std::nullopt;
        const std::uint64_t at = e.Name & pe::kOffsetMask;
        // A name takes a 2-byte length and 2 bytes for each UTF-16 unit: 4 units take 10 bytes.
        layout.Structures.push_back({at, at + 2 + 2 * name->size()});
        entry.Name = std::move(*name);
        entry.NameAt = static_cast<std::uint32_t>(at);
      }
      if (e.IsDirectory()) {
        // The child's index is its coming place in the queue, known before it is read: the root's
        // first two subdirectories get 1 and 2.
        entry.Directory = static_cast<int>(queue.size());
        queue.emplace_back(e.TargetOffset(), depth + 1);
      } else {
        const auto data = tree.Data(e.Target);
        if (!data) return std::nullopt;
        entry.Data = *data;
        entry.Entry = e.Target;
        layout.Structures.push_back({e.Target, e.Target + pe::kResourceDataEntrySize});
      }
      layout.Directories[i].Entries.push_back(std::move(entry));
    }
  }
  return layout;
}

std::optional<std::size_t> TLayoutDirectory::FindId(std::uint32_t id) const {
  // A named entry's key carries the string flag in its high bit, so it cannot equal a 16-bit ID.
  return FindEntryId(Entries, NamedCount, id, [](const TLayoutEntry& e) {
    return e.Named ? e.Id | pe::kNameIsString : e.Id;
  });
}

TResourceLayout::TVersionWalk TResourceLayout::WalkVersionPath() const {
  TVersionWalk walk;
  // Steps ends as the index of the ID that could not be followed, or as the path's length when all
  // were. A missing ID leaves DataOnTheWay false, since that path can still be made.
  for (; walk.Steps < kVersionPath.size(); ++walk.Steps) {
    const auto found = Directories[walk.Directory].FindId(kVersionPath[walk.Steps]);
    if (!found) break;
    const TLayoutEntry& entry = Directories[walk.Directory].Entries[*found];
    walk.DataOnTheWay = entry.Directory < 0;
    if (walk.DataOnTheWay) break;
    walk.Directory = static_cast<std::size_t>(entry.Directory);
  }
  return walk;
}

std::optional<std::size_t> TResourceLayout::VersionLanguages() const {
  const TVersionWalk walk = WalkVersionPath();
  if (walk.Steps < kVersionPath.size()) return std::nullopt;
  return walk.Directory;
}

std::optional<std::string> TResourceLayout::VersionPathDamage() const {
  const TVersionWalk walk = WalkVersionPath();
  if (!walk.DataOnTheWay) return std::nullopt;
  return walk.Steps == 0 ? "its RT_VERSION entry is no directory"
                         : "its version resource is no directory";
}

// Call this only where VersionPathDamage gives nothing: an entry on the path that holds data has
// Directory -1, which would become a huge index here. An insertion shifts the later entries of its
// directory, so leaves and entry pointers taken earlier may no longer be right.
TLeaf TResourceLayout::VersionLanguage(std::uint16_t language) {
  // The entry with `id` in directory `dir` as the system finds it, made
  // where missing: in the format's order, after the entries that the count
  // of named ones passes over; `leaf` for a data entry, else with a new
  // directory.
  const auto with_id = [this](std::size_t dir, std::uint32_t id, bool leaf) -> std::size_t {
    if (const auto found = Directories[dir].FindId(id)) return *found;
    TLayoutEntry made;
    made.Id = id;
    if (!leaf) {
      // The index is taken before the directory is appended. The new one has no At, so Parts will
      // ask for a place for it.
      made.Directory = static_cast<int>(Directories.size());
      Directories.emplace_back();
    }
    // Bound only now, since appending to Directories above may move them all.
    auto& list = Directories[dir].Entries;
    // The stored count may exceed the list, hence the minimum. With a count of 1 and the entries
    // name, 3, 24, ID 16 passes 3, stops at 24 and goes in at index 2; the count stays right
    // because nothing is inserted before it.
    const auto from =
        list.begin() + std::min<std::ptrdiff_t>(Directories[dir].NamedCount, std::ssize(list));
    const auto at =
        std::find_if(from, list.end(), [&](const TLayoutEntry& e) { return EntryBefore(made, e); });
    const auto index = at - list.begin();
    list.insert(at, std::move(made));
    return static_cast<std::size_t>(index);
  };
  std::size_t dir = 0;
  for (std::uint32_t id : kVersionPath) {
    const std::size_t entry = with_id(dir, id, false);  // may add a directory
    dir = static_cast<std::size_t>(Directories[dir].Entries[entry].Directory);
  }
  return {dir, with_id(dir, language, true)};
}

std::vector<std::size_t> TResourceLayout::Order() const {
  std::vector<std::size_t> order{0};
  // Directories made later sit at the end of the vector but are visited at their parent's level,
  // so this order can differ from the index order.
  for (std::size_t i = 0; i < order.size(); ++i)
    for (const TLayoutEntry& e : Directories[order[i]].Entries)
      if (e.Directory >= 0) order.push_back(static_cast<std::size_t>(e.Directory));
  return order;
}

std::vector<TLeaf> TResourceLayout::Leaves() const {
  std::vector<TLeaf> leaves;
  for (std::size_t d : Order())
    for (std::size_t e = 0; e < Directories[d].Entries.size(); ++e)
      if (Directories[d].Entries[e].Directory < 0) leaves.push_back({d, e});
  return leaves;
}

namespace {

// A directory's bytes: its header, its counts as they were (so the lookups
// pass over the same entries), each entry's name and target as `name_at`
// and `target_at` place them.
template <class NameAt, class TargetAt>
TByteVector DirectoryBytes(const TLayoutDirectory& dir, NameAt name_at, TargetAt target_at) {
  TByteVector out(pe::kResourceDirectorySize + dir.Entries.size() * pe::kResourceEntrySize);
  std::copy(dir.Header.begin(), dir.Header.end(), out.begin());
  // A stored count above the number of entries is cut down to it: 5 with 3 entries is written as 3
  // named and 0 by ID.
  const std::uint64_t named = std::min<std::size_t>(dir.NamedCount, dir.Entries.size());
  Put(out, pe::kNumberOfNamedEntries, named, 2);
  Put(out, pe::kNumberOfIdEntries, dir.Entries.size() - named, 2);
  std::size_t p = pe::kResourceDirectorySize;
  for (const TLayoutEntry& e : dir.Entries) {
    // The placement is asked for a name only where the entry is named; ID entries have none in the
    // map, and looking one up would throw.
    Put(out, p + pe::kEntryName, e.Named ? pe::kNameIsString | name_at(e) : e.Id, 4);
    Put(out, p + pe::kEntryOffsetToData, target_at(e), 4);
    p += pe::kResourceEntrySize;
  }
  return out;
}

TByteVector NameBytes(const TLayoutEntry& e) {
  TByteVector out(2 + 2 * e.Name.size());
  Put(out, 0, e.Name.size(), 2);
  for (std::size_t c = 0; c < e.Name.size(); ++c)
    Put(out, 2 + 2 * c, e.Name[c], 2);
  return out;
}

TByteVector DataEntryBytes(const TResourceData& d) {
  TByteVector out(pe::kResourceDataEntrySize);
  // The data's place is an address in the image, not an offset in the tree, so it holds even when
  // the tree itself moves.
  Put(out, pe::kDataOffsetToData, d.Rva, 4);
  Put(out, pe::kDataSize, d.Size, 4);
  Put(out, pe::kDataCodePage, d.CodePage, 4);
  Put(out, pe::kDataReserved, d.Reserved, 4);
  return out;
}

std::uint64_t DirectorySize(const TLayoutDirectory& dir) {
  return pe::kResourceDirectorySize + dir.Entries.size() * pe::kResourceEntrySize;
}

}  // namespace

std::vector<TResourceLayout::TTreeWrite> TResourceLayout::Writes(const TPlacement& at,
                                                                 bool moved_names_only) const {
  std::vector<TTreeWrite> writes;
  for (std::size_t d : Order()) {
    writes.push_back({at.Directories[d],
                      DirectoryBytes(
                          Directories[d], [&](const TLayoutEntry& e) { return at.Names.at(&e); },
                          [&](const TLayoutEntry& e) {
                            return e.Directory < 0 ? at.Entries.at(&e)
                                                   : pe::kDataIsDirectory |
                                                         at.Directories[std::size_t(e.Directory)];
                          })});
    for (const TLayoutEntry& e : Directories[d].Entries) {
      // A name without NameAt is new and is written in either mode.
      if (e.Named && (!moved_names_only || !e.NameAt || at.Names.at(&e) != *e.NameAt))
        writes.push_back({at.Names.at(&e), NameBytes(e)});
      if (e.Directory < 0) writes.push_back({at.Entries.at(&e), DataEntryBytes(e.Data)});
    }
  }
  return writes;
}

// Directories come first, then names, then data entries. The size depends on the entries and names
// but not on the data values, so a caller can reserve the space, set the data addresses and write
// again.
std::vector<std::byte> TResourceLayout::Write() const {
  const std::vector<std::size_t> order = Order();
  TPlacement placed;
  placed.Directories.resize(Directories.size());
  std::uint64_t at = 0;
  // The exchange hands out the current offset and advances it past the part.
  for (std::size_t d : order)
    placed.Directories[d] = std::exchange(at, at + DirectorySize(Directories[d]));
  for (std::size_t d : order)
    for (const TLayoutEntry& e : Directories[d].Entries)
      if (e.Named) placed.Names[&e] = std::exchange(at, at + 2 + 2 * e.Name.size());
  // Names can end off a 4-byte boundary. Three directories of one entry take 72 bytes and a name
  // of 4 units 10, so the data entry starts at 84, not 82, and the tree takes 100.
  at = AlignUp(at, 4);
  for (std::size_t d : order)
    for (const TLayoutEntry& e : Directories[d].Entries)
      if (e.Directory < 0) placed.Entries[&e] = std::exchange(at, at + pe::kResourceDataEntrySize);
  TByteVector out(at);
  for (const TTreeWrite& w : Writes(placed, false))
    std::copy(w.NewBytes.begin(), w.NewBytes.end(), out.begin() + std::ptrdiff_t(w.Offset));
  return out;
}

std::uint64_t TResourceLayout::RootSize() const {
  return DirectorySize(Directories[0]);
}

// The root may have grown over what stood behind it. Going from 2 to 3 entries it grows from 32 to
// 40 bytes, so a directory that stood at 32 overlaps it and has to move.
std::vector<TResourceLayout::TPart> TResourceLayout::Parts() const {
  const TRange root{0, RootSize()};
  std::set<std::uint64_t> taken;  // the data entries' places, each used once
  std::vector<TPart> parts;
  const auto add = [&](TPart part, std::optional<std::uint64_t> at, std::uint64_t size) {
    if (at) part.Stood = TRange{*at, *at + size};
    // The size must match exactly, so a directory that gained an entry gives up its old place.
    part.Stays = part.Stood && part.Size == size && !part.Stood->Overlaps(root);
    parts.push_back(part);
  };
  using K = TPart::TKind;
  for (std::size_t d : Order()) {
    const TLayoutDirectory& dir = Directories[d];
    const std::uint64_t size = DirectorySize(dir);
    if (d == 0)
      parts.push_back({K::Directory, 0, nullptr, size, TRange{0, size}, true});
    else
      add({K::Directory, d, nullptr, size, std::nullopt, false}, dir.At,
          pe::kResourceDirectorySize + dir.ReadCount * pe::kResourceEntrySize);
    for (const TLayoutEntry& e : dir.Entries) {
      const std::uint64_t name = 2 + 2 * e.Name.size();
      if (e.Named) add({K::Name, d, &e, name, std::nullopt, false}, e.NameAt, name);
      if (e.Directory >= 0) continue;
      // Entries that shared one data entry are split: the first in order keeps the place and the
      // others get new ones, so each can hold its own values. Zero marks a new entry and is never
      // taken as a place.
      const bool own = e.Entry && taken.insert(e.Entry).second;
      add({K::Entry, d, &e, pe::kResourceDataEntrySize, std::nullopt, false},
          own ? std::optional<std::uint64_t>(e.Entry) : std::nullopt, pe::kResourceDataEntrySize);
    }
  }
  return parts;
}

TResourceLayout::TPlacement TResourceLayout::PlaceOverItself(
    const std::function<std::uint64_t(std::uint64_t)>& take) const {
  TPlacement placed;
  placed.Directories.resize(Directories.size());
  for (const TPart& p : Parts()) {
    // The offsets from `take` must not touch a part that stays, and nothing here checks that. It
    // is called in the order of Parts, once for each part that moves.
    const std::uint64_t at = p.Stays ? p.Stood->Begin : take(p.Size);
    switch (p.Kind) {
      case TPart::TKind::Directory:
        placed.Directories[p.Directory] = at;
        break;
      case TPart::TKind::Name:
        placed.Names[p.Entry] = at;
        break;
      case TPart::TKind::Entry:
        placed.Entries[p.Entry] = at;
        break;
    }
  }
  return placed;
}

}  // namespace aafpack::formats
