#include "platform/VersionInfo.h"

#include <algorithm>
#include <array>

#include "platform/ExecutableFormats.h"
#include "platform/Platform.h"

namespace aafpack::platform {
namespace {

// --- little helpers ------------------------------------------------------------

constexpr std::size_t Align4(std::size_t n) {
  return (n + 3) & ~std::size_t{3};
}

// A file read only where asked, each time with one positioned read, except
// what a window read ahead of time already holds.
class TFile {
 public:
  explicit TFile(const std::string& path) : file_(path) {}
  bool IsOpen() const { return file_.IsOpen(); }
  std::string ErrorText() const { return file_.ErrorText(); }
  std::uint64_t Size() const { return file_.Size(); }

  // Reads up to `n` bytes at `offset` (fewer at the end of the file) in one
  // read, for the asks that follow: headers, tables and directories that lie
  // together.
  bool Window(std::uint64_t offset, std::uint64_t n) {
    if (offset > Size()) {
      past_end_ = true;
      return false;
    }
    n = std::min(n, Size() - offset);
    window_.resize(static_cast<std::size_t>(n));
    window_at_ = offset;
    if (file_.ReadAt(offset, window_)) return true;
    window_.clear();
    return false;
  }

  // `n` bytes at `offset`, or nothing when they do not all lie in the file or
  // are more than any lookup needs (a section table of 65535 entries is 2.6 MB).
  std::optional<std::vector<std::byte>> Read(std::uint64_t offset, std::uint64_t n) const {
    if (offset > Size() || n > Size() - offset) {
      past_end_ = true;
      return std::nullopt;
    }
    if (n > kMaxVersionBlock * 64) return std::nullopt;
    if (offset >= window_at_ && offset - window_at_ <= window_.size() &&
        n <= window_.size() - (offset - window_at_)) {
      const auto begin = window_.begin() + static_cast<std::ptrdiff_t>(offset - window_at_);
      return std::vector<std::byte>(begin, begin + static_cast<std::ptrdiff_t>(n));
    }
    std::vector<std::byte> bytes(static_cast<std::size_t>(n));
    if (!file_.ReadAt(offset, bytes)) return std::nullopt;
    return bytes;
  }

 private:
  TReadFile file_;
  std::vector<std::byte> window_;
  std::uint64_t window_at_ = 0;
  mutable bool past_end_ = false;

 public:
  // Whether a read asked for bytes past the end of the file: it was cut short.
  bool PastEnd() const { return past_end_; }
};

// What one read ahead takes: a page holds the headers and section table of
// nearly every PE file, the ELF header and program headers, and the
// resource directories of most programs.
constexpr std::uint64_t kWindow = 4096;

// --- PE ----------------------------------------------------------------------------

struct TSection {
  std::uint32_t VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData;
  // The bytes the loaded image gives the section: its raw data, then zeros.
  std::uint32_t Extent() const { return std::max(VirtualSize, SizeOfRawData); }
};

class TPEReader {
 public:
  explicit TPEReader(TFile& file) : file_(file) {}
  // Whether the headers were read, and the lookup went on in the resources.
  bool InResources() const { return in_resources_; }

  std::vector<std::byte> VersionBlock(TVersionBlockRead& read, bool inventory) {
    if (!ReadHeaders()) return {};
    in_resources_ = true;
    if (inventory) read.Resources = Inventory();
    // RT_VERSION, VS_VERSION_INFO (the only name that the system's version
    // library looks at); then the neutral language, English (US), or else the first.
    auto names =
        SubDirectory(0, [](const auto& entries) { return FindId(entries, pe::kRtVersion); });
    if (!names) return {};
    auto languages = SubDirectory(
        *names, [](const auto& entries) { return FindId(entries, pe::kVsVersionInfo); });
    if (!languages) return {};
    auto entries = Entries(*languages);
    if (!entries) return {};
    auto entry = FindId(*entries, pe::kLangNeutral);
    if (!entry) entry = FindId(*entries, pe::kLangEnglishUS);
    if (!entry) entry = First(*entries);
    if (!entry || (entry->second & pe::kDataIsDirectory)) return {};
    auto data = ReadResource(entry->second, pe::kResourceDataEntrySize);
    if (!data) return {};
    const std::uint32_t rva = U32(*data, 0), size = U32(*data, 4);
    read.Source = TVersionResource{
        pe::kVsVersionInfo, {}, static_cast<std::uint16_t>(entry->first & 0xFFFFu), size};
    if (size > kMaxVersionBlock) return {};
    auto block = ReadImage(rva, size);
    if (!block) return {};
    const std::size_t length = block->size() >= 2 ? U16(*block, 0) : 0;
    // A stated size past the section: the block is read from what the
    // section holds where its own length fits in it; beyond that the system
    // reads past the section, and nothing is read here.
    if (block->size() < size) {
      if (length > block->size()) return {};
      return std::move(*block);
    }
    // A block longer than the resource says reads on in zeros, as the system's
    // copy of the resource into its zero-filled buffer gives it; that buffer
    // has room for twice the resource.
    if (length > block->size() && length <= 2 * block->size()) block->resize(length);
    return std::move(*block);
  }

