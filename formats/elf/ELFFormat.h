// The ELF format's fields and the notes that carry version information.
// Shared by the ELF reader, the ELF stamp and resnote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/Bytes.h"

namespace aafpack::formats {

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

}  // namespace aafpack::formats
