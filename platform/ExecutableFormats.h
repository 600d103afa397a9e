// The fields of the executable formats that version information lives in,
// by the names of their documentation: offsets into each structure, and the
// formats' constants; and the byte readers of both. Shared by the readers and
// the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace aafpack::platform {

/// The `size`-byte number at `at` of `b`, little-endian unless `big`.
inline std::uint64_t Get(std::span<const std::byte> b, std::size_t at, int size, bool big = false) {
  std::uint64_t v = 0;
  for (int i = 0; i < size; ++i)
    v |= std::to_integer<std::uint64_t>(b[at + std::size_t(i)]) << (8 * (big ? size - 1 - i : i));
  return v;
}
inline std::uint16_t U16(std::span<const std::byte> b, std::size_t at) {
  return static_cast<std::uint16_t>(Get(b, at, 2));
}
inline std::uint32_t U32(std::span<const std::byte> b, std::size_t at) {
  return static_cast<std::uint32_t>(Get(b, at, 4));
}

// The PE format's fields, by the names of its documentation: offsets into
// each structure, and its constants.
namespace pe {
constexpr std::uint16_t kDosMagic = 0x5A4D;  // IMAGE_DOS_SIGNATURE, "MZ"
constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kLfanew = 0x3C;         // e_lfanew: where the PE header stands
constexpr std::uint16_t kSignature = 0x4550;  // "PE", its first two bytes
// The signature and IMAGE_FILE_HEADER.
constexpr std::size_t kNumberOfSections = 4 + 2;
constexpr std::size_t kSizeOfOptionalHeader = 4 + 16;
constexpr std::size_t kPointerToSymbolTable = 4 + 8;  // the COFF symbol table: a file offset
constexpr std::size_t kHeadersSize = 4 + 20;
// IMAGE_OPTIONAL_HEADER32 and 64: the magic, then where the data directories start.
constexpr std::uint16_t kOptionalMagic32 = 0x10B, kOptionalMagic64 = 0x20B;
constexpr std::size_t kNumberOfRvaAndSizes32 = 92, kNumberOfRvaAndSizes64 = 108;
constexpr std::size_t kNumberOfRvaAndSizesSize = 4;  // the count, then the directories
constexpr std::size_t kDataDirectorySize = 8;        // VirtualAddress, Size
constexpr std::size_t kDirectoryVirtualAddress = 0, kDirectorySize = 4;
constexpr std::size_t kDirectoryEntryResource = 2;
// IMAGE_SECTION_HEADER.
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kVirtualSize = 8, kVirtualAddress = 12, kSizeOfRawData = 16,
                      kPointerToRawData = 20;
// IMAGE_RESOURCE_DIRECTORY, its entries and IMAGE_RESOURCE_DATA_ENTRY.
constexpr std::size_t kResourceDirectorySize = 16;
constexpr std::size_t kNumberOfNamedEntries = 12, kNumberOfIdEntries = 14;
constexpr std::size_t kResourceEntrySize = 8;  // Name or ID, OffsetToData
constexpr std::size_t kEntryName = 0, kEntryOffsetToData = 4;
constexpr std::uint32_t kNameIsString = 0x80000000u;
constexpr std::uint32_t kDataIsDirectory = 0x80000000u;
constexpr std::uint32_t kOffsetMask = 0x7FFFFFFFu;
constexpr std::size_t kResourceDataEntrySize = 16;
constexpr std::size_t kDataOffsetToData = 0, kDataSize = 4, kDataCodePage = 8, kDataReserved = 12;
constexpr std::uint32_t kRtVersion = 16;     // RT_VERSION
constexpr std::uint32_t kVsVersionInfo = 1;  // VS_VERSION_INFO, the name read
constexpr std::uint32_t kLangNeutral = 0, kLangEnglishUS = 0x0409;
// More of IMAGE_OPTIONAL_HEADER, at the same offsets in both forms.
constexpr std::size_t kSizeOfInitializedData = 8, kAddressOfEntryPoint = 16;
constexpr std::size_t kSectionAlignment = 32, kFileAlignment = 36;
constexpr std::size_t kSizeOfImage = 56, kSizeOfHeaders = 60, kCheckSum = 64;
constexpr std::size_t kDirectoryEntrySecurity = 4;  // the certificate table: a file offset
constexpr std::size_t kDirectoryEntryBaseReloc = 5;
constexpr std::size_t kDirectoryEntryDebug = 6;
// IMAGE_DEBUG_DIRECTORY: its data's file offset.
constexpr std::size_t kDebugDirectorySize = 28, kDebugPointerToRawData = 24;
// More of IMAGE_SECTION_HEADER.
constexpr std::size_t kCharacteristics = 36;
constexpr std::uint32_t kScnInitializedData = 0x00000040, kScnMemRead = 0x40000000;
}  // namespace pe