 private:
  using TEntry = std::pair<std::uint32_t, std::uint32_t>;  // name or ID, offset to data
  // A directory's entries: the named ones first, then `Ids` entries by ID.
  struct TEntries : std::vector<TEntry> {
    std::size_t Named = 0;
  };

  // An ID entry is looked up among the entries after the named ones, as the
  // system does (a count of named entries that is too large hides them), and
  // known by its low 16 bits.
  static std::optional<TEntry> FindId(const TEntries& entries, std::uint32_t id) {
    for (std::size_t i = entries.Named; i < entries.size(); ++i)
      if (!(entries[i].first & pe::kNameIsString) && (entries[i].first & 0xFFFFu) == id)
        return entries[i];
    return std::nullopt;
  }
  static std::optional<TEntry> First(const TEntries& entries) {
    if (entries.empty()) return std::nullopt;
    return entries.front();
  }

  // Every version resource: each name of type 16, each of its languages.
  std::vector<TVersionResource> Inventory() {
    std::vector<TVersionResource> list;
    auto names =
        SubDirectory(0, [](const auto& entries) { return FindId(entries, pe::kRtVersion); });
    if (!names) return list;
    auto name_entries = Entries(*names);
    if (!name_entries) return list;
    for (const auto& [name, offset] : static_cast<const std::vector<TEntry>&>(*name_entries)) {
      if (!(offset & pe::kDataIsDirectory)) continue;
      TVersionResource resource;
      if (name & pe::kNameIsString) {
        // IMAGE_RESOURCE_DIR_STRING_U: a length, then that many UTF-16 units.
        if (auto length = ReadResource(name & pe::kOffsetMask, 2))
          if (auto text = ReadResource((name & pe::kOffsetMask) + 2, 2u * U16(*length, 0)))
            resource.Name = Utf16LeText(*text);
      } else {
        resource.Id = name & 0xFFFFu;
      }
      auto languages = Entries(offset & pe::kOffsetMask);
      if (!languages) continue;
      for (const auto& [language, data] : static_cast<const std::vector<TEntry>&>(*languages)) {
        if (data & pe::kDataIsDirectory) continue;
        resource.Language = static_cast<std::uint16_t>(language & 0xFFFFu);
        auto entry = ReadResource(data, pe::kResourceDataEntrySize);
        resource.Size = entry ? U32(*entry, 4) : 0;
        list.push_back(resource);
      }
    }
    return list;
  }

  // The first page is read already (ReadVersionBlock).
  bool ReadHeaders() {
    auto dos = file_.Read(0, pe::kDosHeaderSize);
    if (!dos || U16(*dos, 0) != pe::kDosMagic) return false;
    const std::uint32_t at = U32(*dos, pe::kLfanew);
    auto header = file_.Read(at, pe::kHeadersSize);
    // "PE", as the system's version library compares the signature.
    if (!header || U16(*header, 0) != pe::kSignature) return false;
    const std::uint16_t sections = U16(*header, pe::kNumberOfSections);
    const std::uint16_t optional_size = U16(*header, pe::kSizeOfOptionalHeader);
    auto optional = file_.Read(std::uint64_t{at} + pe::kHeadersSize, optional_size);
    if (!optional || optional_size < 2) return false;
    const std::uint16_t magic = U16(*optional, 0);
    std::size_t count_at;
    if (magic == pe::kOptionalMagic32)
      count_at = pe::kNumberOfRvaAndSizes32;
    else if (magic == pe::kOptionalMagic64)
      count_at = pe::kNumberOfRvaAndSizes64;
    else
      return false;
    if (optional_size < count_at + 4) return false;
    const std::uint32_t directories = U32(*optional, count_at);
    const std::size_t resource_at =
        count_at + 4 + pe::kDirectoryEntryResource * pe::kDataDirectorySize;
    if (directories <= pe::kDirectoryEntryResource || optional_size < resource_at + 8) return false;
    resource_rva_ = U32(*optional, resource_at);
    // A resource directory of size 0 holds no resources for the system.
    if (resource_rva_ == 0 || U32(*optional, resource_at + 4) == 0) return false;

    auto table = file_.Read(std::uint64_t{at} + pe::kHeadersSize + optional_size,
                            std::uint64_t{sections} * pe::kSectionHeaderSize);
    if (!table) return false;
    for (std::size_t i = 0; i < sections; ++i) {
      const std::size_t s = i * pe::kSectionHeaderSize;
      sections_.push_back({U32(*table, s + pe::kVirtualSize), U32(*table, s + pe::kVirtualAddress),
                           U32(*table, s + pe::kSizeOfRawData),
                           U32(*table, s + pe::kPointerToRawData)});
    }
    const TSection* rsrc = SectionOf(resource_rva_);
    if (!rsrc || resource_rva_ - rsrc->VirtualAddress >= rsrc->SizeOfRawData) return false;
    resource_offset_ =
        std::uint64_t{rsrc->PointerToRawData} + (resource_rva_ - rsrc->VirtualAddress);
    resource_size_ = rsrc->SizeOfRawData - (resource_rva_ - rsrc->VirtualAddress);
    // The directories lie at the section's start.
    return file_.Window(resource_offset_, std::min<std::uint64_t>(resource_size_, kWindow));
  }

