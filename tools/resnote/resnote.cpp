// resnote: takes the version information out of a compiled resource file
// (.res) and writes a C++ source that carries it as an ELF note: section
// ".note.versioninfo", owner "VERSIONINFO", type 16, the VS_VERSIONINFO block
// as its descriptor.
//
//   resnote [--reserve BYTES] INPUT.res OUTPUT.cpp [BLOCK.bin]
//
// BLOCK.bin, when given, receives the block itself.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ExecutableFormats.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The data of the resource of type 16 (RT_VERSION) named 1 (VS_VERSION_INFO),
// the only one that the system's version library reads; `other` tells
// whether there is one under another name. Each entry is a header (data
// size, header size, type, name, ...) and the data, both padded to 4 bytes;
// type and name are 0xFFFF and a number, or a NUL-terminated UTF-16 string.
std::optional<Bytes> VersionResource(const Bytes& file, bool& other) {
  using namespace aafpack::platform;
  const std::span<const std::byte> bytes = std::as_bytes(std::span(file));
  other = false;
  for (std::size_t at = 0; file.size() - at >= res::kHeaderMin;) {
    const std::uint32_t data_size = U32(bytes, at + res::kDataSize),
                        header_size = U32(bytes, at + res::kHeaderSize);
    if (header_size < res::kHeaderMin || header_size > file.size() - at ||
        data_size > file.size() - at - header_size)
      return std::nullopt;
    if (header_size >= res::kName + 4 && U16(bytes, at + res::kType) == res::kOrdinal &&
        U16(bytes, at + res::kType + 2) == pe::kRtVersion) {
      if (U16(bytes, at + res::kName) == res::kOrdinal &&
          U16(bytes, at + res::kName + 2) == pe::kVsVersionInfo)
        return Bytes(file.begin() + std::ptrdiff_t(at + header_size),
                     file.begin() + std::ptrdiff_t(at + header_size + data_size));
      other = true;
    }
    at += (std::size_t{header_size} + data_size + 3) & ~std::size_t{3};
  }
  return std::nullopt;
}

// The whole file, or nothing with errno set.
std::optional<Bytes> ReadAll(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return std::nullopt;
  Bytes bytes;
  unsigned char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  errno = error;
  if (failed) return std::nullopt;
  return bytes;
}

// Writes the whole of `text` to `path`; false with errno set.
bool WriteAll(const char* path, std::string_view text) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool written =
      text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) errno = error;
  return written && closed;
}

int Failed(const char* path) {
  std::fprintf(stderr, "resnote: %s: %s\n", path, std::strerror(errno ? errno : EIO));
  return 1;
}

constexpr const char* kUsage =
    "Usage: resnote [--reserve BYTES] INPUT.res OUTPUT.cpp [BLOCK.bin]\n";
constexpr const char* kHelp =
    "Writes OUTPUT.cpp, a source that puts the VS_VERSIONINFO block of INPUT.res (a\n"
    "resource file that GNU windres compiled) into an ELF note: section\n"
    ".note.versioninfo, owner VERSIONINFO, type 16. With BLOCK.bin, also writes the\n"
    "block alone.\n\n"
    "  --reserve BYTES  room after the block for a later aafident stamp (default 1024;\n"
    "                   0: the note holds the block alone)\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print resnote's version and exit\n\n"
    "Exit status: 0, 1 when a file cannot be read or written or INPUT.res holds no\n"
    "version information, 2 for bad usage.\n";
constexpr std::size_t kDefaultReserve = 1024;

}  // namespace

int main(int argc, char* argv[]) {
  using namespace aafpack::platform;
  const auto usage = [](const std::string& message) {
    std::fprintf(stderr, "resnote: %s\nTry 'resnote --help' for more information.\n",
                 message.c_str());
    return 2;
  };
  CLI::App app(kHelp, "resnote");
  app.set_help_flag();
  app.allow_windows_style_options(false);
  // Words CLI11 does not know come back to be said in resnote's own words.
  app.allow_extras();
  bool help = false, version = false;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  // Room for a later stamp: the note's descriptor holds this many bytes more
  // than the block, as zeros after it.
  std::string reserve_text = std::to_string(kDefaultReserve);
  app.add_option("--reserve", reserve_text);
  std::vector<std::string> operands;
  app.add_option("operands", operands);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch&) {
    return usage("--reserve : BYTES is a number 0 to 65536");  // given without its value
  } catch (const CLI::ParseError& e) {
    return usage(e.what());
  }
  // What CLI11 leaves: options it does not know, and the `--` that ends them.
  for (const std::string& extra : app.remaining())
    if (extra != "--") return usage("unrecognized option '" + extra + "'");
  if (help) {
    std::printf("%s%s", kUsage, kHelp);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (version) {
    std::printf("resnote %s\n", AAFPACK_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::size_t reserve = 0;
  const char* const text_end = reserve_text.data() + reserve_text.size();
  const auto [end, error] = std::from_chars(reserve_text.data(), text_end, reserve);
  if (reserve_text.empty() || error != std::errc() || end != text_end || reserve > 65536)
    return usage("--reserve " + reserve_text + ": BYTES is a number 0 to 65536");
  if (operands.size() != 2 && operands.size() != 3)
    return usage(operands.size() < 2 ? "missing file operand" : "extra operand");
  const char* const input = operands[0].c_str();
  const char* const output = operands[1].c_str();
  const char* const block_output = operands.size() == 3 ? operands[2].c_str() : nullptr;
  errno = 0;
  const auto res = ReadAll(input);
  if (!res) return Failed(input);
  bool other = false;
  const auto block = VersionResource(*res, other);
  if (!block && !other) {
    std::fprintf(stderr, "resnote: %s: no version information\n", input);
    return 1;
  }
  if (!block) {
    // As on Windows, the program then carries no version information.
    std::fprintf(stderr, "resnote: %s: no version information named 1; the program carries none\n",
                 input);
    const std::string note = std::string("// Generated by resnote from ") + input +
                             ": no version information named 1.\n";
    if (!WriteAll(output, note)) return Failed(output);
    if (block_output && !WriteAll(block_output, {})) return Failed(block_output);
    return 0;
  }

  const std::size_t room = (block->size() + reserve + 3) & ~std::size_t{3};
  std::ostringstream out;
  out << "// Generated by resnote from " << input << "; do not edit.\n"
      << "#include <cstdint>\n\nnamespace {\n"
      << "struct alignas(4) TVersionNote {\n"
      << "  std::uint32_t namesz, descsz, type;\n"
      << "  char name[" << elf::kVersionOwner.size() << "];\n"
      << "  unsigned char desc[" << room << "];\n"
      << "};\n"
      << "[[gnu::section(\"" << elf::kVersionSection
      << "\"), gnu::used]] alignas(4) const TVersionNote kVersionNote = {\n"
      << "    " << elf::kVersionOwner.size() << ", " << (reserve ? room : block->size()) << ", "
      << elf::kVersionNoteType << ", \"" << elf::kVersionOwner.substr(0, 11) << "\", {\n";
  for (std::size_t i = 0; i < block->size(); ++i)
    out << unsigned{(*block)[i]} << (i % 24 == 23 ? ",\n" : ",");
  out << "}};\n"
      << "}  // namespace\n";
  if (!WriteAll(output, out.str())) return Failed(output);
  if (block_output &&
      !WriteAll(block_output,
                std::string_view(reinterpret_cast<const char*>(block->data()), block->size())))
    return Failed(block_output);
  return 0;
}
