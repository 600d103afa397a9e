// Lists every stream of a compound file, one line a stream: its path from
// the root, its size and its bytes' CRC-32 ("-" past 1 GiB, which the
// Python readers cannot hold; ours reads it all the same), sorted, for the
// comparison of readers. Read by our reader, or by another: with --gsf
// libgsf's on Linux, with --storage the system's structured storage
// (StgOpenStorageEx) on Windows:
//   cfb_dump [--gsf | --storage] FILE
#ifdef _WIN32
#include <objbase.h>
#else
#include <gsf/gsf.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/ByteReader.h"
#include "formats/cfb/CompoundFile.h"
#include "platform/Platform.h"

using namespace aafpack;

namespace {

// The largest size still given a CRC, 1 GiB inclusive. List and Line must compare against it in
// the same way, or a sum that was not computed would be printed.
constexpr unsigned long long kWhole = 1ull << 30;

// CRC-32 as zlib computes it (Python's zlib.crc32).
struct TCrc {
  // Starts with all bits set and is inverted in Done, so no bytes at all give 00000000. Add
  // carries the state on, so a stream may be fed in parts of any size.
  std::uint32_t Value = 0xFFFFFFFF;
  void Add(const void* data, std::size_t size) {
    // Built once, on the first call, and shared by all sums.
    static const auto table = [] {
      std::array<std::uint32_t, 256> t{};
      for (std::uint32_t i = 0; i < 256; ++i) {
        // Eight steps of the bit-reversed polynomial, low bit first. For i = 128 seven shifts
        // leave 1, and the eighth gives 0xEDB88320.
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
          c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
        t[i] = c;
      }
      return t;
    }();
    for (const auto* p = static_cast<const unsigned char*>(data); size--; ++p)
      Value = table[(Value ^ *p) & 0xFF] ^ (Value >> 8);
  }
  // The inversion is done in 32 bits and only then widened, so the upper half stays zero where
  // unsigned long has 64 bits.
  unsigned long Done() const { return ~Value; }
};

// Formats one stream, such as "A/B 0 00000000" for an empty one. Only the numbers go through the
// fixed buffer, 30 characters at most; the path may be of any length.
std::string Line(const std::string& path, unsigned long long size, unsigned long crc) {
  char text[64];
  if (size > kWhole)
    std::snprintf(text, sizeof text, " %llu -", size);
  else
    std::snprintf(text, sizeof text, " %llu %08lx", size, crc);
  return path + text;
}

// Walks the tree depth first from the entry `storage`, adding a line for each stream. Storages
// give no line of their own, so an empty one leaves no trace; `path` is empty for the root and
// otherwise ends in a slash.
void List(formats::TCompoundFile& file, std::uint32_t storage, const std::string& path,
          std::vector<std::string>& lines) {
  for (std::uint32_t id : file.Children(storage)) {
    const formats::TDirectoryEntry e = file.Entry(id);
    const std::string name = path + platform::Utf16ToUtf8(e.Name);
    if (e.Type == formats::TDirectoryEntry::TType::Storage) {
      List(file, id, name + "/", lines);
    } else if (e.Type == formats::TDirectoryEntry::TType::Stream) {
      TCrc crc;
      // A stream past kWhole is read, its chain checked, but not hashed.
      file.ReadStream(id, [&](std::span<const std::byte> part) {
        if (e.Size <= kWhole) crc.Add(part.data(), part.size());
      });
      lines.push_back(Line(name, e.Size, crc.Done()));
    }
  }
}

// Lists with our reader from entry 0, the root. Returns 1 if the file cannot be opened, if Open
// gives no compound file, or if an ECompoundFileError comes up while opening or walking; only the
// last prints a message.
int Ours(const char* path, std::vector<std::string>& lines) {
  const platform::TReadFile file(path);
  if (!file.IsOpen()) return 1;
  formats::TByteReader bytes(file);
  try {
    auto cfb = formats::TCompoundFile::Open(bytes);
    if (!cfb) return 1;
    List(*cfb, 0, "", lines);
  } catch (const formats::ECompoundFileError& e) {
    std::fprintf(stderr, "cfb_dump: %s\n", e.what());
    return 1;
  }
  return 0;
}

#ifdef _WIN32
// Does the same walk as List through COM. False means that some element could not be opened or
// read, and the caller then drops the whole listing.
bool ListStorage(IStorage* storage, const std::string& path, std::vector<std::string>& lines) {
  IEnumSTATSTG* each = nullptr;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &each))) return false;
  bool ok = true;
  STATSTG stat;
  // Structured storage requires child storages and streams to be opened with exclusive sharing,
  // whatever mode the root has.
  constexpr DWORD kChild = STGM_DIRECT | STGM_READ | STGM_SHARE_EXCLUSIVE;
  while (ok && each->Next(1, &stat, nullptr) == S_OK) {
    const std::string name =
        path + platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(stat.pwcsName));
    if (stat.type == STGTY_STORAGE) {
      IStorage* child = nullptr;
      // The child is walked only if it opened; after a failure it is still null and is not
      // released.
      ok = SUCCEEDED(storage->OpenStorage(stat.pwcsName, nullptr, kChild, nullptr, 0, &child)) &&
           ListStorage(child, name + "/", lines);
      if (child) child->Release();
    } else if (stat.type == STGTY_STREAM) {
      IStream* stream = nullptr;
      ok = SUCCEEDED(storage->OpenStream(stat.pwcsName, nullptr, kChild, 0, &stream));
      TCrc crc;
      std::vector<char> buffer(1 << 20);
      // The bytes are hashed in the loop's step, after each read, so `n` is what that read
      // delivered. A read of 0 bytes ends the stream.
      for (ULONG n = 0; ok; crc.Add(buffer.data(), n)) {
        ok = SUCCEEDED(stream->Read(buffer.data(), ULONG(buffer.size()), &n));
        if (n == 0) break;
      }
      if (stream) stream->Release();
      lines.push_back(Line(name, stat.cbSize.QuadPart, crc.Done()));
    }
    // Next allocates the name and the caller must free it, which is why a failure ends the loop
    // through `ok` rather than by returning at once.
    CoTaskMemFree(stat.pwcsName);
  }
  each->Release();
  return ok;
}