  // The loader maps the sections in order, so where they overlap the image
  // holds the last one that covers the address.
  const TSection* SectionOf(std::uint32_t rva) const {
    for (auto s = sections_.rbegin(); s != sections_.rend(); ++s)
      if (rva >= s->VirtualAddress && rva - s->VirtualAddress < s->Extent()) return &*s;
    return nullptr;
  }

  // `size` bytes of the loaded image at `rva`, within one section: what the
  // file holds of its raw data, zeros after it. A size that runs past the
  // section gives what the section holds, as the system copies it.
  std::optional<std::vector<std::byte>> ReadImage(std::uint32_t rva, std::uint32_t size) {
    const TSection* s = SectionOf(rva);
    const std::uint32_t into = s ? rva - s->VirtualAddress : 0;
    if (!s) return std::nullopt;
    size = std::min(size, s->Extent() - into);
    const std::uint32_t raw = into < s->SizeOfRawData ? std::min(size, s->SizeOfRawData - into) : 0;
    auto bytes = raw ? file_.Read(std::uint64_t{s->PointerToRawData} + into, raw)
                     : std::optional<std::vector<std::byte>>(std::in_place);
    if (bytes) bytes->resize(size);
    return bytes;
  }

  // Bytes at an offset into the resource section, within it.
  std::optional<std::vector<std::byte>> ReadResource(std::uint32_t offset, std::uint32_t size) {
    if (offset > resource_size_ || size > resource_size_ - offset) return std::nullopt;
    return file_.Read(resource_offset_ + offset, size);
  }

  std::optional<TEntries> Entries(std::uint32_t directory) {
    auto header = ReadResource(directory, pe::kResourceDirectorySize);
    if (!header) return std::nullopt;
    const std::uint32_t named = U16(*header, pe::kNumberOfNamedEntries);
    const std::uint32_t count = named + U16(*header, pe::kNumberOfIdEntries);
    auto table = ReadResource(directory + pe::kResourceDirectorySize,
                              count * std::uint32_t{pe::kResourceEntrySize});
    if (!table) return std::nullopt;
    TEntries entries;
    entries.Named = named;
    for (std::size_t i = 0; i < count; ++i)
      entries.emplace_back(U32(*table, i * pe::kResourceEntrySize),
                           U32(*table, i * pe::kResourceEntrySize + 4));
    return entries;
  }

  // The subdirectory that `pick` chooses among the entries of `directory`.
  template <class Pick>
  std::optional<std::uint32_t> SubDirectory(std::uint32_t directory, Pick pick) {
    auto entries = Entries(directory);
    if (!entries) return std::nullopt;
    auto entry = pick(*entries);
    if (!entry || !(entry->second & pe::kDataIsDirectory)) return std::nullopt;
    return entry->second & pe::kOffsetMask;
  }

  TFile& file_;
  bool in_resources_ = false;
  std::vector<TSection> sections_;
  std::uint32_t resource_rva_ = 0;
  std::uint64_t resource_offset_ = 0;
  std::uint32_t resource_size_ = 0;
};

// --- ELF ---------------------------------------------------------------------------

// A kind of note: the section that holds it, its owner (with its NUL) and type.
struct TNoteKind {
  std::string_view Section, Owner;
  std::uint64_t Type;
};
constexpr TNoteKind kVersionNote{elf::kVersionSection, elf::kVersionOwner, elf::kVersionNoteType};
constexpr TNoteKind kPackageNote{elf::kPackageSection, elf::kPackageOwner, elf::kPackageNoteType};

class TELFReader {
 public:
  explicit TELFReader(TFile& file) : file_(file) {}

