#include "formats/pe/PEImage.h"

#include <algorithm>
#include <set>

#include "formats/pe/PEFormat.h"

namespace aafpack::formats {

// --- the headers -------------------------------------------------------------------

std::optional<TPEImage> TPEImage::Read(TByteReader& file) {
  const auto dos = file.Read(0, pe::kDosHeaderSize);
  if (!dos || U16(*dos, 0) != pe::kDosMagic) return std::nullopt;
  const std::uint64_t at = U32(*dos, pe::kLfanew);
  const auto header = file.Read(at, pe::kHeadersSize);
  // "PE", as the system's version library compares the signature.
  if (!header || U16(*header, 0) != pe::kSignature) return std::nullopt;
  const std::uint16_t sections = U16(*header, pe::kNumberOfSections);
  const std::uint16_t optional_size = U16(*header, pe::kSizeOfOptionalHeader);
  TPEImage image;
  image.file_ = &file;
  image.optional_at_ = at + pe::kHeadersSize;
  image.table_at_ = image.optional_at_ + optional_size;
  const std::uint64_t table_end =
      image.table_at_ + std::uint64_t{sections} * pe::kSectionHeaderSize;
  auto headers = file.Read(0, table_end);
  if (!headers || optional_size < 2) return std::nullopt;
  image.headers_ = std::move(*headers);
  const std::span<const std::byte> h = image.headers_;
  const std::uint16_t magic = U16(h, image.optional_at_);
  const std::size_t count_at = magic == pe::kOptionalMagic32   ? pe::kNumberOfRvaAndSizes32
                               : magic == pe::kOptionalMagic64 ? pe::kNumberOfRvaAndSizes64
                                                               : 0;
  const std::size_t directories_at = count_at + pe::kNumberOfRvaAndSizesSize;
  if (!count_at || optional_size < directories_at) return std::nullopt;
  image.directories_at_ = image.optional_at_ + directories_at;
  // Only the directories that the optional header holds count.
  image.directory_count_ = std::min<std::uint32_t>(
      U32(h, image.optional_at_ + count_at),
      static_cast<std::uint32_t>((optional_size - directories_at) / pe::kDataDirectorySize));
  for (std::size_t i = 0; i < sections; ++i) {
    const std::uint64_t s = image.table_at_ + i * pe::kSectionHeaderSize;
    TPESection section;
    section.HeaderAt = s;
    for (std::size_t c = 0; c < section.Name.size(); ++c)
      section.Name[c] = static_cast<char>(h[s + c]);
    section.VirtualSize = U32(h, s + pe::kVirtualSize);
    section.VirtualAddress = U32(h, s + pe::kVirtualAddress);
    section.SizeOfRawData = U32(h, s + pe::kSizeOfRawData);
    section.PointerToRawData = U32(h, s + pe::kPointerToRawData);
    image.sections_.push_back(section);
  }
  return image;
}

std::uint32_t TPEImage::Optional32(std::size_t field) const {
  return optional_at_ + field + 4 <= headers_.size() ? U32(headers_, optional_at_ + field) : 0;
}

std::uint64_t TPEImage::DirectoryAt(std::size_t index) const {
  return directories_at_ + index * pe::kDataDirectorySize;
}

std::pair<std::uint32_t, std::uint32_t> TPEImage::Directory(std::size_t index) const {
  if (index >= directory_count_) return {0, 0};
  const std::uint64_t at = DirectoryAt(index);
  return {U32(headers_, at + pe::kDirectoryVirtualAddress), U32(headers_, at + pe::kDirectorySize)};
}

std::uint64_t TPEImage::ImageEnd() const {
  std::uint64_t end = Optional32(pe::kSizeOfHeaders);
  for (const TPESection& s : sections_)
    if (s.SizeOfRawData) end = std::max(end, s.RawEnd());
  return std::min(end, file_->Size());
}

const TPESection* TPEImage::SectionOf(std::uint32_t rva) const {
  for (auto s = sections_.rbegin(); s != sections_.rend(); ++s)
    if (rva >= s->VirtualAddress && rva - s->VirtualAddress < s->Extent()) return &*s;
  return nullptr;
}

std::optional<std::uint64_t> TPEImage::FileOffset(std::uint32_t rva, std::uint32_t size) const {
  const TPESection* s = SectionOf(rva);
  if (!s) return std::nullopt;
  const std::uint32_t into = rva - s->VirtualAddress;
  if (into >= s->SizeOfRawData || size > s->SizeOfRawData - into) return std::nullopt;
  const std::uint64_t at = std::uint64_t{s->PointerToRawData} + into;
  if (at > file_->Size() || size > file_->Size() - at) return std::nullopt;
  return at;
}

std::optional<std::vector<std::byte>> TPEImage::ReadImage(std::uint32_t rva,
                                                          std::uint32_t size) const {
  const TPESection* s = SectionOf(rva);
  if (!s) return std::nullopt;
  const std::uint32_t into = rva - s->VirtualAddress;
  size = std::min(size, s->Extent() - into);
  const std::uint32_t raw = into < s->SizeOfRawData ? std::min(size, s->SizeOfRawData - into) : 0;
  auto bytes = raw ? file_->Read(std::uint64_t{s->PointerToRawData} + into, raw)
                   : std::optional<std::vector<std::byte>>(std::in_place);
  if (bytes) bytes->resize(size);
  return bytes;
}

// --- the resource tree -------------------------------------------------------------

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
  for (std::size_t i = NamedCount; i < Entries.size(); ++i)
    if (!Entries[i].Named() && Entries[i].Id() == id) return Entries[i];
  return std::nullopt;
}

