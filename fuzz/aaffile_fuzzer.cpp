// An AAF object's properties stream and a vector's index, as any bytes can
// make them: each is refused with its reason or read within its bytes, and
// every text and number of every property reads in either byte order.
#include <aafpack/AAFFile.h>

#include <cstdint>
#include <span>

#include "aaffile/AAFObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace aafpack;
  const auto bytes = std::as_bytes(std::span(data, size));
  try {
    const aaffile::TObjectProperties object(bytes, "properties");
    for (const aaffile::TStoredProperty& p : object.Properties()) {
      try {
        object.Text(p, "text");
      } catch (const EAAFFileError&) {
      }
      if (p.Value.size() >= 4) object.Number(p.Value, p.Value.size() - 4, 4);
    }
  } catch (const EAAFFileError&) {
  }
  for (const bool big : {false, true})
    try {
      for (std::uint32_t key : aaffile::ReadVectorIndex(bytes, big, "index").Keys)
        aaffile::ElementName("list", key);
    } catch (const EAAFFileError&) {
    }
  return 0;
}