  // The first page is read already (ReadVersionBlock).
  std::vector<std::byte> VersionBlock() {
    auto ident = file_.Read(0, elf::kHeaderSize);
    if (!ident || U32(*ident, 0) != elf::kMagic) return {};
    const auto& h = *ident;
    const int cls = std::to_integer<int>(h[elf::kIdentClass]);
    wide_ = cls == elf::kClass64;
    big_ = std::to_integer<int>(h[elf::kIdentData]) == elf::kDataBigEndian;
    if (cls != elf::kClass32 && !wide_) return {};
    header_ = std::move(*ident);
    auto block = Note(kVersionNote, &where_);
    // The room that the note keeps for a later stamp, zeros after the
    // block's own length, is no part of the block.
    const std::size_t length = block.size() >= 2 ? U16(block, 0) : block.size();
    if (length >= 6 && length < block.size() &&
        std::all_of(block.begin() + std::ptrdiff_t(length), block.end(),
                    [](std::byte b) { return b == std::byte{0}; }))
      block.resize(length);
    return block;
  }
  const std::string& Where() const { return where_; }

  // The package metadata note's JSON text, as linkers' --package-metadata
  // write it (after VersionBlock).
  std::string PackageMetadata() {
    if (header_.empty()) return {};
    const auto desc = Note(kPackageNote);
    std::string text(reinterpret_cast<const char*>(desc.data()), desc.size());
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
  }

 private:
  // `field` of the structure at `base` in `bytes`, in this file's class and byte order.
  std::uint64_t Field(std::span<const std::byte> bytes, std::uint64_t base,
                      const elf::TField& field) const {
    return Get(bytes, static_cast<std::size_t>(base) + (wide_ ? field.At64 : field.At32),
               wide_ ? field.Size64 : field.Size32, big_);
  }

  // The descriptor of the first note of `kind`, and in `where` where it
  // stands: the program headers, which follow the ELF header, first; the
  // section headers, at the file's end, when no note segment holds it.
  std::vector<std::byte> Note(const TNoteKind& kind, std::string* where = nullptr) {
    const auto& h = header_;
    std::string found = "a PT_NOTE segment";
    auto desc = FromSegments(Field(h, 0, elf::kPhoff), Field(h, 0, elf::kPhentsize),
                             Field(h, 0, elf::kPhnum), kind);
    if (desc.empty()) {
      found = "the section " + std::string(kind.Section);
      desc = FromSections(Field(h, 0, elf::kShoff), Field(h, 0, elf::kShentsize),
                          Field(h, 0, elf::kShnum), Field(h, 0, elf::kShstrndx), kind);
    }
    if (where && !desc.empty()) *where = std::move(found);
    return desc;
  }

  std::vector<std::byte> FromSections(std::uint64_t off, std::uint64_t entsize, std::uint64_t num,
                                      std::uint64_t strndx, const TNoteKind& kind) {
    if (!off || entsize < (wide_ ? elf::kShdrSize64 : elf::kShdrSize32) || strndx >= num) return {};
    auto table = file_.Read(off, entsize * num);
    if (!table) return {};
    const auto field = [&](std::uint64_t i, const elf::TField& f) {
      return Field(*table, i * entsize, f);
    };
    auto names = file_.Read(field(strndx, elf::kShOffset), field(strndx, elf::kShSize));
    if (!names) return {};
    const std::string_view kName = kind.Section;
    for (std::uint64_t i = 0; i < num; ++i) {
      const auto name = field(i, elf::kShName);
      if (field(i, elf::kShType) != elf::kShtNote || !(field(i, elf::kShFlags) & elf::kShfAlloc) ||
          name > names->size() || names->size() - name <= kName.size())
        continue;
      if (std::string_view(reinterpret_cast<const char*>(names->data()) + name, kName.size() + 1) !=
          std::string_view(kName.data(), kName.size() + 1))
        continue;
      auto block = FromNotes(field(i, elf::kShOffset), field(i, elf::kShSize),
                             field(i, elf::kShAddralign), kind);
      if (!block.empty()) return block;
    }
    return {};
  }

  std::vector<std::byte> FromSegments(std::uint64_t off, std::uint64_t entsize, std::uint64_t num,
                                      const TNoteKind& kind) {
    if (!off || entsize < (wide_ ? elf::kPhdrSize64 : elf::kPhdrSize32)) return {};
    auto table = file_.Read(off, entsize * num);
    if (!table) return {};
    for (std::uint64_t i = 0; i < num; ++i) {
      const std::uint64_t base = i * entsize;
      if (Field(*table, base, elf::kPType) != elf::kPtNote) continue;
      auto block = FromNotes(Field(*table, base, elf::kPOffset), Field(*table, base, elf::kPFilesz),
                             Field(*table, base, elf::kPAlign), kind);
      if (!block.empty()) return block;
    }
    return {};
  }

