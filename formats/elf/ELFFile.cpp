/*
 * Finds notes in ELF files of either width and byte order, and builds the bytes of new ones. Read
 * checks the header and records width and byte order, which Field then uses to pick each field's
 * offset and size. FindNote walks the program headers, then the section headers, and both walks
 * pass the ranges they find to FromNotes, which parses the notes. The resulting TELFNote holds
 * file offsets, from which Descriptor and VersionBlock read the contents on demand.
 */
#include "formats/elf/ELFFile.h"

#include <algorithm>

namespace aafpack::formats {

const TELFNoteKind kVersionNote{elf::kVersionSection, elf::kVersionOwner, elf::kVersionNoteType};
const TELFNoteKind kPackageNote{elf::kPackageSection, elf::kPackageOwner, elf::kPackageNoteType};

TReadResult<TELFFile> TELFFile::Read(TByteReader& file) {
  using R = TReadResult<TELFFile>;
  // 64 bytes are read even for a 32-bit file, so a smaller file of that form is refused too.
  auto header = file.Read(0, elf::kHeaderSize);
  if (!header)
    return R::Failed(file.PastEnd() ? "the file is cut short within its ELF header"
                                    : "its ELF header does not read");
  if (U32(*header, 0) != elf::kMagic) return R::Failed("not an ELF file");
  const int cls = std::to_integer<int>((*header)[elf::kIdentClass]);
  if (cls != elf::kClass32 && cls != elf::kClass64)
    return R::Failed("its ELF header names neither 32 nor 64 bits");
  TELFFile elf;
  // Only borrowed: the reader must outlive this object, since later lookups read through it.
  elf.file_ = &file;
  elf.wide_ = cls == elf::kClass64;
  // Any value but kDataBigEndian is taken as little-endian.
  elf.big_ = std::to_integer<int>((*header)[elf::kIdentData]) == elf::kDataBigEndian;
  elf.header_ = std::move(*header);
  return elf;
}

// `base` is where the structure starts in `bytes`. The table walks check the entry size against
// the full structure first, so that a field stays within its entry.
std::uint64_t TELFFile::Field(std::span<const std::byte> bytes, std::uint64_t base,
                              const elf::TField& field) const {
  return Get(bytes, static_cast<std::size_t>(base) + (wide_ ? field.At64 : field.At32),
             wide_ ? field.Size64 : field.Size32, big_);
}

std::optional<TELFNote> TELFFile::FindNote(const TELFNoteKind& kind) const {
  // Headers that are absent or do not read give nullopt just as a missing note does, so the
  // sections are still tried.
  if (auto note = FromSegments(kind)) return note;
  return FromSections(kind);
}

std::optional<std::vector<std::byte>> TELFFile::Descriptor(const TELFNote& note) const {
  return file_->Read(note.DescAt, note.DescSize);
}

std::vector<std::byte> TELFFile::VersionBlock(const TELFNote& note) const {
  auto block = Descriptor(note).value_or(std::vector<std::byte>());
  // The block starts with its own length in 2 bytes. A 900-byte block stored with 1024 reserved
  // gives a 1924-byte descriptor; the length reads 900, the rest is zeros, and 900 bytes come
  // back. If any later byte is not zero, the descriptor is returned whole.
  const std::size_t length = block.size() >= 2 ? U16(block, 0) : block.size();
  if (length >= 6 && length < block.size() &&
      std::all_of(block.begin() + std::ptrdiff_t(length), block.end(),
                  [](std::byte b) { return b == std::byte{0}; }))
    block.resize(length);
  return block;
}

std::optional<TELFNote> TELFFile::FromSegments(const TELFNoteKind& kind) const {
  const std::uint64_t off = Field(header_, 0, elf::kPhoff);
  const std::uint64_t entsize = Field(header_, 0, elf::kPhentsize);
  const std::uint64_t num = Field(header_, 0, elf::kPhnum);
  // An offset of 0 means there is no table. Entries larger than the known structure are accepted,
  // as entsize is the stride.
  if (!off || entsize < (wide_ ? elf::kPhdrSize64 : elf::kPhdrSize32)) return std::nullopt;
  // Both factors are 16-bit fields, so the product cannot overflow.
  const auto table = file_->Read(off, entsize * num);
  if (!table) return std::nullopt;
  for (std::uint64_t i = 0; i < num; ++i) {
    const std::uint64_t base = i * entsize;
    if (Field(*table, base, elf::kPType) != elf::kPtNote) continue;
    auto note = FromNotes(Field(*table, base, elf::kPOffset), Field(*table, base, elf::kPFilesz),
                          Field(*table, base, elf::kPAlign), kind);
    if (note) {
      note->Where = "a PT_NOTE segment";
      return note;
    }
  }
  return std::nullopt;
}

std::optional<TELFNote> TELFFile::FromSections(const TELFNoteKind& kind) const {
  const std::uint64_t off = Field(header_, 0, elf::kShoff);
  const std::uint64_t entsize = Field(header_, 0, elf::kShentsize);
  const std::uint64_t num = Field(header_, 0, elf::kShnum);
  const std::uint64_t strndx = Field(header_, 0, elf::kShstrndx);
  // strndx must be a valid index, as the name table's own header is looked up with it below; this
  // also refuses a count of 0.
  if (!off || entsize < (wide_ ? elf::kShdrSize64 : elf::kShdrSize32) || strndx >= num)
    return std::nullopt;
  const auto table = file_->Read(off, entsize * num);
  if (!table) return std::nullopt;
  const auto field = [&](std::uint64_t i, const elf::TField& f) {
    return Field(*table, i * entsize, f);
  };
  const auto names = file_->Read(field(strndx, elf::kShOffset), field(strndx, elf::kShSize));
  if (!names) return std::nullopt;
  const std::string_view want = kind.Section;
  for (std::uint64_t i = 0; i < num; ++i) {
    const std::uint64_t name = field(i, elf::kShName);
    // The name is compared with its NUL, so that ".note.package2" does not match ".note.package":
    // 14 bytes are compared for the 13 characters. The size tests come first to keep those bytes
    // within the table. The byte after kind.Section is read as well, so it must view a
    // NUL-terminated string, as the elf constants do.
    if (field(i, elf::kShType) != elf::kShtNote || name > names->size() ||
        names->size() - name <= want.size() ||
        std::string_view(reinterpret_cast<const char*>(names->data()) + name, want.size() + 1) !=
            std::string_view(want.data(), want.size() + 1))
      continue;
    auto note = FromNotes(field(i, elf::kShOffset), field(i, elf::kShSize),
                          field(i, elf::kShAddralign), kind);
    if (note) {
      note->Where = "the section " + std::string(want);
      return note;
    }
  }
  return std::nullopt;
}

// The first note of `kind` among the notes at [offset, offset + size).
std::optional<TELFNote> TELFFile::FromNotes(std::uint64_t offset, std::uint64_t size,
                                            std::uint64_t align, const TELFNoteKind& kind) const {
  // More notes than any file links in is damage.
  constexpr std::uint64_t kMaxNotes = std::uint64_t{4} << 20;
  // 4 MiB itself still passes; the test stands before the read, so a damaged size allocates
  // nothing.
  if (size > kMaxNotes) return std::nullopt;
  const auto notes = file_->Read(offset, size);
  if (!notes) return std::nullopt;
  const std::uint64_t pad = align == 8 ? 8 : 4;
  const auto up = [pad](std::uint64_t n) { return (n + pad - 1) / pad * pad; };
  const std::uint64_t total = notes->size();
  // `at` never exceeds `total`, so the subtraction cannot wrap, and each round moves on by at
  // least the 12-byte header, so the loop ends.
  for (std::uint64_t at = 0; total - at >= elf::kNoteHeaderSize;) {
    const auto p = static_cast<std::size_t>(at);
    const std::uint64_t namesz = Get(*notes, p + elf::kNoteNameSize, 4, big_);
    const std::uint64_t descsz = Get(*notes, p + elf::kNoteDescSize, 4, big_);
    const std::uint64_t type = Get(*notes, p + elf::kNoteType, 4, big_);
    const std::uint64_t name = at + elf::kNoteHeaderSize;
    // Lengths are compared with what is left instead of being added to offsets. A length that runs
    // past the end stops the walk, because the next note can no longer be located.
    if (namesz > total - name) break;
    const std::uint64_t desc = name + up(namesz);
    if (desc > total || descsz > total - desc) break;
    // namesz counts the owner's NUL, as kind.Owner does.
    if (type == kind.Type && namesz == kind.Owner.size() &&
        std::string_view(reinterpret_cast<const char*>(notes->data()) + name, namesz) == kind.Owner)
      return TELFNote{offset + at, offset + desc, descsz, std::min(up(descsz), total - desc), {}};
    // The last note may lack its padding, so the step is held to `total`.
    at = std::min(total, desc + up(descsz));
  }
  return std::nullopt;
}

// The sizes in the header are the unpadded ones. For kVersionNote with a 10-byte descriptor, 12 +
// 12 bytes need no padding, and the descriptor brings 34, padded to 36, while descsz stays 10.
std::vector<std::byte> ELFNoteFor(const TELFNoteKind& kind, std::span<const std::byte> desc,
                                  bool big) {
  std::vector<std::byte> note(elf::kNoteHeaderSize);
  const auto put = [&](std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i)
      note[at + std::size_t(i)] = std::byte((v >> (8 * (big ? 3 - i : i))) & 0xFF);
  };
  put(elf::kNoteNameSize, kind.Owner.size());
  put(elf::kNoteDescSize, desc.size());
  put(elf::kNoteType, kind.Type);
  for (char c : kind.Owner)
    note.push_back(std::byte(c));
  note.resize((note.size() + 3) & ~std::size_t{3});
  note.insert(note.end(), desc.begin(), desc.end());
  note.resize((note.size() + 3) & ~std::size_t{3});
  return note;
}

std::vector<std::byte> VersionNoteDescriptor(std::span<const std::byte> block,
                                             std::size_t reserve) {
  std::vector<std::byte> desc(block.begin(), block.end());
  // These zeros count in descsz, unlike the padding of ELFNoteFor, so they belong to the note's
  // Room. With no reserve the block is left unpadded here.
  if (reserve) desc.resize((block.size() + reserve + 3) & ~std::size_t{3});
  return desc;
}

}  // namespace aafpack::formats
