// The PE format's fields and a compiled resource file's, by the names of
// their documentation: offsets into each structure, and their constants.
// Shared by the PE reader and the PE stamp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/Bytes.h"

namespace aafpack::formats {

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

// A compiled resource file (.res): entries of a header (DataSize,
// HeaderSize, TYPE, NAME, ...) and the data, each padded to 4 bytes; TYPE
// and NAME are 0xFFFF and a number, or text.
namespace res {
constexpr std::size_t kDataSize = 0, kHeaderSize = 4, kType = 8, kName = 12;
constexpr std::size_t kHeaderMin = 8;       // the two sizes
constexpr std::uint16_t kOrdinal = 0xFFFF;  // a number follows
}  // namespace res

}  // namespace aafpack::formats