  // Scans the notes at [offset, offset + size) for the first of `kind`.
  std::vector<std::byte> FromNotes(std::uint64_t offset, std::uint64_t size, std::uint64_t align,
                                   const TNoteKind& kind) {
    if (size > kMaxVersionBlock * 4) return {};
    auto notes = file_.Read(offset, size);
    if (!notes) return {};
    const std::size_t pad = align == 8 ? 8 : 4;
    const auto up = [pad](std::uint64_t n) { return (n + pad - 1) / pad * pad; };
    const std::uint64_t total = notes->size();
    for (std::uint64_t at = 0; total - at >= elf::kNoteHeaderSize;) {
      const auto namesz = Get(*notes, static_cast<std::size_t>(at), 4, big_);
      const auto descsz = Get(*notes, static_cast<std::size_t>(at + 4), 4, big_);
      const auto type = Get(*notes, static_cast<std::size_t>(at + 8), 4, big_);
      const std::uint64_t name = at + elf::kNoteHeaderSize;
      if (namesz > total - name) break;
      const std::uint64_t desc = name + up(namesz);
      if (desc > total || descsz > total - desc) break;
      if (type == kind.Type && namesz == kind.Owner.size() &&
          std::string_view(reinterpret_cast<const char*>(notes->data()) + name, namesz) ==
              kind.Owner)
        return std::vector<std::byte>(notes->begin() + static_cast<std::ptrdiff_t>(desc),
                                      notes->begin() + static_cast<std::ptrdiff_t>(desc + descsz));
      at = std::min(total, desc + up(descsz));
    }
    return {};
  }

