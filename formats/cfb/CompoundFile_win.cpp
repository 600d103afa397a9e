/*
 * Reads compound files through the structured storage API of Windows. OpenCompoundFile opens the
 * root and wraps it in a TWinStorage, whose Storage and Stream open children by name from the
 * interface it holds. Interfaces are owned by TComPtr, which releases them. A child that does not
 * open gives an empty result, but a stream that opens and then fails, or is over the limit, throws
 * EStorageError.
 */
#define WIN32_LEAN_AND_MEAN
#include <objbase.h>
#include <windows.h>

#include <cstring>

#include "formats/cfb/CompoundFile.h"
#include "platform/Platform.h"

namespace aafpack::formats {
namespace {

// A COM interface held by its one reference.
template <class T>
struct TRelease {
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
template <class T>
using TComPtr = std::unique_ptr<T, TRelease<T>>;

// Callers use the returned temporary's c_str() within the call itself, as it lasts only to the end
// of that expression.
std::wstring WideName(std::string_view name) {
  return platform::Utf16ToWide(platform::Utf8ToUtf16Lossy(name));
}

// As the SDK opens its children: read only, each one exclusively.
constexpr DWORD kChildMode = STGM_DIRECT | STGM_READ | STGM_SHARE_EXCLUSIVE;

class TWinStorage : public TStorage {
 public:
  explicit TWinStorage(TComPtr<IStorage> storage) : storage_(std::move(storage)) {}

  std::unique_ptr<TStorage> Storage(std::string_view name) const override {
    IStorage* child = nullptr;
    // Any failure gives nullptr, not just a missing name: a child that is still open elsewhere is
    // refused too, because kChildMode is exclusive.
    if (FAILED(
            storage_->OpenStorage(WideName(name).c_str(), nullptr, kChildMode, nullptr, 0, &child)))
      return nullptr;
    return std::make_unique<TWinStorage>(TComPtr<IStorage>(child));
  }

  std::optional<std::vector<std::byte>> Stream(std::string_view name,
                                               std::uint64_t limit) const override {
    IStream* raw = nullptr;
    if (FAILED(storage_->OpenStream(WideName(name).c_str(), nullptr, kChildMode, 0, &raw)))
      return std::nullopt;
    // Owned before anything below can throw, so the stream is released on each way out.
    const TComPtr<IStream> stream(raw);
    STATSTG stat{};
    // STATFLAG_NONAME leaves out the name, which the caller would otherwise have to free.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)))
      throw EStorageError("the stream \"" + std::string(name) + "\" does not read");
    const std::uint64_t size = stat.cbSize.QuadPart;
    if (size > limit)
      throw EStorageError("the stream \"" + std::string(name) + "\" is " + std::to_string(size) +
                          " bytes, more than " + std::to_string(limit));
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    ULONG read = 0;
    // A short read counts as a failure. Comparing with the 64-bit `size` also catches a stream of
    // 4 GiB or more, whose size the cast to ULONG cuts: `read` can then never equal it.
    if (size > 0 &&
        (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(size), &read)) || read != size))
      throw EStorageError("the stream \"" + std::string(name) + "\" does not read");
    return bytes;
  }

  std::array<std::byte, 16> ClassID() const override {
    std::array<std::byte, 16> id{};
    STATSTG stat{};
    // If Stat fails, the ID stays all zeros.
    if (SUCCEEDED(storage_->Stat(&stat, STATFLAG_NONAME)))
      std::memcpy(id.data(), &stat.clsid, id.size());
    return id;
  }

 private:
  TComPtr<IStorage> storage_;
};

}  // namespace

std::unique_ptr<TStorage> OpenCompoundFile(const std::string& path, std::string& reason,
                                           bool& notCompound) {
  notCompound = false;
  // COM for this thread, as structured storage needs it; a thread that has
  // it already keeps its own.
  static const HRESULT initialized = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  (void)initialized;
  IStorage* root = nullptr;
  const std::wstring wide = platform::Utf16ToWide(platform::AnsiToWide(path));
  const HRESULT result = StgOpenStorageEx(
      wide.c_str(), STGM_DIRECT | STGM_READ | STGM_SHARE_DENY_WRITE, STGFMT_DOCFILE, 0, nullptr,
      nullptr, IID_IStorage, reinterpret_cast<void**>(&root));
  if (FAILED(result)) {
    // StgOpenStorageEx answers STG_E_FILEALREADYEXISTS for a file that exists but is no compound
    // file, odd as the name is for an open. Other failures leave notCompound false.
    notCompound = result == STG_E_FILEALREADYEXISTS || result == STG_E_INVALIDHEADER;
    reason = notCompound ? "not a compound file" : "cannot be opened as a compound file";
    return nullptr;
  }
  return std::make_unique<TWinStorage>(TComPtr<IStorage>(root));
}

}  // namespace aafpack::formats
