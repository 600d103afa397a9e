// The section that holds the tree grown at its end: where it is the last
// section, or where only the base relocations follow it, which then move
// behind it in memory as other resource editors move .reloc.
#include <algorithm>

#include "formats/pe/PEStampPlan.h"

namespace aafpack::formats::pestamp {
namespace {

// Whether `section` is last in memory and in the file.
bool IsLast(const std::vector<TPESection>& sections, const TPESection& section) {
  return std::all_of(sections.begin(), sections.end(), [&](const TPESection& o) {
    return &o == &section ||
           (o.VirtualAddress < section.VirtualAddress && o.RawEnd() <= section.RawEnd());
  });
}

// Whether anything but the base-relocation and certificate directories, or
// the entry point, points into `r`.
bool PointedInto(const TPEImage& image, const TPESection& r) {
  const auto inside = [&](std::uint64_t at) { return at >= r.VirtualAddress && at < r.End(); };
  const std::vector<TDataDirectory>& dirs = image.Header().Directories;
  for (std::size_t d = 0; d < dirs.size(); ++d)
    if (d != std::size_t(TDirectory::BaseReloc) && d != std::size_t(TDirectory::Security) &&
        dirs[d].Size && inside(dirs[d].VirtualAddress))
      return true;
  return inside(image.Header().AddressOfEntryPoint);
}

// The section of base relocations, where it alone follows `own` in memory
// and in the file and nothing else points into it: it can move behind the
// grown section.
std::optional<std::size_t> MovableRelocations(const TPEImage& image, std::size_t index) {
  const std::vector<TPESection>& sections = image.Sections();
  const TPESection& own = sections[index];
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const TPESection& o = sections[i];
    if (i == index || (o.VirtualAddress < own.VirtualAddress && o.RawEnd() <= own.RawEnd()))
      continue;
    if (found || o.VirtualAddress < own.End() || o.PointerToRawData < own.RawEnd()) return {};
    found = i;
  }
  const TDataDirectory relocations = image.Header().Directory(TDirectory::BaseReloc);
  if (!found || !relocations.Size) return {};
  const TPESection& r = sections[*found];
  if (relocations.VirtualAddress < r.VirtualAddress ||
      std::uint64_t{relocations.VirtualAddress} + relocations.Size > r.End())
    return {};
  if (PointedInto(image, r)) return {};
  return found;
}

}  // namespace

bool GrowOwnSection(const TPEImage& image, const TPrepared& prepared, std::size_t index,
                    std::uint64_t end, TPlaced& placed) {
  if (!prepared.Aligned) return false;
  const TPESection& before = image.Sections()[index];
  const TPEHeader& header = image.Header();
  std::optional<std::size_t> relocations;
  if (!IsLast(image.Sections(), image.Sections()[index])) {
    relocations = MovableRelocations(image, index);
    if (!relocations) return false;
  }
  const std::uint64_t raw =
      std::max<std::uint64_t>(before.SizeOfRawData, AlignUp(end, header.FileAlignment));
  const std::uint64_t limit = 0xFFFFFFFFu - header.SectionAlignment;
  if (std::uint64_t{before.VirtualAddress} + raw >= limit) return false;
  std::uint64_t moved_to = 0;
  if (relocations) {
    const TPESection& r = image.Sections()[*relocations];
    const std::uint64_t va =
        AlignUp(before.VirtualAddress + std::max<std::uint64_t>(before.VirtualSize, end),
                header.SectionAlignment);
    if (va > r.VirtualAddress) moved_to = va;
    if (moved_to + r.Extent() >= limit) return false;
  }
  placed.Split = before.RawEnd();
  placed.Grown = raw - before.SizeOfRawData;
  placed.Sections[index].SizeOfRawData = static_cast<std::uint32_t>(raw);
  for (std::size_t i = 0; i < placed.Sections.size(); ++i)
    if (TPESection& o = placed.Sections[i];
        i != index && o.SizeOfRawData && o.PointerToRawData >= placed.Split)
      o.PointerToRawData += static_cast<std::uint32_t>(placed.Grown);
  if (placed.Grown)
    placed.Notes.push_back("the section holding the resources grew by " +
                           std::to_string(placed.Grown) + " bytes");
  if (moved_to) {
    TPESection& r = placed.Sections[*relocations];
    placed.RelocationsMovedBy = static_cast<std::uint32_t>(moved_to - r.VirtualAddress);
    r.VirtualAddress = static_cast<std::uint32_t>(moved_to);
    placed.Notes.push_back("the base relocations moved behind it");
  }
  return true;
}

}  // namespace aafpack::formats::pestamp