  TFile& file_;
  bool wide_ = false;
  bool big_ = false;
  std::vector<std::byte> header_;
  std::string where_;
};

}  // namespace

// --- the block -----------------------------------------------------------------------

std::optional<TVersionNode> TVersionNode::Root(std::span<const std::byte> block) {
  return At(block, 0, block.size());
}

std::optional<TVersionNode> TVersionNode::At(std::span<const std::byte> block, std::size_t start,
                                             std::size_t limit) {
  if (limit - start < 6) return std::nullopt;
  const std::uint16_t length = U16(block, start);
  if (length < 6 || length > limit - start) return std::nullopt;
  TVersionNode n(block);
  n.start_ = start;
  n.end_ = start + length;
  const std::uint16_t value_length = U16(block, start + 2);
  n.type_ = U16(block, start + 4);
  n.key_ = start + 6;
  std::size_t p = n.key_;
  // A key without its NUL in its node reads on, as the system reads it, up
  // to a NUL or the end of the block.
  while (block.size() - p >= 2 && U16(block, p) != 0)
    p += 2;
  n.key_chars_ = (p - n.key_) / 2;
  n.value_ = std::min(start + Align4(p + 2 - start), block.size());
  // Any nonzero type is text, its length in characters, as the system reads it.
  const std::size_t stated = n.type_ != 0 ? std::size_t{value_length} * 2 : value_length;
  // A value may run past its node, as the system returns it, but not past the block.
  n.value_size_ = std::min(stated, block.size() - n.value_);
  n.children_ = std::min(start + Align4(n.value_ + n.value_size_ - start), n.end_);
  return n;
}

std::u16string TVersionNode::Key() const {
  std::u16string key(key_chars_, u'\0');
  for (std::size_t i = 0; i < key_chars_; ++i)
    key[i] = static_cast<char16_t>(U16(block_, key_ + 2 * i));
  return key;
}

std::u16string TVersionNode::Text() const {
  return Utf16LeText(block_.subspan(value_, value_size_));
}

std::vector<TVersionNode> TVersionNode::Children() const {
  std::vector<TVersionNode> children;
  for (std::size_t p = children_; p < end_;) {
    // As the system walks them: a child that starts in this node is taken
    // even where its length runs past it (not past the block); a length of 0
    // ends the list, one under 6 holds no node and is stepped over.
    if (block_.size() - p < 2) break;
    const std::uint16_t length = U16(block_, p);
    if (length == 0) break;
    if (length >= 6) {
      auto child = At(block_, p, block_.size());
      if (!child) break;
      children.push_back(*child);
    }
    p += Align4(length);
  }
  return children;
}

std::optional<TVersionNode> TVersionNode::Child(std::u16string_view key) const {
  for (const TVersionNode& child : Children()) {
    if (child.key_chars_ != key.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i)
      same =
          AsciiLower(static_cast<char16_t>(U16(block_, child.key_ + 2 * i))) == AsciiLower(key[i]);
    if (same) return child;
  }
  return std::nullopt;
}

std::optional<TVersionNode> FindVersionNode(std::span<const std::byte> block,
                                            std::u16string_view subBlock) {
  auto node = TVersionNode::Root(block);
  while (node && !subBlock.empty()) {
    const std::size_t cut = std::min(subBlock.find(u'\\'), subBlock.size());
    if (cut > 0) node = node->Child(subBlock.substr(0, cut));
    subBlock.remove_prefix(std::min(cut + 1, subBlock.size()));
  }
  return node;
}

std::vector<std::byte> ReadVersionBlock(const std::string& path) {
  return ReadVersionBlockOf(path).Block;
}

TVersionBlockRead ReadVersionBlockOf(const std::string& path, bool inventory) {
  using S = TVersionBlockRead::TStatus;
  TVersionBlockRead read;
  TFile file(path);
  if (!file.IsOpen()) {
    read.Status = S::CannotOpen;
    read.Reason = file.ErrorText();
    return read;
  }
  auto magic = file.Window(0, kWindow) ? file.Read(0, 4) : std::nullopt;
  const auto pe_signature = [&] {
    const auto dos = file.Read(0, pe::kDosHeaderSize);
    const auto signature = dos ? file.Read(U32(*dos, pe::kLfanew), 4) : std::nullopt;
    return signature && U16(*signature, 0) == pe::kSignature;
  };
  if (magic && U16(*magic, 0) == pe::kDosMagic && !pe_signature()) {
    // An MZ header without a PE one: an MS-DOS program, or a 16-bit NE or LE one.
    read.Format = TVersionBlockRead::TFormat::DOS;
    read.Status = S::NotExecutable;
  } else if (magic && U16(*magic, 0) == pe::kDosMagic) {
    read.Format = TVersionBlockRead::TFormat::PE;
    TPEReader pe(file);
    read.Block = pe.VersionBlock(read, inventory);
    if (read.Block.empty() && file.PastEnd()) {
      read.Status = S::Truncated;
      read.Reason = pe.InResources() ? "the resources run past the end of the file"
                                     : "the headers run past the end of the file";
    }
  } else if (magic && U32(*magic, 0) == elf::kMagic) {
    read.Format = TVersionBlockRead::TFormat::ELF;
    TELFReader elf(file);
    read.Block = elf.VersionBlock();
    read.NoteWhere = elf.Where();
    if (inventory) read.PackageMetadata = elf.PackageMetadata();
    if (read.Block.empty() && file.PastEnd()) {
      read.Status = S::Truncated;
      read.Reason = "the headers or notes run past the end of the file";
    }
  } else {
    read.Status = S::NotExecutable;
  }
  if (!read.Block.empty()) read.Status = TVersionNode::Root(read.Block) ? S::Found : S::Malformed;
  return read;
}

namespace {

std::vector<std::byte> BytesOf(std::span<const std::byte> bytes) {
  return {bytes.begin(), bytes.end()};
}

TStringTable TableOf(const TVersionNode& node) {
  TStringTable table{node.Key(), {}, BytesOf(node.Bytes())};
  for (const TVersionNode& value : node.Children())
    table.Values.push_back({value.Key(), value.Text()});
  return table;
}

TVersionChild ChildOf(const TVersionNode& node) {
  TVersionChild child;
  child.Key = node.Key();
  child.Node = BytesOf(node.Bytes());
  if (child.Key == u"StringFileInfo") {
    child.Kind = TVersionChild::TKind::StringFileInfo;
    for (const TVersionNode& table : node.Children())
      child.Tables.push_back(TableOf(table));
  } else if (child.Key == u"VarFileInfo") {
    child.Kind = TVersionChild::TKind::VarFileInfo;
    for (const TVersionNode& var : node.Children()) {
      TVarEntry& entry = child.Vars.emplace_back(TVarEntry{var.Key(), {}});
      const auto value = var.Value();
      for (std::size_t i = 0; i + 4 <= value.size(); i += 4)
        entry.Values.push_back(U32(value, i));
    }
  }
  return child;
}

// The node writer: resource compilers' form. A node is its length, its
// value's length, its type, its key with a NUL, then (each from a 4-byte
// boundary) its value and its children; its length leaves out the padding
// after its last part.
class TNodeWriter {
 public:
  explicit TNodeWriter(std::vector<std::byte>& out) : out_(out) {}

