#include "formats/pe/PEImage.h"

#include <algorithm>
#include <cstring>

#include "formats/pe/PEFormat.h"

namespace aafpack::formats {

// The name is padded with NULs to 8 bytes, so ".rsrc" matches only if the three bytes after it are
// zeros. A longer name never matches, even where its first 8 characters do.
bool TPESection::Named(std::string_view name) const {
  std::array<char, 8> padded{};
  std::copy_n(name.begin(), std::min(name.size(), padded.size()), padded.begin());
  return name.size() <= padded.size() && padded == Name;
}

// A name of exactly 8 characters has no NUL, and is then taken whole.
std::string TPESection::NameText() const {
  return std::string(Name.data(), std::find(Name.begin(), Name.end(), '\0'));
}

TDataDirectory TPEHeader::Directory(TDirectory d) const {
  return Holds(d) ? Directories[static_cast<std::size_t>(d)] : TDataDirectory{};
}

void TPEHeader::SetDirectory(TDirectory d, TDataDirectory value) {
  // at() throws std::out_of_range for a directory that the header has no slot for; this never adds
  // one.
  Directories.at(static_cast<std::size_t>(d)) = value;
}

namespace {

// The optional header's fields at the same offsets in both forms.
constexpr std::pair<std::size_t, std::uint32_t TPEHeader::*> kOptionalFields[] = {
    {pe::kSizeOfInitializedData, &TPEHeader::SizeOfInitializedData},
    {pe::kAddressOfEntryPoint, &TPEHeader::AddressOfEntryPoint},
    {pe::kSectionAlignment, &TPEHeader::SectionAlignment},
    {pe::kFileAlignment, &TPEHeader::FileAlignment},
    {pe::kSizeOfImage, &TPEHeader::SizeOfImage},
    {pe::kSizeOfHeaders, &TPEHeader::SizeOfHeaders},
    {pe::kCheckSum, &TPEHeader::CheckSum}};

// A section header's fields.
constexpr std::pair<std::size_t, std::uint32_t TPESection::*> kSectionFields[] = {
    {pe::kVirtualSize, &TPESection::VirtualSize},
    {pe::kVirtualAddress, &TPESection::VirtualAddress},
    {pe::kSizeOfRawData, &TPESection::SizeOfRawData},
    {pe::kPointerToRawData, &TPESection::PointerToRawData},
    {pe::kCharacteristics, &TPESection::Characteristics}};

// 12 - 4 = 8: the pe constants count from the signature, whose 4 bytes stand before the file
// header.
constexpr std::size_t kSymbolTableAt = pe::kPointerToSymbolTable - 4;  // from the file header

}  // namespace

// --- reading -----------------------------------------------------------------------

TReadResult<TPEImage> TPEImage::Read(TByteReader& file) {
  using R = TReadResult<TPEImage>;
  const auto cut = [&](const char* otherwise) {
    return R::Failed(file.PastEnd() ? "the headers run past the end of the file" : otherwise);
  };
  const auto dos = file.Read(0, pe::kDosHeaderSize);
  if (!dos || U16(*dos, 0) != pe::kDosMagic) return cut("not a PE executable");
  const std::uint64_t at = U32(*dos, pe::kLfanew);
  const auto header = file.Read(at, pe::kHeadersSize);
  // "PE", as the system's version library compares the signature.
  if (!header || U16(*header, 0) != pe::kSignature) return cut("not a PE executable");
  const std::uint16_t sections = U16(*header, pe::kNumberOfSections);
  const std::uint16_t optional_size = U16(*header, pe::kSizeOfOptionalHeader);
  TPEImage image;
  image.file_ = &file;
  image.optional_at_ = at + pe::kHeadersSize;
  // The section table follows the optional header by its declared size, not by the size of a known
  // structure.
  image.table_at_ = image.optional_at_ + optional_size;
  // Read from offset 0, so that an index into headers_ is also a file offset; CheckSumAt,
  // SectionTableEnd and WriteHeaders rely on that.
  auto headers = file.Read(0, image.table_at_ + std::uint64_t{sections} * pe::kSectionHeaderSize);
  if (!headers) return cut("its section table does not read");
  // The magic takes 2 bytes, so this must come before it is read.
  if (optional_size < 2) return R::Failed("its optional header is too small");
  image.headers_ = std::move(*headers);
  const std::span<const std::byte> h = image.headers_;
  const std::uint16_t magic = U16(h, image.optional_at_);
  // 0 stands for an unknown magic, refused below before any offset made from it is used.
  const std::size_t count_at = magic == pe::kOptionalMagic32   ? pe::kNumberOfRvaAndSizes32
                               : magic == pe::kOptionalMagic64 ? pe::kNumberOfRvaAndSizes64
                                                               : 0;
  const std::size_t directories_at = count_at + pe::kNumberOfRvaAndSizesSize;
  if (!count_at) return R::Failed("its optional header is neither PE32 nor PE32+");
  // The directories start at 96 in PE32 and 112 in PE32+. This check therefore also covers the
  // fields of kOptionalFields, the last of which ends at 68.
  if (optional_size < directories_at) return R::Failed("its optional header is too small");
  image.directories_at_ = image.optional_at_ + directories_at;
  // Only the directories that the optional header holds count.
  image.ReadFields(std::min<std::uint32_t>(
      U32(h, image.optional_at_ + count_at),
      static_cast<std::uint32_t>((optional_size - directories_at) / pe::kDataDirectorySize)));
  return image;
}

// `directories` is already cut to what fits: a PE32+ optional header of 240 bytes holds (240 -
// 112) / 8 = 16, whatever larger count it states. That keeps the reads below within headers_.
void TPEImage::ReadFields(std::uint32_t directories) {
  const std::span<const std::byte> h = headers_;
  header_.PointerToSymbolTable = U32(h, optional_at_ - pe::kHeadersSize + 4 + kSymbolTableAt);
  for (const auto& [offset, field] : kOptionalFields)
    header_.*field = U32(h, optional_at_ + offset);
  for (std::uint32_t i = 0; i < directories; ++i) {
    const std::uint64_t d = directories_at_ + i * pe::kDataDirectorySize;
    header_.Directories.push_back(
        {U32(h, d + pe::kDirectoryVirtualAddress), U32(h, d + pe::kDirectorySize)});
  }
  // headers_ ends exactly where the section table does, so its size bounds the loop.
  for (std::uint64_t s = table_at_; s < headers_.size(); s += pe::kSectionHeaderSize) {
    TPESection& section = sections_.emplace_back();
    for (std::size_t c = 0; c < section.Name.size(); ++c)
      section.Name[c] = static_cast<char>(h[s + c]);
    for (const auto& [offset, field] : kSectionFields)
      section.*field = U32(h, s + offset);
  }
}

std::uint64_t TPEImage::CheckSumAt() const {
  return optional_at_ + pe::kCheckSum;
}

std::uint64_t TPEImage::SectionTableEnd(std::size_t count) const {
  return table_at_ + count * pe::kSectionHeaderSize;
}

// Each pair is the file offset of an entry's pointer field and the value found there, so that a
// caller can rewrite the field in place. With the directory at 0x600, the second entry's field is
// at 0x600 + 28 + 24 = 0x634. The list is empty if the directory is absent or does not lie wholly
// in the file, and a partial last entry is ignored.
std::vector<std::pair<std::uint64_t, std::uint32_t>> TPEImage::DebugDataPointers() const {
  const TDataDirectory debug = header_.Directory(TDirectory::Debug);
  const auto at = debug.Size ? FileOffset(debug.VirtualAddress, debug.Size) : std::nullopt;
  const auto entries = at ? file_->Read(*at, debug.Size) : std::nullopt;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pointers;
  if (!entries) return pointers;
  for (std::size_t i = 0; i + pe::kDebugDirectorySize <= entries->size();
       i += pe::kDebugDirectorySize)
    pointers.emplace_back(*at + i + pe::kDebugPointerToRawData,
                          U32(*entries, i + pe::kDebugPointerToRawData));
  return pointers;
}

std::vector<std::pair<std::uint64_t, std::uint32_t>> TPEImage::DebugData() const {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> data;
  for (const auto& [at, pointer] : DebugDataPointers()) {
    // SizeOfData stands 8 bytes before PointerToRawData.
    const auto size = file_->Read(at - 8, 4);
    if (size && pointer && U32(*size, 0)) data.emplace_back(pointer, U32(*size, 0));
  }
  return data;
}

std::string TPEImage::SectionName(const TPESection& section) const {
  const std::string name = section.NameText();
  if (name.size() < 2 || name[0] != '/' || !header_.PointerToSymbolTable) return name;
  std::uint64_t offset = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return name;
    offset = offset * 10 + std::uint64_t(name[i] - '0');
  }
  // The string table follows the symbols, 18 bytes each; its first 4 bytes
  // are its size.
  const std::uint64_t symbols =
      U32(headers_, optional_at_ - pe::kHeadersSize + 4 + kSymbolTableAt + 4);
  const std::uint64_t table = header_.PointerToSymbolTable + symbols * 18;
  if (offset < 4) return name;
  constexpr std::uint64_t kLongest = 256;
  const std::uint64_t size = file_->Size();
  if (table + offset >= size) return name;
  const auto bytes = file_->Read(table + offset, std::min(kLongest, size - table - offset));
  if (!bytes) return name;
  std::string text;
  for (const std::byte b : *bytes) {
    if (b == std::byte{0}) return text.empty() ? name : text;
    text += static_cast<char>(b);
  }
  return name;
}

