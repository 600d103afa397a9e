// Where an AAF file keeps its Header and its identification list, as the
// reader finds them: what the writer of an identification changes.
#pragma once

#include <aafpack/AAFFile.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aaffile/AAFObjects.h"
#include "formats/cfb/CompoundFile.h"

namespace aafpack::aaffile {

/// A class ID as a storage stores it.
using TClassID = std::array<std::byte, 16>;
constexpr TClassID ClassID(std::array<unsigned char, 16> bytes) {
  TClassID id{};
  for (std::size_t i = 0; i < 16; ++i)
    id[i] = std::byte{bytes[i]};
  return id;
}
/// The class of AAF's root object and of an Identification.
inline constexpr TClassID kRootClass = ClassID({0xa5, 0x98, 0xb3, 0xb3, 0x90, 0x1c, 0xd4, 0x11,
                                                0x80, 0x53, 0x08, 0x00, 0x36, 0x21, 0x08, 0x04});
inline constexpr TClassID kIdentificationClass =
    ClassID({0x01, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x00, 0x30, 0x06, 0x0e, 0x2b, 0x34, 0x02, 0x06,
             0x01, 0x01});

/// Root pids, Header pids (the Identification's are kAAFIdentificationProperties').
inline constexpr std::uint16_t kRootHeader = 0x0002;
inline constexpr std::uint16_t kByteOrder = 0x3B01, kLastModified = 0x3B02, kVersion = 0x3B05,
                               kIdentificationList = 0x3B06, kObjectModelVersion = 0x3B07,
                               kOperationalPattern = 0x3B09;
/// The name the SDK gives the identification list's collection.
inline constexpr char16_t kListName[] = u"Identifi-ionList-3b06";

/// The Header's storage and streams.
struct TAAFLayout {
  std::uint32_t Header = 0;  ///< the Header's storage
  std::uint32_t HeaderPropertiesEntry = 0;
  std::vector<std::byte> HeaderProperties;  ///< its `properties` stream
  bool BigEndian = false;                   ///< the Header's byte order
  /// The identification list, where the Header has one.
  struct TList {
    std::string Name;  ///< the collection's name, "Identifi-ionList-3b06"
    std::uint32_t IndexEntry = 0;
    TVectorIndex Index;  ///< its index stream
  };
  std::optional<TList> List;
};

/// Reads the Header and the identification list of the AAF file `file`
/// (ReadAAFFile's reading), and where `layout` is given, where they are.
/// Raises EAAFFileError.
TAAFFile ReadObjects(formats::TCompoundFile& file, TAAFLayout* layout);

}  // namespace aafpack::aaffile