  // Starts a node; its children follow, each after Align(); End() sets its length.
  std::size_t Begin(std::u16string_view key, std::uint16_t type, std::span<const std::byte> value,
                    std::uint16_t valueLength) {
    Align();
    const std::size_t start = out_.size();
    Put16(0), Put16(valueLength), Put16(type);
    for (char16_t c : key)
      Put16(c);
    Put16(0);
    if (!value.empty()) {
      Align();
      out_.insert(out_.end(), value.begin(), value.end());
    }
    return start;
  }
  void End(std::size_t start) {
    const std::size_t length = out_.size() - start;
    out_[start] = std::byte(length & 0xFF);
    out_[start + 1] = std::byte((length >> 8) & 0xFF);
  }
  // A node kept as it was read.
  void Raw(std::span<const std::byte> node) {
    Align();
    out_.insert(out_.end(), node.begin(), node.end());
  }
  void Align() {
    while (out_.size() % 4)
      out_.push_back(std::byte{0});
  }

  static std::vector<std::byte> Text(std::u16string_view text) {
    std::vector<std::byte> bytes;
    for (char16_t c : text)
      bytes.push_back(std::byte(c & 0xFF)), bytes.push_back(std::byte(c >> 8));
    bytes.push_back(std::byte{0}), bytes.push_back(std::byte{0});
    return bytes;
  }

 private:
  void Put16(std::uint32_t v) {
    out_.push_back(std::byte(v & 0xFF));
    out_.push_back(std::byte((v >> 8) & 0xFF));
  }
  std::vector<std::byte>& out_;
};

bool SameKey(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return AsciiLower(x) == AsciiLower(y); });
}

void WriteTable(TNodeWriter& w, const TStringTable& table) {
  if (!table.Node.empty())
    if (const auto node = TVersionNode::Root(table.Node); node && TableOf(*node) == table) {
      w.Raw(table.Node);
      return;
    }
  const std::size_t start = w.Begin(table.Key, 1, {}, 0);
  for (const TVersionString& value : table.Values) {
    const auto text = TNodeWriter::Text(value.Value);
    w.End(w.Begin(value.Name, 1, text, static_cast<std::uint16_t>(text.size() / 2)));
  }
  w.End(start);
}

void WriteChild(TNodeWriter& w, const TVersionChild& child) {
  if (!child.Node.empty())
    if (const auto node = TVersionNode::Root(child.Node); node && ChildOf(*node) == child) {
      w.Raw(child.Node);
      return;
    }
  if (child.Kind == TVersionChild::TKind::Other) {
    w.Raw(child.Node);
    return;
  }
  const std::size_t start = w.Begin(child.Key, 1, {}, 0);
  for (const TStringTable& table : child.Tables)
    WriteTable(w, table);
  for (const TVarEntry& var : child.Vars) {
    std::vector<std::byte> value;
    for (std::uint32_t v : var.Values)
      for (int i = 0; i < 4; ++i)
        value.push_back(std::byte((v >> (8 * i)) & 0xFF));
    w.End(w.Begin(var.Key, 0, value, static_cast<std::uint16_t>(value.size())));
  }
  w.End(start);
}

// "040904B0" for a language and a code page.
std::u16string TableKey(std::uint16_t language, std::uint16_t codePage) {
  std::u16string key;
  const std::uint32_t v = std::uint32_t{language} << 16 | codePage;
  for (int shift = 28; shift >= 0; shift -= 4)
    key.push_back(static_cast<char16_t>("0123456789ABCDEF"[(v >> shift) & 15]));
  return key;
}

}  // namespace

