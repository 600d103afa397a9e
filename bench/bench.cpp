// What the component's operations cost, beside the nearest alternatives.
//
//   aafpack_bench --files DIR [--reads NAME OFFSET:SIZE,...]... [benchmark options]
//       runs the benchmarks; DIR holds elf_20k, elf_500m, pe_20k, pe_500m, and
//       --reads gives the positioned reads that a lookup of NAME makes
//   aafpack_bench --write-pe BLOCK OUT              writes a PE image around BLOCK
//   aafpack_bench --write-pe-rsrc BLOCK SIZE OUT    the same with another resource of SIZE bytes
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <aafpack/AAFPack.h>
#include "formats/version/VersionInfo.h"
#include "platform/Platform.h"
#include "support/ProbeIdent.h"
#include "support/VersionBlock.h"

namespace {

using namespace aafpack;

using testing::TProbeIdent;

const std::string_view kDecimal[] = {"0",   "7",     "453",        "1237",
                                     "010", "65535", "2147483647", "-2147483648"};
// The same numbers in hexadecimal: TextToInteger with its prefixes,
// std::from_chars with the digits alone.
const std::string_view kHex[] = {"$0", "$7",    "$1C5",       "0x4D5",
                                 "x8", "$FFFF", "0x7FFFFFFF", "$FFFFFFFF"};
const std::string_view kHexTexts[] = {"0", "7", "1C5", "4D5", "8", "FFFF", "7FFFFFFF", "FFFFFFFF"};

void TextToIntegerOn(benchmark::State& state, std::span<const std::string_view> texts) {
  for (auto _ : state)
    for (std::string_view text : texts) {
      std::int32_t v = 0;
      benchmark::DoNotOptimize(TextToInteger(text, v));
      benchmark::DoNotOptimize(v);
    }
}
BENCHMARK_CAPTURE(TextToIntegerOn, Decimal, kDecimal);
BENCHMARK_CAPTURE(TextToIntegerOn, Hex, kHex);

// Into the 32-bit type that fits the texts: signed for decimal, unsigned for
// hexadecimal. Registered in main.
template <class V>
void FromCharsOn(benchmark::State& state, std::span<const std::string_view> texts, int base) {
  for (auto _ : state)
    for (std::string_view text : texts) {
      V v = 0;
      benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), v, base));
      benchmark::DoNotOptimize(v);
    }
}

void ParseVersionString_7_0_4_453(benchmark::State& state) {
  const std::u16string text = u"7.0.4.453";
  for (auto _ : state) {
    std::uint16_t major, minor, tertiary;
    benchmark::DoNotOptimize(TProbeIdent::ParseVersionString(text, major, minor, tertiary));
    benchmark::DoNotOptimize(major + minor + tertiary);
  }
}
BENCHMARK(ParseVersionString_7_0_4_453);

void FromChars_Split_7_0_4_453(benchmark::State& state) {
  const std::string text = "7.0.4.453";
  for (auto _ : state) {
    std::uint16_t n[3];
    const char* p = text.data();
    const char* end = p + text.size();
    for (auto& v : n) {
      const auto result = std::from_chars(p, end, v);
      p = result.ptr + (result.ptr != end);
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(FromChars_Split_7_0_4_453);

void BuildVersionString(benchmark::State& state) {
  TProbeIdent ident(nullptr);
  ident.SetAAFVersionString(u"7.0.4.453");
  for (auto _ : state)
    benchmark::DoNotOptimize(ident.BuildVersionString());
}
BENCHMARK(BuildVersionString);

// Opening an executable and finding its file version, as the refresh does.
void FileVersion(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    const auto info = formats::TVersionInfo::Load(path);
    auto text = info.QueryText(u"\\StringFileInfo\\080904E4\\FileVersion");
    if (!text || *text != u"1.0.0.1237") state.SkipWithError("no file version");
    benchmark::DoNotOptimize(text);
  }
}

// The floor of a lookup: opening the file, the same positioned reads of the
// same bytes (as strace saw the lookup make them: "offset:size,..."), and
// closing it, without looking at anything.
void FileVersionFloor(benchmark::State& state, const std::string& path,
                      const std::vector<std::pair<std::uint64_t, std::size_t>>& reads) {
  std::vector<std::byte> buffer;
  for (auto _ : state) {
    platform::TReadFile file(path);
    for (const auto& [offset, size] : reads) {
      buffer.resize(size);
      if (!file.ReadAt(offset, buffer)) state.SkipWithError("short read");
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}

std::vector<std::pair<std::uint64_t, std::size_t>> ParseReads(const std::string& text) {
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (const std::size_t colon = item.find(':'); colon != std::string::npos)
      reads.emplace_back(std::stoull(item.substr(0, colon)), std::stoul(item.substr(colon + 1)));
  return reads;
}

// One refresh of the test application's component from its executable.
void Refresh(benchmark::State& state, const std::string& path) {
  const TExecutableNameScope exe(path);
  TProbeIdent ident(nullptr);
  ident.SetUseExeName(true);
  ident.SetUseExeVersionString(true);
  for (auto _ : state) {
    ident.RefreshFromExecutable();
    benchmark::DoNotOptimize(ident.AAFVersionString().data());
  }
  if (ident.AAFVersionString() != u"1.0.0.1237") state.SkipWithError("no file version");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-pe") == 0) {
    using namespace aafpack::testing;
    Bytes image = PEImage({{0x0809, ReadBytes(argv[2])}}, true);
    SetLinkerSizes(image);
    WriteBytes(argv[3], image);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "--write-pe-rsrc") == 0) {
    using namespace aafpack::testing;
    const Bytes other(std::stoull(argv[3]));
    Bytes image = PEImage({{1, {{0x0809, ReadBytes(argv[2])}}}, {2, {{0x0809, other}}}}, true);
    SetLinkerSizes(image);
    WriteBytes(argv[4], image);
    return 0;
  }
  std::vector<char*> args{argv[0]};
  std::string files;
  std::map<std::string, std::string> reads;  // file name: its lookup's reads
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
      files = argv[++i];
    else if (std::strcmp(argv[i], "--reads") == 0 && i + 2 < argc)
      reads[argv[i + 1]] = argv[i + 2], i += 2;
    else
      args.push_back(argv[i]);
  }
  benchmark::RegisterBenchmark("FromCharsOn/Decimal", FromCharsOn<std::int32_t>,
                               std::span<const std::string_view>(kDecimal), 10);
  benchmark::RegisterBenchmark("FromCharsOn/Hex", FromCharsOn<std::uint32_t>,
                               std::span<const std::string_view>(kHexTexts), 16);
  if (!files.empty()) {
    for (const char* name : {"elf_20k", "elf_500m", "pe_20k", "pe_500m"}) {
      benchmark::RegisterBenchmark((std::string("FileVersion_") + name).c_str(), FileVersion,
                                   files + "/" + name);
      benchmark::RegisterBenchmark((std::string("FileVersionFloor_") + name).c_str(),
                                   FileVersionFloor, files + "/" + name, ParseReads(reads[name]));
    }
    benchmark::RegisterBenchmark("Refresh_elf_20k", Refresh, files + "/elf_20k");
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
