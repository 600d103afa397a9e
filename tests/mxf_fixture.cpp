// Writes the MXF files on which the readers no one here wrote part from the
// file, into DIR: reversed.mxf (its sets in the reverse of the Preface's
// order), unreferenced.mxf (a set after the others that the Preface does not
// name) and lacking.mxf (the latest set lacks its Platform).
//   mxf_fixture DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "support/MXFWriter.h"

using namespace aafpack::testing::mxfw;

namespace {

bool Write(const std::string& path, const TMetadata& metadata) {
  TPartitionSpec header;
  header.Metadata = metadata;
  TPartitionSpec footer;
  footer.Kind = 4, footer.WithMetadata = false;
  const TBytes bytes = File({header, footer});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mxf_fixture DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  TMetadata reversed;
  reversed.Identifications = {Identification(1, u"Creator"), Identification(2, u"Modifier")};
  reversed.SetsReversed = true;
  TMetadata unreferenced;
  unreferenced.Identifications = {Identification(1, u"Creator")};
  unreferenced.Unreferenced = {Identification(3, u"Stray")};
  TMetadata lacking;
  TItems later = Identification(2, u"Modifier");
  std::erase_if(later, [](const auto& item) { return item.first == 0x3C08; });
  lacking.Identifications = {Identification(1, u"Creator"), later};
  bool ok = Write(dir + "reversed.mxf", reversed);
  ok = Write(dir + "unreferenced.mxf", unreferenced) && ok;
  ok = Write(dir + "lacking.mxf", lacking) && ok;
  return ok ? 0 : 1;
}