std::optional<std::pair<std::uint16_t, std::uint16_t>> TableTranslation(std::u16string_view key) {
  if (key.size() != 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char16_t c : key) {
    const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                           : -1;
    if (d < 0) return std::nullopt;
    v = v << 4 | std::uint32_t(d);
  }
  return std::pair{static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
}

std::optional<TVersionBlock> TVersionBlock::Parse(std::span<const std::byte> block) {
  const auto root = TVersionNode::Root(block);
  if (!root) return std::nullopt;
  TVersionBlock parsed;
  parsed.FixedFileInfo = ReadFixedFileInfo(root->Value());
  for (const TVersionNode& node : root->Children())
    parsed.Children.push_back(ChildOf(node));
  parsed.Original = BytesOf(block);
  return parsed;
}

TVersionBlock TVersionBlock::New(std::uint16_t language, std::uint16_t codePage) {
  TVersionBlock block;
  block.FixedFileInfo =
      TFixedFileInfo{0xFEEF04BD, 0x00010000, 0, 0, 0, 0, 0x3F, 0, 0x00040004, 1, 0, 0, 0};
  block.Table(TableKey(language, codePage));
  return block;
}

std::vector<std::byte> TVersionBlock::Serialize() const {
  if (!Original.empty())
    if (const auto read = Parse(Original);
        read && read->FixedFileInfo == FixedFileInfo && read->Children == Children)
      return Original;
  std::vector<std::byte> out;
  TNodeWriter w(out);
  std::vector<std::byte> fixed;
  if (FixedFileInfo) {
    const TFixedFileInfo& f = *FixedFileInfo;
    for (std::uint32_t v : {f.Signature, f.StrucVersion, f.FileVersionMS, f.FileVersionLS,
                            f.ProductVersionMS, f.ProductVersionLS, f.FileFlagsMask, f.FileFlags,
                            f.FileOS, f.FileType, f.FileSubtype, f.FileDateMS, f.FileDateLS})
      for (int i = 0; i < 4; ++i)
        fixed.push_back(std::byte((v >> (8 * i)) & 0xFF));
  }
  const std::size_t root =
      w.Begin(u"VS_VERSION_INFO", 0, fixed, static_cast<std::uint16_t>(fixed.size()));
  for (const TVersionChild& child : Children)
    WriteChild(w, child);
  w.End(root);
  return out;
}

std::vector<const TStringTable*> TVersionBlock::StringTables() const {
  std::vector<const TStringTable*> tables;
  for (const TVersionChild& child : Children)
    for (const TStringTable& table : child.Tables)
      tables.push_back(&table);
  return tables;
}

std::vector<std::uint32_t> TVersionBlock::Translations() const {
  std::vector<std::uint32_t> translations;
  for (const TVersionChild& child : Children)
    for (const TVarEntry& var : child.Vars)
      if (var.Key == u"Translation")
        translations.insert(translations.end(), var.Values.begin(), var.Values.end());
  return translations;
}

std::vector<TStringTable*> TVersionBlock::StringTables() {
  std::vector<TStringTable*> tables;
  for (TVersionChild& child : Children)
    for (TStringTable& table : child.Tables)
      tables.push_back(&table);
  return tables;
}

TStringTable& TVersionBlock::Table(std::u16string_view key) {
  for (TStringTable* table : StringTables())
    if (SameKey(table->Key, key)) return *table;
  // Indexes, not references: making a child moves the others.
  const auto kind_of = [&](TVersionChild::TKind kind, std::u16string_view name) {
    for (std::size_t i = 0; i < Children.size(); ++i)
      if (Children[i].Kind == kind) return i;
    TVersionChild& made = Children.emplace_back();
    made.Kind = kind;
    made.Key = name;
    return Children.size() - 1;
  };
  const std::size_t strings = kind_of(TVersionChild::TKind::StringFileInfo, u"StringFileInfo");
  Children[strings].Tables.push_back(TStringTable{std::u16string(key), {}, {}});
  // A string table is read in the language and code page its key names; a
  // key that names none brings no translation.
  const auto named = TableTranslation(key);
  if (!named) return Children[strings].Tables.back();
  const std::uint32_t translation = named->first | std::uint32_t{named->second} << 16;
  TVersionChild& vars = Children[kind_of(TVersionChild::TKind::VarFileInfo, u"VarFileInfo")];
  TVarEntry* entry = nullptr;
  for (TVarEntry& var : vars.Vars)
    if (var.Key == u"Translation") entry = &var;
  if (!entry) entry = &vars.Vars.emplace_back(TVarEntry{u"Translation", {}});
  if (std::find(entry->Values.begin(), entry->Values.end(), translation) == entry->Values.end())
    entry->Values.push_back(translation);
  return Children[strings].Tables.back();
}

void TVersionBlock::SetString(std::u16string_view name, std::u16string_view value,
                              std::optional<std::u16string_view> table) {
  std::vector<TStringTable*> tables;
  if (table)
    tables.push_back(&Table(*table));
  else
    tables = StringTables();
  if (tables.empty()) tables.push_back(&Table(TableKey(0x0409, 1200)));
  for (TStringTable* t : tables) {
    const auto it = std::find_if(t->Values.begin(), t->Values.end(),
                                 [&](const TVersionString& v) { return SameKey(v.Name, name); });
    if (it != t->Values.end())
      it->Value = value;
    else
      t->Values.push_back({std::u16string(name), std::u16string(value)});
  }
}

bool TVersionBlock::RemoveString(std::u16string_view name,
                                 std::optional<std::u16string_view> table) {
  bool removed = false;
  for (TStringTable* t : StringTables())
    if (!table || SameKey(t->Key, *table))
      removed = std::erase_if(t->Values,
                              [&](const TVersionString& v) { return SameKey(v.Name, name); }) > 0 ||
                removed;
  return removed;
}

std::optional<TFixedFileInfo> ReadFixedFileInfo(std::span<const std::byte> value) {
  if (value.size() < 52) return std::nullopt;
  std::array<std::uint32_t, 13> v;
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = U32(value, 4 * i);
  return TFixedFileInfo{v[0], v[1], v[2], v[3],  v[4],  v[5], v[6],
                        v[7], v[8], v[9], v[10], v[11], v[12]};
}

}  // namespace aafpack::platform
