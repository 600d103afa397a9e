// Writes the AAF files that the readers are compared on: the Windows build
// under wine (aaf_windows_test.sh) and the readers no one here wrote
// (cfb_compare_test.sh): both sector sizes and byte orders, a FAT that needs
// DIFAT sectors, streams about the mini stream's cutoff, and with our own
// writer a file over 4 GiB, version 4 with 512-byte sectors and stale DIFAT
// entries. With --essence, one file for the benchmark: one identification and
// an essence stream of BYTES zeros (a hole), in sectors of SECTOR bytes:
//   aaf_fixture DIR [--essence BYTES SECTOR]
#include <cstdio>
#include <string>

#include "support/AAFWriter.h"
#include "support/CFBWriter.h"

using namespace aafpack::testing;

namespace {

// Our writer's file whose FAT of `fats` sectors is full, with an essence of
// zeros sized to fill it: the next sector needs another FAT sector.
bool WriteFullFAT(const std::string& path, const std::vector<TEntry>& entries, std::uint64_t fats,
                  const TCFBLayout& layout) {
  const std::uint64_t ss = layout.SectorSize, per = ss / 4;
  for (std::uint64_t n = fats * per - fats - 200; n < fats * per; ++n) {
    if (!WriteOwnCompoundFile(path, entries, {{"Content-3b03/essence", n * ss}}, layout))
      return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[0x30] = {};
    const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fseek(f, 0, SEEK_END);
    const auto size = static_cast<std::uint64_t>(std::ftell(f));
    std::fclose(f);
    const std::uint64_t count = head[0x2C] | head[0x2D] << 8 | head[0x2E] << 16;
    if (read && count == fats && size / ss - 1 == fats * per) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2 && !(argc == 5 && std::string(argv[2]) == "--essence")) {
    std::fprintf(stderr, "usage: aaf_fixture DIR [--essence BYTES SECTOR]\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  if (argc == 5) {
    const TOrder o;
    auto entries = AAFEntries(o, Header(o), {Identification(o, u"Digidesign")});
    entries.push_back({"Content-3b03/", {}});
    const unsigned sector = unsigned(std::stoul(argv[4]));
    const TCFBLayout layout{.SectorSize = sector, .Version = sector == 512 ? 3u : 4u};
    return WriteOwnCompoundFile(dir + "essence.aaf", entries,
                                {{"Content-3b03/essence", std::stoull(argv[3])}}, layout)
               ? 0
               : 1;
  }
  bool ok = true;
  for (const bool big : {false, true})
    for (const unsigned sector : {512u, 4096u}) {
      const TOrder o{big};
      const std::string name = std::string(big ? "big" : "little") + std::to_string(sector);
      ok = WriteCompoundFile(dir + name + ".aaf",
                             AAFEntries(o, Header(o),
                                        {Identification(o, u"first"),
                                         Identification(o, u"Gr\u00fc\u00dfe \U0001F600", 255)},
                                        {3, 0x1a}),
                             sector) &&
           ok;
    }
  const TOrder o;
  ok = WriteCompoundFile(dir + "bare.aaf", AAFEntries(o, {},
                                                      {{{0x3C01, 0x82, o.Text(u"c")},
                                                        {0x8001, 0x82, {1, 2, 3, 4}},
                                                        {0x8002, 0x22, o.Text(u"Ref")}}})) &&
       ok;
  auto truncated = AAFEntries(o, Header(o), {Identification(o, u"c")});
  truncated.back().Bytes.resize(truncated.back().Bytes.size() - 3);
  ok = WriteCompoundFile(dir + "truncated.aaf", truncated) && ok;
  const std::uint8_t other[16] = {1};
  ok = WriteCompoundFile(dir + "other.aaf", AAFEntries(o, Header(o), {}), 512, other) && ok;
  // More than 109 FAT sectors of 512 bytes: the DIFAT runs into sectors of its own.
  auto difat = AAFEntries(o, Header(o), {Identification(o, u"difat")});
  difat.push_back({"Content-3b03/", {}});
  difat.push_back({"Content-3b03/essence", TBytes(std::size_t{8} << 20, 7)});
  ok = WriteCompoundFile(dir + "difat512.aaf", difat, 512) && ok;
  for (const unsigned sector : {512u, 4096u}) {
    auto cutoff = AAFEntries(o, Header(o), {Identification(o, u"cutoff")});
    cutoff.push_back({"Content-3b03/", {}});
    for (const std::size_t size : {4095u, 4096u, 4097u, 63u, 64u, 65u})
      cutoff.push_back({"Content-3b03/s" + std::to_string(size), TBytes(size, std::uint8_t(size))});
    ok = WriteCompoundFile(dir + "cutoff" + std::to_string(sector) + ".aaf", cutoff, sector) && ok;
  }
  // What libgsf's writer cannot make, written by our own: a file over 4 GiB
  // (sparse), version 4 with 512-byte sectors, stale DIFAT entries in the
  // header and in a DIFAT sector.
  auto ident = AAFEntries(o, Header(o), {Identification(o, u"own")});
  ident.push_back({"Content-3b03/", {}});
  ident.push_back({"Content-3b03/s4097", TBytes(4097, 9)});
  const std::vector<TZeros> over4g = {
      {"Content-3b03/essence", (std::uint64_t{1} << 32) + (300 << 20)}};
  ok = WriteOwnCompoundFile(dir + "over4g.aaf", ident, over4g, {}) && ok;
  ok = WriteOwnCompoundFile(dir + "v4s512.aaf", ident, {}, {.SectorSize = 512}) && ok;
  ok = WriteOwnCompoundFile(dir + "stale4096.aaf", ident, {}, {.StaleDIFAT = 100}) && ok;
  ok = WriteOwnCompoundFile(dir + "stale512.aaf", ident, {{"Content-3b03/essence", 8 << 20}},
                            {.SectorSize = 512, .Version = 3, .StaleDIFAT = 100}) &&
       ok;
  // For the writer of an identification: FATs that are full, the one of 109
  // sectors (all the header names) so that the next needs a DIFAT sector.
  const TCFBLayout v3{.SectorSize = 512, .Version = 3};
  ok = WriteFullFAT(dir + "fatfull512.aaf", ident, 8, v3) && ok;
  ok = WriteFullFAT(dir + "difatfull512.aaf", ident, 109, v3) && ok;
  // A removed element's storage left behind under the next free key, and a
  // Header without an identification list.
  auto stale =
      AAFEntries(o, Header(o), {Identification(o, u"zero"), Identification(o, u"two")}, {0, 2});
  for (const char* key : {"{1}", "{3}"}) {
    stale.push_back({std::string("Header-2/") + kList + key + "/", {}});
    stale.push_back({std::string("Header-2/") + kList + key + "/properties",
                     o.Properties(Identification(o, u"removed"))});
  }
  ok = WriteCompoundFile(dir + "removed4096.aaf", stale) && ok;
  const std::vector<TEntry> no_list = {AAFEntries(o, {}, {})[0],
                                       {"Header-2/", TBytes(kHeaderClass, kHeaderClass + 16)},
                                       {"Header-2/properties", o.Properties(Header(o))}};
  ok = WriteCompoundFile(dir + "nolist512.aaf", no_list, 512) && ok;
  // A list removed from the Header, its index and elements left behind, as
  // other writers leave them.
  auto leftover = AAFEntries(o, Header(o), {Identification(o, u"zero"), Identification(o, u"one")});
  leftover[2] = {"Header-2/properties", o.Properties(Header(o))};
  ok = WriteCompoundFile(dir + "leftover4096.aaf", leftover) && ok;
  return ok ? 0 : 1;
}