// The longer table must end before the headers' declared size and before the first raw data. With
// the table at 392 and 5 sections, one more ends it at 392 + 6 * 40 = 632, which fits in 1024.
// Sections without raw data are skipped, as their pointer locates nothing.
bool TPEImage::RoomForSections(std::size_t count) const {
  const std::uint64_t end = SectionTableEnd(sections_.size() + count);
  std::uint64_t first_raw = header_.SizeOfHeaders;
  for (const TPESection& s : sections_)
    if (s.SizeOfRawData) first_raw = std::min<std::uint64_t>(first_raw, s.PointerToRawData);
  if (end > first_raw) return false;
  // Other data may stand between the table and the first section, so the space must be zeros as
  // well.
  return file_->Zeros(SectionTableEnd(), end - SectionTableEnd());
}

// Starting from SizeOfHeaders gives an image without raw data an end too. The file's size caps the
// result where a section claims more than the file has.
std::uint64_t TPEImage::ImageEnd() const {
  std::uint64_t end = header_.SizeOfHeaders;
  for (const TPESection& s : sections_)
    if (s.SizeOfRawData) end = std::max(end, s.RawEnd());
  return std::min(end, file_->Size());
}

// --- writing -----------------------------------------------------------------------

std::vector<std::byte> TPEImage::WriteHeaders(const TPEHeader& header,
                                              const std::vector<TPESection>& sections) const {
  // Starting from the original bytes preserves what is not modelled, such as the DOS stub.
  // CheckSum is written as given, not computed, and whether a longer table fits is for
  // RoomForSections to tell.
  std::vector<std::byte> out = headers_;
  out.resize(table_at_ + sections.size() * pe::kSectionHeaderSize);
  const std::uint64_t file_header = optional_at_ - pe::kHeadersSize + 4;
  Put(out, file_header + pe::kNumberOfSections - 4, sections.size(), 2);
  Put(out, file_header + kSymbolTableAt, header.PointerToSymbolTable, 4);
  for (const auto& [offset, field] : kOptionalFields)
    Put(out, optional_at_ + offset, header.*field, 4);
  // The count runs over the file's own directories, since the stored number of them is not
  // rewritten: extra ones in `header` are ignored, and too few make at() throw.
  for (std::size_t i = 0; i < header_.Directories.size(); ++i) {
    const std::uint64_t d = directories_at_ + i * pe::kDataDirectorySize;
    Put(out, d + pe::kDirectoryVirtualAddress, header.Directories.at(i).VirtualAddress, 4);
    Put(out, d + pe::kDirectorySize, header.Directories.at(i).Size, 4);
  }
  // The 12 bytes of a section header between PointerToRawData and Characteristics are not written
  // and keep what that slot held. Sections should therefore stay in their order, with new ones at
  // the end, where the slot is zeros.
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::uint64_t s = table_at_ + i * pe::kSectionHeaderSize;
    for (std::size_t c = 0; c < sections[i].Name.size(); ++c)
      out[s + c] = std::byte(sections[i].Name[c]);
    for (const auto& [offset, field] : kSectionFields)
      Put(out, s + offset, sections[i].*field, 4);
  }
  return out;
}

