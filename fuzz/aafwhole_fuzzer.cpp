// A whole AAF file as any bytes can make it, read from memory: the compound
// file (header, DIFAT, FAT, directory, mini FAT, mini stream) and the AAF
// objects in it. Each is read within its bytes or refused with its reason;
// what reads is printed as aafident aaf prints it.
#include <aafpack/AAFFile.h>

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace aafpack;
  try {
    const TAAFFile file = ReadAAFFile(std::as_bytes(std::span(data, size)));
    for (const TAAFIdentification& id : file.Identifications)
      if (id.CompanyName && id.CompanyName->size() > size) __builtin_trap();
  } catch (const EAAFFileError&) {
  }
  return 0;
}
