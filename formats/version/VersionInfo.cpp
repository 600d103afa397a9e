#include "formats/version/VersionInfo.h"

#include <algorithm>

#include "formats/elf/ELFFile.h"
#include "formats/elf/ELFFormat.h"
#include "formats/pe/PEFormat.h"
#include "formats/pe/PEImage.h"
#include "formats/pe/ResourceTree.h"
#include "platform/Platform.h"

namespace aafpack::formats {
namespace {

// What one read ahead takes: a page holds the headers and section table of
// nearly every PE file, the ELF header and program headers.
constexpr std::uint64_t kWindow = 4096;

// Every version resource: each name of type 16, each of its languages.
std::vector<TVersionResource> Inventory(const TResourceTree& tree) {
  std::vector<TVersionResource> list;
  const auto names = tree.VersionDirectory(1);
  if (!names) return list;
  for (const TResourceEntry& name : names->Entries) {
    if (!name.IsDirectory()) continue;
    TVersionResource resource;
    if (name.Named())
      resource.Name = tree.NameText(name).value_or(std::u16string());
    else
      resource.Id = name.Id();
    const auto languages = tree.Directory(name.TargetOffset());
    if (!languages) continue;
    for (const TResourceEntry& language : languages->Entries) {
      if (language.IsDirectory()) continue;
      resource.Language = static_cast<std::uint16_t>(language.Id());
      const auto data = tree.Data(language.Target);
      resource.Size = data ? data->Size : 0;
      list.push_back(resource);
    }
  }
  return list;
}

void ReadPE(TByteReader& file, TVersionBlockRead& read, bool inventory,
            std::optional<std::uint16_t> language) {
  const auto image = TPEImage::Read(file);
  if (!image) {
    if (file.PastEnd()) read.Status = TVersionBlockRead::TStatus::Truncated;
    read.Reason = image.Why();
    return;
  }
  const auto tree = TResourceTree::Read(*image);
  if (tree && inventory) read.Resources = Inventory(*tree);
  const auto languages = tree ? tree->VersionLanguages() : std::nullopt;
  const TVersionLanguage* chosen = languages ? ChosenLanguage(*languages) : nullptr;
  if (language && languages) {
    const auto it = std::find_if(languages->begin(), languages->end(),
                                 [&](const auto& l) { return l.Language == *language && l.Data; });
    chosen = it == languages->end() ? nullptr : &*it;
  }
  if (chosen) {
    read.Source = TVersionResource{pe::kVsVersionInfo, {}, chosen->Language, chosen->Data->Size};
    read.Block = VersionBlockOf(*image, *chosen->Data);
  }
  if (read.Block.empty() && file.PastEnd()) {
    read.Status = TVersionBlockRead::TStatus::Truncated;
    read.Reason = tree ? "the resources run past the end of the file" : tree.Why();
  } else if (!tree && image->Header().Directory(TDirectory::Resource).Size) {
    // Resources the file names but that do not read: why, as the stamp says it.
    read.Reason = tree.Why();
  }
}

void ReadELF(TByteReader& file, TVersionBlockRead& read, bool inventory) {
  const auto elf = TELFFile::Read(file);
  if (!elf) {
    if (file.PastEnd()) read.Status = TVersionBlockRead::TStatus::Truncated;
    read.Reason = elf.Why();
    return;
  }
  if (const auto note = elf->FindNote(kVersionNote)) {
    read.NoteWhere = note->Where;
    read.Block = elf->VersionBlock(*note);
  }
  if (inventory)
    if (const auto note = elf->FindNote(kPackageNote))
      if (const auto desc = elf->Descriptor(*note)) {
        std::string text(reinterpret_cast<const char*>(desc->data()), desc->size());
        text.resize(std::min(text.size(), text.find('\0')));
        read.PackageMetadata = std::move(text);
      }
  if (read.Block.empty() && file.PastEnd()) {
    read.Status = TVersionBlockRead::TStatus::Truncated;
    read.Reason = "the headers or notes run past the end of the file";
  }
}

}  // namespace

std::vector<std::byte> VersionBlockOf(const TPEImage& image, const TResourceData& data) {
  if (data.Size > kMaxVersionBlock) return {};
  auto block = image.ReadImage(data.Rva, data.Size);
  if (!block) return {};
  const std::size_t length = block->size() >= 2 ? U16(*block, 0) : 0;
  // A stated size past the section: the block is read from what the section
  // holds where its own length fits in it; beyond that the system reads past
  // the section, and nothing is read here.
  if (block->size() < data.Size) {
    if (length > block->size()) return {};
    return std::move(*block);
  }
  // A block longer than the resource says reads on in zeros, as the system's
  // copy of the resource into its zero-filled buffer gives it; that buffer
  // has room for twice the resource.
  if (length > block->size() && length <= 2 * block->size()) block->resize(length);
  return std::move(*block);
}

std::vector<std::byte> ReadVersionBlock(const std::string& path) {
  return ReadVersionBlockOf(path).Block;
}

TVersionBlockRead ReadVersionBlockOf(const std::string& path, bool inventory,
                                     std::optional<std::uint16_t> language) {
  const platform::TReadFile file(path);
  if (!file.IsOpen()) {
    TVersionBlockRead read;
    read.Status = TVersionBlockRead::TStatus::CannotOpen;
    read.Reason = file.ErrorText();
    return read;
  }
  TByteReader bytes(file);
  return ReadVersionBlockOf(bytes, inventory, language);
}

TVersionBlockRead ReadVersionBlockOf(TByteReader& file, bool inventory,
                                     std::optional<std::uint16_t> language) {
  using S = TVersionBlockRead::TStatus;
  using F = TVersionBlockRead::TFormat;
  TVersionBlockRead read;
  const auto magic = file.Window(0, kWindow) ? file.Read(0, 4) : std::nullopt;
  const auto pe_signature = [&] {
    const auto dos = file.Read(0, pe::kDosHeaderSize);
    const auto signature = dos ? file.Read(U32(*dos, pe::kLfanew), 4) : std::nullopt;
    return signature && U16(*signature, 0) == pe::kSignature;
  };
  if (magic && U16(*magic, 0) == pe::kDosMagic) {
    // An MZ header without a PE one: an MS-DOS program, or a 16-bit NE or LE one.
    read.Format = pe_signature() ? F::PE : F::DOS;
    if (read.Format == F::PE)
      ReadPE(file, read, inventory, language);
    else
      read.Status = S::NotExecutable;
  } else if (magic && U32(*magic, 0) == elf::kMagic) {
    read.Format = F::ELF;
    ReadELF(file, read, inventory);
  } else {
    read.Status = S::NotExecutable;
  }
  if (!read.Block.empty()) read.Status = TVersionNode::Root(read.Block) ? S::Found : S::Malformed;
  return read;
}

#ifdef _WIN32
// The system's version library, as the refresh reads it there.
TVersionInfo TVersionInfo::Load(const std::string& path) {
  TVersionInfo info;
  info.block_ = platform::SystemVersionInfo(path);
  return info;
}

std::optional<std::u16string> TVersionInfo::QueryText(std::u16string_view subBlock) const {
  const auto value = platform::SystemVersionValue(block_, subBlock);
  if (!value) return std::nullopt;
  return platform::Utf16LeText(*value);
}
#else
TVersionInfo TVersionInfo::Load(const std::string& path) {
  TVersionInfo info;
  info.block_ = ReadVersionBlock(path);
  return info;
}

std::optional<std::u16string> TVersionInfo::QueryText(std::u16string_view subBlock) const {
  auto node = FindVersionNode(block_, subBlock);
  if (!node) return std::nullopt;
  return node->Text();
}
#endif

}  // namespace aafpack::formats