// The ELF format's fields, by the names that the format's own headers give them.
namespace elf {
constexpr std::uint32_t kMagic = 0x464C457F;            // ELFMAG, "\x7F" "ELF", read little-endian
constexpr std::size_t kIdentClass = 4, kIdentData = 5;  // EI_CLASS, EI_DATA
constexpr int kClass32 = 1, kClass64 = 2;               // ELFCLASS32, ELFCLASS64
constexpr int kDataBigEndian = 2;                       // ELFDATA2MSB
constexpr std::size_t kHeaderSize = 64;                 // Elf64_Ehdr, the larger
// A field of a structure: its offset and size in the 32-bit and 64-bit forms.
struct TField {
  std::size_t At32, At64;
  int Size32, Size64;
};
// Elf32_Ehdr, Elf64_Ehdr.
constexpr TField kPhoff{0x1C, 0x20, 4, 8}, kShoff{0x20, 0x28, 4, 8};
constexpr TField kPhentsize{0x2A, 0x36, 2, 2}, kPhnum{0x2C, 0x38, 2, 2};
constexpr TField kShentsize{0x2E, 0x3A, 2, 2}, kShnum{0x30, 0x3C, 2, 2};
constexpr TField kShstrndx{0x32, 0x3E, 2, 2};
// Elf32_Phdr, Elf64_Phdr.
constexpr std::uint64_t kPhdrSize32 = 32, kPhdrSize64 = 56;
constexpr TField kPType{0, 0, 4, 4}, kPOffset{4, 8, 4, 8}, kPFilesz{16, 32, 4, 8},
    kPAlign{28, 48, 4, 8};
constexpr std::uint64_t kPtNote = 4;  // PT_NOTE
// Elf32_Shdr, Elf64_Shdr.
constexpr std::uint64_t kShdrSize32 = 40, kShdrSize64 = 64;
constexpr TField kShName{0, 0, 4, 4}, kShType{4, 4, 4, 4}, kShFlags{8, 8, 4, 8},
    kShOffset{16, 24, 4, 8}, kShSize{20, 32, 4, 8}, kShAddralign{32, 48, 4, 8};
constexpr std::uint64_t kShtNote = 7;   // SHT_NOTE
constexpr std::uint64_t kShfAlloc = 2;  // SHF_ALLOC
// Elf_Nhdr: namesz, descsz, type; then the name and the descriptor, each padded.
constexpr std::uint64_t kNoteHeaderSize = 12;
constexpr std::size_t kNoteNameSize = 0, kNoteDescSize = 4, kNoteType = 8;
// The note that carries version information.
constexpr std::string_view kVersionSection = ".note.versioninfo";
constexpr std::string_view kVersionOwner{"VERSIONINFO\0", 12};
constexpr std::uint64_t kVersionNoteType = 16;
// The package metadata note that distributions link in (linkers' --package-metadata).
constexpr std::string_view kPackageSection = ".note.package";
constexpr std::string_view kPackageOwner{"FDO\0", 4};
constexpr std::uint64_t kPackageNoteType = 0xcafe1a7e;
}  // namespace elf

// A compiled resource file (.res): entries of a header (DataSize,
// HeaderSize, TYPE, NAME, ...) and the data, each padded to 4 bytes; TYPE
// and NAME are 0xFFFF and a number, or text.
namespace res {
constexpr std::size_t kDataSize = 0, kHeaderSize = 4, kType = 8, kName = 12;
constexpr std::size_t kHeaderMin = 8;       // the two sizes
constexpr std::uint16_t kOrdinal = 0xFFFF;  // a number follows
}  // namespace res

}  // namespace aafpack::platform
