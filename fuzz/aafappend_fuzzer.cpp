// An identification appended to a whole AAF file as any bytes can make it,
// in memory: the append either refuses the file, untouched, or the result
// reads back with one more identification, the component's last, and every
// earlier one as it was; a file that does not read is never appended to.
// The new sectors without the new header (a write stopped before its end)
// read exactly as before, and no sector that the old file's FAT marks used
// is written.
#include <aafpack/AAFFile.h>
#include <aafpack/AAFPack.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace {

std::uint32_t U32(std::span<const std::byte> b, std::size_t at) {
  return std::to_integer<std::uint32_t>(b[at]) | std::to_integer<std::uint32_t>(b[at + 1]) << 8 |
         std::to_integer<std::uint32_t>(b[at + 2]) << 16 |
         std::to_integer<std::uint32_t>(b[at + 3]) << 24;
}

// Whether sector `sector` of the file is free in its FAT (the header's FAT
// sectors only) or lies past its end: a sector the old file does not use.
bool Unused(std::span<const std::byte> b, std::uint64_t sector) {
  const std::size_t ss = std::size_t{1} << std::to_integer<unsigned>(b[0x1E]);
  if ((sector + 1) * ss >= b.size()) return true;
  const std::uint64_t index = sector / (ss / 4);
  if (index >= std::min<std::uint32_t>(U32(b, 0x2C), 109)) return true;
  const std::uint64_t at =
      (std::uint64_t{U32(b, 0x4C + 4 * index)} + 1) * ss + 4 * (sector % (ss / 4));
  return at + 4 > b.size() || U32(b, at) == 0xFFFFFFFF;
}

bool SameList(const aafpack::TAAFFile& a, const aafpack::TAAFFile& b) {
  if (a.Identifications.size() != b.Identifications.size()) return false;
  for (std::size_t i = 0; i < a.Identifications.size(); ++i)
    if (a.Identifications[i].CompanyName != b.Identifications[i].CompanyName ||
        a.Identifications[i].GenerationAUID != b.Identifications[i].GenerationAUID)
      return false;
  return a.Header.LastModified == b.Header.LastModified;
}

}  // namespace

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
    if (!std::equal(file.begin(), file.end(), bytes.begin(), bytes.end())) __builtin_trap();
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
  // Every sector that differs was unused, and the file with the old header
  // over the new sectors reads as before.
  const std::size_t ss = std::size_t{1} << std::to_integer<unsigned>(bytes[0x1E]);
  for (std::size_t at = ss; at < std::min(file.size(), bytes.size()); at += ss)
    if (!std::equal(file.begin() + std::ptrdiff_t(at),
                    file.begin() + std::ptrdiff_t(std::min(at + ss, bytes.size())),
                    bytes.begin() + std::ptrdiff_t(at)) &&
        !Unused(bytes, at / ss - 1))
      __builtin_trap();
  std::vector<std::byte> stopped = file;
  std::copy_n(bytes.begin(), 512, stopped.begin());
  try {
    if (!SameList(ReadAAFFile(stopped), *before)) __builtin_trap();
  } catch (const EAAFFileError&) {
    __builtin_trap();
  }
  return 0;
}
