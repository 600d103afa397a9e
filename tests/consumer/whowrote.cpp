// Reads the identification list of an AAF file, as an application checks
// what it wrote: whowrote FILE.aaf.
#include <aafpack/AAFFile.h>

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  try {
    for (const aafpack::TAAFIdentification& id : aafpack::ReadAAFIdentifications(argv[1]))
      std::printf("%zu characters of company name\n", id.CompanyName ? id.CompanyName->size() : 0);
  } catch (const aafpack::EAAFFileError& e) {
    std::printf("whowrote: %s\n", e.what());
    return 1;
  }
  return 0;
}
