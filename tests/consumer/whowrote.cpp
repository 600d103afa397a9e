// Reads the identification list of an AAF file, as an application checks
// what it wrote, or appends its own: whowrote [--append] FILE.aaf; or the
// identifications of an MXF file: whowrote --mxf FILE.mxf.
#include <aafpack/AAFFile.h>
#include <aafpack/AAFPack.h>
#include <aafpack/MXFFile.h>

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
  const bool append = argc == 3 && std::string(argv[1]) == "--append";
  const bool mxf = argc == 3 && std::string(argv[1]) == "--mxf";
  if (argc != 2 && !append && !mxf) return 2;
  const std::string path = argv[argc - 1];
  if (mxf) try {
      for (const aafpack::TAAFIdentification& id : aafpack::ReadMXFIdentifications(path))
        std::printf("%zu characters of company name\n",
                    id.CompanyName ? id.CompanyName->size() : 0);
      return 0;
    } catch (const aafpack::EMXFFileError& e) {
      std::printf("whowrote: %s\n", e.what());
      return 1;
    }
  try {
    if (append) {
      aafpack::TAAFProductIdent ident(nullptr);
      ident.SetAAFCompanyName(u"Consumer");
      ident.SetAAFProductName(u"whowrote");
      std::printf("appended identification %zu\n",
                  aafpack::AppendAAFIdentification(path, ident).Count);
    }
    for (const aafpack::TAAFIdentification& id : aafpack::ReadAAFIdentifications(path))
      std::printf("%zu characters of company name\n", id.CompanyName ? id.CompanyName->size() : 0);
  } catch (const aafpack::EAAFFileError& e) {
    std::printf("whowrote: %s\n", e.what());
    return 1;
  }
  return 0;
}
