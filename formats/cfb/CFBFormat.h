// The compound file's fields: where the header and a directory entry keep
// each of theirs, and the sizes the format fixes. Shared by the reader and
// the writer of a change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace aafpack::formats::cfb {

// The header, the file's first 512 bytes.
constexpr std::array<unsigned char, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                     0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512, kClassIDAt = 0x08, kMajorVersionAt = 0x1A,
                      kSectorShiftAt = 0x1E, kDirectorySectorsAt = 0x28, kFATSectorsAt = 0x2C,
                      kDirectoryStartAt = 0x30, kMiniCutoffAt = 0x38, kMiniFATStartAt = 0x3C,
                      kMiniFATSectorsAt = 0x40, kDIFATStartAt = 0x44, kDIFATSectorsAt = 0x48,
                      kHeaderDIFATAt = 0x4C, kHeaderDIFATCount = 109;
// A directory entry.
constexpr std::size_t kEntrySize = 128, kNameLengthAt = 0x40, kTypeAt = 0x42, kColourAt = 0x43,
                      kLeftAt = 0x44, kRightAt = 0x48, kChildAt = 0x4C, kEntryClassAt = 0x50,
                      kStartAt = 0x74, kSizeAt = 0x78;
constexpr std::uint32_t kMiniSectorSize = 64;
// A name's room in an entry: 31 units and its NUL, 64 bytes.
constexpr std::size_t kNameUnits = 32;
// Sector numbers with a meaning of their own; every number above kMaxSector
// is a mark. What the FAT marks its own sectors and the DIFAT's with.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kNoStream = 0xFFFFFFFF,
                        kMaxSector = 0xFFFFFFFA;
constexpr std::uint32_t kFATSectorMark = 0xFFFFFFFD, kDIFATSectorMark = 0xFFFFFFFC;
// What a mini FAT sector or a FAT sector added is filled with: every entry free.
constexpr std::byte kFreeFill{0xFF};

}  // namespace aafpack::formats::cfb