// --- addresses ---------------------------------------------------------------------

const TPESection* TPEImage::SectionOf(std::uint32_t rva) const {
  // Searched from the back, so the last section wins where two overlap. Comparing the distance
  // with Extent() avoids a sum that could wrap.
  for (auto s = sections_.rbegin(); s != sections_.rend(); ++s)
    if (rva >= s->VirtualAddress && rva - s->VirtualAddress < s->Extent()) return &*s;
  return nullptr;
}

// The whole range must be backed by raw data. With VirtualAddress 0x3000, PointerToRawData 0x1200
// and SizeOfRawData 0x400, rva 0x3010 maps to 0x1210 for 0x20 bytes, but 0x400 bytes give nullopt,
// as only 0x3F0 remain.
std::optional<std::uint64_t> TPEImage::FileOffset(std::uint32_t rva, std::uint32_t size) const {
  const TPESection* s = SectionOf(rva);
  if (!s) return std::nullopt;
  const std::uint32_t into = rva - s->VirtualAddress;
  if (into >= s->SizeOfRawData || size > s->SizeOfRawData - into) return std::nullopt;
  const std::uint64_t at = std::uint64_t{s->PointerToRawData} + into;
  // A section header can point past the end of a truncated file.
  if (at > file_->Size() || size > file_->Size() - at) return std::nullopt;
  return at;
}

std::optional<std::vector<std::byte>> TPEImage::ReadImage(std::uint32_t rva,
                                                          std::uint32_t size) const {
  const TPESection* s = SectionOf(rva);
  if (!s) return std::nullopt;
  const std::uint32_t into = rva - s->VirtualAddress;
  // The result may be shorter than asked, as it stops at the section's extent. SectionOf
  // guarantees that `into` is below the extent, so this cannot wrap.
  size = std::min(size, s->Extent() - into);
  // What lies past the raw data reads as zeros, as in a loaded image. With an extent of 0x500, raw
  // data of 0x400 and `into` at 0x3F0, a request for 0x20 bytes reads 0x10 and the resize below
  // adds 0x10 zeros.
  const std::uint32_t raw = into < s->SizeOfRawData ? std::min(size, s->SizeOfRawData - into) : 0;
  auto bytes = raw ? file_->Read(std::uint64_t{s->PointerToRawData} + into, raw)
                   : std::optional<std::vector<std::byte>>(std::in_place);
  if (bytes) bytes->resize(size);
  return bytes;
}

}  // namespace aafpack::formats
