/*
 * Finds directories, data entries and version languages in a PE image by following offsets that
 * count from the start of its resource tree. Read comes first: it fixes where the tree starts in
 * the file and how much of its section follows, and the later reads go through ReadAt, which holds
 * them to that room. The tree keeps a pointer to the image, so the image must outlive it.
 */
#include "formats/pe/ResourceTree.h"

#include <algorithm>

#include "formats/pe/PEFormat.h"

namespace aafpack::formats {

bool TResourceEntry::Named() const {
  return Name & pe::kNameIsString;
}
bool TResourceEntry::IsDirectory() const {
  return Target & pe::kDataIsDirectory;
}
std::uint32_t TResourceEntry::TargetOffset() const {
  return Target & pe::kOffsetMask;
}

std::optional<TResourceEntry> TResourceDirectory::FindId(std::uint32_t id) const {
  // With NamedCount 2 and five entries the search starts at index 2. An id above 0xFFFF finds
  // nothing.
  const auto found =
      FindEntryId(Entries, NamedCount, id, [](const TResourceEntry& e) { return e.Name; });
  if (!found) return std::nullopt;
  return Entries[*found];
}

TReadResult<TResourceTree> TResourceTree::Read(const TPEImage& image) {
  using R = TReadResult<TResourceTree>;
  const auto [rva, size] = image.Header().Directory(TDirectory::Resource);
  // A resource directory of size 0 holds no resources for the system.
  if (!rva || !size) return R::Failed("it has no resources");
  const TPESection* s = image.SectionOf(rva);
  // A section can be larger in memory than in the file: with VirtualAddress 0x3000 and
  // SizeOfRawData 0x200, an rva of 0x3200 is refused.
  if (!s || rva - s->VirtualAddress >= s->SizeOfRawData)
    return R::Failed("its resource directory lies outside its sections' data");
  TResourceTree tree;
  tree.image_ = &image;
  tree.rva_ = rva;
  tree.offset_ = std::uint64_t{s->PointerToRawData} + (rva - s->VirtualAddress);
  tree.room_ = s->SizeOfRawData - (rva - s->VirtualAddress);
  // The directories lie at the tree's start.
  constexpr std::uint64_t kDirectories = 4096;
  if (!image.File().Window(tree.offset_, std::min<std::uint64_t>(tree.room_, kDirectories)))
    return R::Failed("the resources run past the end of the file");
  return tree;
}

std::optional<std::vector<std::byte>> TResourceTree::ReadAt(std::uint32_t offset,
                                                            std::uint32_t size) const {
  // The first test keeps the subtraction from wrapping, as offset + size could. With room_ 100, 8
  // bytes at offset 96 are refused and 4 pass.
  if (offset > room_ || size > room_ - offset) return std::nullopt;
  return image_->File().Read(offset_ + offset, size);
}

std::optional<TResourceDirectory> TResourceTree::Directory(std::uint32_t offset) const {
  const auto header = ReadAt(offset, pe::kResourceDirectorySize);
  if (!header) return std::nullopt;
  TResourceDirectory dir;
  std::copy_n(header->begin(), dir.Header.size(), dir.Header.begin());
  dir.NamedCount = U16(*header, pe::kNumberOfNamedEntries);
  dir.IdCount = U16(*header, pe::kNumberOfIdEntries);
  const std::uint32_t count = std::uint32_t{dir.NamedCount} + dir.IdCount;
  // The header was read, so this offset cannot wrap. A count that runs past the section gives no
  // directory, not a shortened one.
  const auto table =
      ReadAt(offset + pe::kResourceDirectorySize, count * std::uint32_t{pe::kResourceEntrySize});
  if (!table) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i * pe::kResourceEntrySize;
    dir.Entries.push_back(
        {U32(*table, at + pe::kEntryName), U32(*table, at + pe::kEntryOffsetToData)});
  }
  return dir;
}

