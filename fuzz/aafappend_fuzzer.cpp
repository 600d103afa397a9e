// An identification appended to a whole AAF file as any bytes can make it,
// in memory: the append either refuses the file, or the result reads back
// with one more identification, the component's last, and every earlier
// one as it was; a file that does not read is never appended to.
#include <aafpack/AAFFile.h>
#include <aafpack/AAFPack.h>

#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace aafpack;
  const auto bytes = std::as_bytes(std::span(data, size));
  std::optional<TAAFFile> before;
  try {
    before = ReadAAFFile(bytes);
  } catch (const EAAFFileError&) {
  }
  static TAAFProductIdent ident(nullptr);
  ident.SetAAFCompanyName(u"Fuzz");
  std::vector<std::byte> file(bytes.begin(), bytes.end());
  TAAFAppended appended;
  try {
    appended =
        AppendAAFIdentification(file, ident, {false, TAAFTimeStamp{2026, 12, 18, 0, 0, 0, 0}});
  } catch (const EAAFFileError&) {
    return 0;
  }
  if (!before || appended.SizeAfter != file.size()) __builtin_trap();
  TAAFFile after;
  try {
    after = ReadAAFFile(file);
  } catch (const EAAFFileError&) {
    __builtin_trap();
  }
  if (after.Identifications.size() != before->Identifications.size() + 1) __builtin_trap();
  if (after.Identifications.back().CompanyName != u"Fuzz") __builtin_trap();
  for (std::size_t i = 0; i < before->Identifications.size(); ++i)
    if (after.Identifications[i].CompanyName != before->Identifications[i].CompanyName ||
        after.Identifications[i].GenerationAUID != before->Identifications[i].GenerationAUID)
      __builtin_trap();
  return 0;
}
