// resnote: takes the version information out of a compiled resource file
// (.res) and writes a C++ source that carries it as an ELF note: section
// ".note.versioninfo", owner "VERSIONINFO", type 16, the VS_VERSIONINFO block
// as its descriptor.
//
//   resnote [--reserve BYTES] INPUT.res OUTPUT.cpp [BLOCK.bin]
//
// BLOCK.bin, when given, receives the block itself.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t U32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The data of the resource of type 16 (RT_VERSION) named 1 (VS_VERSION_INFO),
// the only one that the system's version library reads; `other` tells
// whether there is one under another name. Each entry is a header (data
// size, header size, type, name, ...) and the data, both padded to 4 bytes;
// type and name are 0xFFFF and a number, or a NUL-terminated UTF-16 string.
std::optional<Bytes> VersionResource(const Bytes& res, bool& other) {
  other = false;
  for (std::size_t at = 0; res.size() - at >= 8;) {
    const std::uint32_t data_size = U32(res, at), header_size = U32(res, at + 4);
    if (header_size < 8 || header_size > res.size() - at ||
        data_size > res.size() - at - header_size)
      return std::nullopt;
    if (header_size >= 16 && U16(res, at + 8) == 0xFFFF && U16(res, at + 10) == 16) {
      if (U16(res, at + 12) == 0xFFFF && U16(res, at + 14) == 1)
        return Bytes(res.begin() + std::ptrdiff_t(at + header_size),
                     res.begin() + std::ptrdiff_t(at + header_size + data_size));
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
constexpr std::size_t kDefaultReserve = 1024;

}  // namespace

int main(int argc, char* argv[]) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::printf(
        "%sWrites OUTPUT.cpp, a source that puts the VS_VERSIONINFO block of INPUT.res (a\n"
        "resource file that GNU windres compiled) into an ELF note: section\n"
        ".note.versioninfo, owner VERSIONINFO, type 16. With BLOCK.bin, also writes the\n"
        "block alone.\n\n"
        "  --reserve BYTES  room after the block for a later aafident stamp (default 1024;\n"
        "                   0: the note holds the block alone)\n"
        "  -h, --help     print this help and exit\n"
        "  --version      print resnote's version and exit\n\n"
        "Exit status: 0, 1 when a file cannot be read or written or INPUT.res holds no\n"
        "version information, 2 for bad usage.\n",
        kUsage);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && first == "--version") {
    std::printf("resnote %s\n", AAFPACK_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const auto usage = [](const std::string& message) {
    std::fprintf(stderr, "resnote: %s\nTry 'resnote --help' for more information.\n",
                 message.c_str());
    return 2;
  };
  // Room for a later stamp: the note's descriptor holds this many bytes more
  // than the block, as zeros after it.
  std::size_t reserve = kDefaultReserve;
  std::vector<const char*> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--reserve" || arg.starts_with("--reserve=")) {
      const std::string_view value =
          arg == "--reserve" ? (i + 1 < argc ? std::string_view(argv[++i]) : "") : arg.substr(10);
      std::size_t n = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (value.empty() || error != std::errc() || end != value.data() + value.size() || n > 65536)
        return usage("--reserve " + std::string(value) + ": BYTES is a number 0 to 65536");
      reserve = n;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage("unrecognized option '" + std::string(arg) + "'");
    } else {
      operands.push_back(argv[i]);
    }
  }
  if (operands.size() != 2 && operands.size() != 3)
    return usage(operands.size() < 2 ? "missing file operand" : "extra operand");
  argc = static_cast<int>(operands.size()) + 1;
  const char* const input = operands[0];
  argv[1] = const_cast<char*>(input);
  argv[2] = const_cast<char*>(operands[1]);
  if (operands.size() == 3) argv[3] = const_cast<char*>(operands[2]);
  errno = 0;
  const auto res = ReadAll(argv[1]);
  if (!res) return Failed(argv[1]);
  bool other = false;
  const auto block = VersionResource(*res, other);
  if (!block && !other) {
    std::fprintf(stderr, "resnote: %s: no version information\n", argv[1]);
    return 1;
  }
  if (!block) {
    // As on Windows, the program then carries no version information.
    std::fprintf(stderr, "resnote: %s: no version information named 1; the program carries none\n",
                 argv[1]);
    const std::string note = std::string("// Generated by resnote from ") + argv[1] +
                             ": no version information named 1.\n";
    if (!WriteAll(argv[2], note)) return Failed(argv[2]);
    if (argc == 4 && !WriteAll(argv[3], {})) return Failed(argv[3]);
    return 0;
  }

  const std::size_t room = (block->size() + reserve + 3) & ~std::size_t{3};
  std::ostringstream out;
  out << "// Generated by resnote from " << argv[1] << "; do not edit.\n"
      << "#include <cstdint>\n\nnamespace {\n"
      << "struct alignas(4) TVersionNote {\n"
      << "  std::uint32_t namesz, descsz, type;\n"
      << "  char name[12];\n"
      << "  unsigned char desc[" << room << "];\n"
      << "};\n"
      << "[[gnu::section(\".note.versioninfo\"), gnu::used]] alignas(4) const TVersionNote "
         "kVersionNote = {\n"
      << "    12, " << (reserve ? room : block->size()) << ", 16, \"VERSIONINFO\", {\n";
  for (std::size_t i = 0; i < block->size(); ++i)
    out << unsigned{(*block)[i]} << (i % 24 == 23 ? ",\n" : ",");
  out << "}};\n"
      << "}  // namespace\n";
  if (!WriteAll(argv[2], out.str())) return Failed(argv[2]);
  if (argc == 4 && !WriteAll(argv[3], std::string_view(reinterpret_cast<const char*>(block->data()),
                                                       block->size())))
    return Failed(argv[3]);
  return 0;
}