std::optional<TResourceData> TResourceTree::Data(std::uint32_t offset) const {
  const auto entry = ReadAt(offset, pe::kResourceDataEntrySize);
  if (!entry) return std::nullopt;
  return TResourceData{U32(*entry, pe::kDataOffsetToData), U32(*entry, pe::kDataSize),
                       U32(*entry, pe::kDataCodePage), U32(*entry, pe::kDataReserved)};
}

std::optional<std::u16string> TResourceTree::NameText(const TResourceEntry& entry) const {
  // The entry must be a named one, or its ID would be taken for an offset. A 16-bit count of
  // characters comes first: 5 means 10 bytes follow.
  const std::uint32_t at = entry.Name & pe::kOffsetMask;
  const auto length = ReadAt(at, 2);
  if (!length) return std::nullopt;
  const auto text = ReadAt(at + 2, 2u * U16(*length, 0));
  if (!text) return std::nullopt;
  std::u16string name;
  for (std::size_t c = 0; c + 1 < text->size(); c += 2)
    name.push_back(static_cast<char16_t>(U16(*text, c)));
  return name;
}

std::optional<TResourceDirectory> TResourceTree::VersionDirectory(std::size_t steps) const {
  auto dir = Directory(0);
  for (std::size_t i = 0; dir && i < steps; ++i) {
    // The walk takes at most `steps` levels, so directories that point at each other cannot trap
    // it. More steps than kVersionPath holds would make at() throw.
    const auto entry = dir->FindId(kVersionPath.at(i));
    if (!entry || !entry->IsDirectory()) return std::nullopt;
    dir = Directory(entry->TargetOffset());
  }
  return dir;
}

std::optional<std::vector<TVersionLanguage>> TResourceTree::VersionLanguages() const {
  const auto languages = VersionDirectory(kVersionPath.size());
  if (!languages) return std::nullopt;
  std::vector<TVersionLanguage> list;
  for (std::size_t i = 0; i < languages->Entries.size(); ++i) {
    const TResourceEntry& e = languages->Entries[i];
    // Named entries stay in the list, with a Language cut from their name field, so a lookup by
    // language must test AfterNamed and Named() too.
    list.push_back({e, static_cast<std::uint16_t>(e.Id()), i >= languages->NamedCount,
                    e.IsDirectory() ? std::nullopt : Data(e.Target)});
  }
  return list;
}

const TVersionLanguage* ChosenLanguage(const std::vector<TVersionLanguage>& languages) {
  const auto with_data = [](const TVersionLanguage& l) { return l.Data ? &l : nullptr; };
  // Neutral wins even where English (US) stands before it in the list. The first match ends the
  // search: if it holds no data, the answer is null, not the next language.
  for (std::uint32_t want : {pe::kLangNeutral, pe::kLangEnglishUS})
    for (const TVersionLanguage& l : languages)
      if (l.AfterNamed && !l.Entry.Named() && l.Language == want) return with_data(l);
  return languages.empty() ? nullptr : with_data(languages.front());
}

std::optional<std::uint16_t> ChosenLanguageWith(std::vector<TVersionLanguage> languages,
                                                std::uint16_t language) {
  const auto is = [&](const TVersionLanguage& l) {
    return l.AfterNamed && !l.Entry.Named() && l.Language == language;
  };
  if (std::none_of(languages.begin(), languages.end(), is)) {
    // Keeps the IDs rising: 0x0409 goes between 0x0407 and 0x040C. The empty TResourceData marks
    // the entry as holding data; without it ChosenLanguage would give null for it.
    const auto at =
        std::find_if(languages.begin(), languages.end(), [&](const TVersionLanguage& l) {
          return l.AfterNamed && !l.Entry.Named() && l.Language > language;
        });
    languages.insert(at, {{language, 0}, language, true, TResourceData{}});
  }
  const TVersionLanguage* chosen = ChosenLanguage(languages);
  if (!chosen) return std::nullopt;
  return chosen->Language;
}

}  // namespace aafpack::formats