int Other(const char* path, std::vector<std::string>& lines) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IStorage* root = nullptr;
  const std::u16string wide = platform::Utf8ToUtf16Lossy(path);
  const HRESULT hr = StgOpenStorageEx(
      reinterpret_cast<const WCHAR*>(wide.c_str()), STGM_DIRECT | STGM_READ | STGM_SHARE_DENY_WRITE,
      STGFMT_DOCFILE, 0, nullptr, nullptr, IID_IStorage, reinterpret_cast<void**>(&root));
  if (FAILED(hr)) {
    std::fprintf(stderr, "cfb_dump: StgOpenStorageEx: 0x%08lx\n", static_cast<unsigned long>(hr));
    return 1;
  }
  const bool ok = ListStorage(root, "", lines);
  root->Release();
  return ok ? 0 : 1;
}
constexpr const char* kOther = "--storage";
#else
// Does the same walk as List through libgsf. Each child comes with a reference that is dropped
// before any failure is returned.
bool ListGsf(GsfInfile* storage, const std::string& path, std::vector<std::string>& lines) {
  for (int i = 0; i < gsf_infile_num_children(storage); ++i) {
    GsfInput* child = gsf_infile_child_by_index(storage, i);
    if (!child) return false;
    const std::string name = path + gsf_input_name(child);
    bool ok = true;
    // libgsf tells a storage from an empty stream by its being a directory.
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      ok = ListGsf(GSF_INFILE(child), name + "/", lines);
    } else {
      TCrc crc;
      const gsf_off_t size = gsf_input_size(child);
      std::vector<guint8> buffer(1 << 20);
      for (gsf_off_t left = size; ok && left > 0;) {
        // Asks for no more than is left, since gsf_input_read fails rather than reading short: 2.5
        // MiB is read as 1, 1 and 0.5 MiB.
        const auto n = static_cast<std::size_t>(std::min<gsf_off_t>(left, 1 << 20));
        ok = gsf_input_read(child, n, buffer.data()) != nullptr;
        crc.Add(buffer.data(), n);
        left -= static_cast<gsf_off_t>(n);
      }
      lines.push_back(Line(name, static_cast<unsigned long long>(size), crc.Done()));
    }
    g_object_unref(child);
    if (!ok) return false;
  }
  return true;
}

int Other(const char* path, std::vector<std::string>& lines) {
  GError* error = nullptr;
  GsfInput* input = gsf_input_stdio_new(path, &error);
  GsfInfile* root = input ? gsf_infile_msole_new(input, &error) : nullptr;
  // The opened root holds its own reference to the input, so ours can go whether or not opening
  // worked.
  if (input) g_object_unref(input);
  if (!root) {
    std::fprintf(stderr, "cfb_dump: libgsf: %s\n", error ? error->message : "no file");
    if (error) g_error_free(error);
    return 1;
  }
  const bool ok = ListGsf(root, "", lines);
  g_object_unref(root);
  return ok ? 0 : 1;
}
// Both platform branches define Other and kOther, so main needs no conditional code.
constexpr const char* kOther = "--gsf";
#endif

}  // namespace

// Exits with 0 after a full listing, 1 if the file could not be read and 2 on wrong usage.
int main(int argc, char* argv[]) {
  const bool other = argc == 3 && std::string(argv[1]) == kOther;
  if (argc != 2 && !other) {
    std::fprintf(stderr, "usage: cfb_dump [%s] FILE\n", kOther);
    return 2;
  }
  std::vector<std::string> lines;
  // Nothing is printed until the reader has succeeded, so a failure gives no partial listing that
  // could pass for a complete one.
  if (const int status = other ? Other(argv[2], lines) : Ours(argv[1], lines)) return status;
  // Readers may give children in different orders; sorting the lines makes their outputs
  // comparable.
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines)
    std::printf("%s\n", line.c_str());
  return 0;
}
