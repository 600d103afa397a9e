// Where an AAF file keeps its Header and its identification list, as the
// reader finds them: what the writer of an identification changes.
#pragma once

#include <aafpack/AAFFile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/cfb/CompoundFile.h"

namespace aafpack::aaffile {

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
    std::vector<std::byte> Index;  ///< the index stream
    std::vector<std::uint32_t> Keys;
  };
  std::optional<TList> List;
};

/// Reads the Header and the identification list of the AAF file `file`
/// (ReadAAFFile's reading), and where `layout` is given, where they are.
/// Raises EAAFFileError.
TAAFFile ReadObjects(formats::TCompoundFile& file, TAAFLayout* layout);

}  // namespace aafpack::aaffile