std::optional<TResourceTree> TResourceTree::Read(const TPEImage& image) {
  const auto [rva, size] = image.Directory(pe::kDirectoryEntryResource);
  // A resource directory of size 0 holds no resources for the system.
  if (!rva || !size) return std::nullopt;
  const TPESection* s = image.SectionOf(rva);
  if (!s || rva - s->VirtualAddress >= s->SizeOfRawData) return std::nullopt;
  TResourceTree tree;
  tree.image_ = &image;
  tree.rva_ = rva;
  tree.offset_ = std::uint64_t{s->PointerToRawData} + (rva - s->VirtualAddress);
  tree.room_ = s->SizeOfRawData - (rva - s->VirtualAddress);
  // The directories lie at the tree's start.
  constexpr std::uint64_t kDirectories = 4096;
  if (!image.File().Window(tree.offset_, std::min<std::uint64_t>(tree.room_, kDirectories)))
    return std::nullopt;
  return tree;
}

std::optional<std::vector<std::byte>> TResourceTree::ReadAt(std::uint32_t offset,
                                                            std::uint32_t size) const {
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

std::optional<std::vector<TVersionLanguage>> TResourceTree::VersionLanguages() const {
  const auto root = Directory(0);
  const auto type = root ? root->FindId(pe::kRtVersion) : std::nullopt;
  if (!type || !type->IsDirectory()) return std::nullopt;
  const auto names = Directory(type->TargetOffset());
  const auto name = names ? names->FindId(pe::kVsVersionInfo) : std::nullopt;
  if (!name || !name->IsDirectory()) return std::nullopt;
  const auto languages = Directory(name->TargetOffset());
  if (!languages) return std::nullopt;
  std::vector<TVersionLanguage> list;
  for (std::size_t i = 0; i < languages->Entries.size(); ++i) {
    const TResourceEntry& e = languages->Entries[i];
    list.push_back({e, static_cast<std::uint16_t>(e.Id()), i >= languages->NamedCount,
                    e.IsDirectory() ? std::nullopt : Data(e.Target)});
  }
  return list;
}

const TVersionLanguage* ChosenLanguage(const std::vector<TVersionLanguage>& languages) {
  const auto with_data = [](const TVersionLanguage& l) { return l.Data ? &l : nullptr; };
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
    const auto at = std::find_if(languages.begin(), languages.end(), [&](const TVersionLanguage& l) {
      return l.AfterNamed && !l.Entry.Named() && l.Language > language;
    });
    languages.insert(at, {{language, 0}, language, true, TResourceData{}});
  }
  const TVersionLanguage* chosen = ChosenLanguage(languages);
  if (!chosen) return std::nullopt;
  return chosen->Language;
}

}  // namespace aafpack::formats
