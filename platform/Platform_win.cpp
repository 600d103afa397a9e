// The platform layer on Windows: the system's own interfaces.
#include <objbase.h>
#include <windows.h>

#include <io.h>
#include <winver.h>

#include <algorithm>
#include <system_error>

#include "platform/Platform.h"

namespace aafpack::platform {

// GetModuleFileNameA cuts a path that doesn't fit and then returns the full buffer size, so only a
// result smaller than the buffer proves that the whole path arrived. The buffer doubles until that
// holds: 260, 520, 1040 characters and so on. An empty string means that the call itself failed.
std::string ExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

TGUID NewGUID() {
  GUID g{};
  (void)CoCreateGuid(&g);  // as the component does, the status is not examined
  TGUID out;
  // The first three groups are already numbers in the system's GUID, so they are copied as they
  // are, with no byte order to undo; only the last eight bytes are an array.
  out.D1 = g.Data1;
  out.D2 = g.Data2;
  out.D3 = g.Data3;
  std::copy(std::begin(g.Data4), std::end(g.Data4), out.D4.begin());
  return out;
}

// Converts in two calls: the first, with no output buffer, measures, and the second fills. The
// length is passed explicitly, so the view needs no terminator and none is counted in the result.
// Empty text returns early because the system call treats a length of 0 as an error.
std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  // wchar_t is 16 bits on Windows, so the UTF-16 units can be handed over in place.
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  // No best-fit mapping: a character the code page lacks becomes its default
  // character, never a look-alike such as a digit.
  const int n =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, out.data(), n, nullptr, nullptr);
  return out;
}

// The inverse of WideToAnsi, with the same measuring call first. The bytes are read in the
// process's ANSI code page, so what they mean depends on the machine's settings. With flags of 0,
// bytes that are invalid in that page don't make the call fail.
std::u16string AnsiToWide(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

TReadFile::TReadFile(const std::string& path) : TReadFile(path, false) {}

TReadFile::TReadFile(const std::string& path, bool edit) {
  // To be changed, the file is shared for reading only: opening it fails
  // where another process has it open for writing, and no other may open it
  // for writing while it is open here.
  HANDLE file =
      CreateFileA(path.c_str(), edit ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                  edit ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Only an open for editing turns a sharing violation into kOpenElsewhere; a plain read keeps the
  // system's code and its message.
  if (file == INVALID_HANDLE_VALUE && edit && GetLastError() == ERROR_SHARING_VIOLATION) {
    error_ = kOpenElsewhere;
    return;
  }
  if (file == INVALID_HANDLE_VALUE) {
    error_ = static_cast<int>(GetLastError());
    return;
  }
  // A device, a pipe or a console is not read: reads there can wait forever.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    error_ = kNotRegular;
    CloseHandle(file);
    return;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    error_ = static_cast<int>(GetLastError());
    CloseHandle(file);
    return;
  }
  // The handle is stored only after the checks have passed. Until then Close() knows nothing of
  // it, which is why the failing paths above close `file` themselves.
  handle_ = reinterpret_cast<std::intptr_t>(file);
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

// Always returns an error text and never calls the callback. With an empty argv the text is "a
// program: not run on Windows".
std::optional<std::string> RunProgram(const std::vector<std::string>& argv,
                                      const std::function<void()>&) {
  // Only an ELF stamp runs a program (objcopy), and it is built on Linux.
  return (argv.empty() ? std::string("a program") : argv[0]) + ": not run on Windows";
}

std::optional<std::string> MakeTemporaryFolder(std::string& reason) {
  reason = "no temporary folder is made on Windows";
  return std::nullopt;
}

bool StandardOutputIsTerminal() {
  return _isatty(_fileno(stdout)) != 0;
}

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

namespace {

// The system's message for `error`, without its full stop and line end.
std::string SystemReason(DWORD error) {
  // The codes here come from GetLastError, so the system category has to translate them; the
  // generic one would read them as errno values.
  std::string text = std::system_category().message(static_cast<int>(error));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text;
}

// Where a positioned ReadFile or WriteFile goes.
OVERLAPPED At(std::uint64_t offset) {
  // The 64-bit offset is split into two halves: 0x180000000 gives Offset 0x80000000 and OffsetHigh
  // 1. The files here are opened without FILE_FLAG_OVERLAPPED, so the structure only carries the
  // position and the call still waits for its result.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

// error_ holds either one of two markers of our own or a Windows error code, so the markers must
// be tested before the value is passed on as a code.
std::string TReadFile::ErrorText() const {
  if (error_ == kNotRegular) return "not a regular file";
  if (error_ == kOpenElsewhere) return "the file is open elsewhere for writing";
  return SystemReason(static_cast<DWORD>(error_));
}

TReadFile::~TReadFile() {
  Close();
}

// Ends every span that Map() handed out. The fields are reset, so a second call, such as the
// destructor's after an explicit Close(), does nothing.
void TReadFile::Close() {
  if (map_) UnmapViewOfFile(map_);
  if (mapping_) CloseHandle(reinterpret_cast<HANDLE>(mapping_));
  if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  map_ = nullptr, mapping_ = 0, handle_ = kClosed;
}

std::span<const std::byte> TReadFile::Map() {
  // The view is made on first use and then kept. An empty file is left out because Windows can't
  // map one, and a size beyond SIZE_MAX couldn't be addressed in a 32-bit process. In these cases,
  // and when mapping fails, the caller gets an empty span.
  if (!map_ && IsOpen() && size_ && size_ <= SIZE_MAX) {
    if (HANDLE mapping = CreateFileMappingA(reinterpret_cast<HANDLE>(handle_), nullptr,
                                            PAGE_READONLY, 0, 0, nullptr)) {
      mapping_ = reinterpret_cast<std::intptr_t>(mapping);
      map_ = static_cast<const std::byte*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    }
  }
  return map_ ? std::span(map_, static_cast<std::size_t>(size_)) : std::span<const std::byte>();
}

// True only when `out` was filled completely. Reaching the end of the file first counts as
// failure, and `out` may then be partly written.
bool TReadFile::ReadAt(std::uint64_t offset, std::span<std::byte> out) const {
  while (!out.empty()) {
    OVERLAPPED at = At(offset);
    // ReadFile takes a 32-bit count, so large reads go in steps of at most 1 GiB: 2.5 GiB takes at
    // least three rounds, each with its own offset.
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), out.data(), ask, &got, &at) || got == 0)
      return false;
    out = out.subspan(got);
    offset += got;
  }
  return true;
}

// An empty result means that no version information could be found, and SystemVersionValue answers
// nullopt for it.
std::vector<std::byte> SystemVersionInfo(const std::string& path) {
  std::vector<std::byte> block;
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return block;
  block.resize(size);  // zero-filled
  // As the refresh does, the copy's result is not examined.
  (void)::GetFileVersionInfoA(path.c_str(), 0, size, block.data());
  return block;
}

// nullopt means that the value isn't there; an empty span means that it was found but has no bytes
// inside the block. The span points into `block`, which must outlive it.
std::optional<std::span<const std::byte>> SystemVersionValue(std::span<const std::byte> block,
                                                             std::u16string_view subBlock) {
  if (block.empty()) return std::nullopt;
  // VerQueryValueW needs a terminated string, which a view doesn't promise, so the name is copied
  // unit by unit.
  const std::wstring path(subBlock.begin(), subBlock.end());
  LPVOID value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) return std::nullopt;
  // Within the length that the system gives (0 for a value stored without
  // text) and within the block.
  const auto* begin = static_cast<const std::byte*>(value);
  const auto* end = block.data() + block.size();
  if (begin < block.data() || begin >= end) return std::span<const std::byte>();
  // `length` is taken as a count of 16-bit units. With 40 bytes left in the block, a length of 12
  // ends the span after 24 bytes, while a length of 30 leaves it at the block's end. Dividing the
  // remainder keeps the pointer from being moved past the block.
  if (std::size_t(end - begin) / 2 > length) end = begin + std::size_t{length} * 2;
  return std::span(begin, end);
}

// The new contents go to a temporary file in the same folder, which is flushed, closed and then
// moved over `path`. Until that move the old file is untouched, and a failure after the temporary
// was created deletes it.
std::optional<std::string> ReplaceFileContents(const std::string& path, const TByteSource& bytes,
                                               const std::string&,
                                               const std::function<void()>& beforeRename) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return SystemReason(ERROR_DIRECTORY);
  // A name of its own beside the file, made only where none exists.
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // For out.bin, process 1234 and tick count 5000, the first name is out.bin.1234-5000.tmp.
  // CREATE_NEW fails if the name is taken, and the next attempt adds one to the number.
  for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = path + "." + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount() + attempt) + ".tmp";
    file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a name collision is retried, and not after attempt 101; another error ends the loop at
    // once.
    if (file == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt > 100)) {
      if (GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_WRITE_PROTECT)
        return SystemReason(GetLastError());
      // The new file is made in the folder: a folder that refuses it is named.
      const std::size_t slash = path.find_last_of("\\/");
      return "the folder " +
             (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + ": " +
             SystemReason(GetLastError());
    }
  }
  // The handle must be closed before the deletion, since the file was opened with no sharing and
  // couldn't be deleted while open. The error arrives as an argument, so it is read before these
  // calls can change the last error.
  const auto fail = [&](DWORD error, bool open) -> std::optional<std::string> {
    if (open) CloseHandle(file);
    DeleteFileA(temporary.c_str());
    return SystemReason(error);
  };
  DWORD error = 0;
  const bool written = bytes([&](std::span<const std::byte> block) {
    while (!block.empty()) {
      DWORD n = 0;
      const auto ask = static_cast<DWORD>(std::min<std::size_t>(block.size(), 1u << 30));
      if (!WriteFile(file, block.data(), ask, &n, nullptr) || n == 0) {
        error = GetLastError();
        return false;
      }
      block = block.subspan(n);
    }
    return true;
  });
  // `error` is set only by a failed write. If it is still 0, the source stopped by itself, and
  // that is reported as a read fault.
  if (!written) return fail(error ? error : ERROR_READ_FAULT, true);
  // Flushed before the move, so that the name doesn't come to stand for data that hasn't reached
  // the disk.
  if (!FlushFileBuffers(file)) return fail(GetLastError(), true);
  if (!CloseHandle(file)) return fail(GetLastError(), false);
  // A file open here cannot be renamed over.
  if (beforeRename) beforeRename();
  if (!MoveFileExA(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(GetLastError(), false);
  return std::nullopt;
}

namespace {

// Call it directly after the failing call, before another system call replaces the last error.
std::string LastErrorText() {
  return SystemReason(GetLastError());
}

}  // namespace

TEditFile::TEditFile(const std::string& path) : TReadFile(path, true) {}

// The sharing mode of the open keeps other writers out already.
void TEditFile::BeginWrites() {}
void TEditFile::EndWrites() {}

std::optional<TFileIdentity> FileIdentity(const std::string& path) {
  // An access of 0 asks only for the file's attributes, not its data. FILE_FLAG_BACKUP_SEMANTICS
  // lets the open succeed for a folder too.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!known) return std::nullopt;
  // Both numbers are needed to tell files apart, because a file index is unique only within its
  // volume.
  return TFileIdentity{info.dwVolumeSerialNumber,
                       (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<std::uint64_t> FreeSpace(const std::string& path) {
  char full[MAX_PATH];
  char* name = nullptr;
  const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, &name);
  // A result of MAX_PATH or more is the size that would have been needed; the buffer then holds no
  // usable path.
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  // For C:\work\out.bin this leaves C:\work\, so the file need not exist yet. `name` is null when
  // the path ends in a separator and is already a folder.
  if (name) *name = '\0';  // the folder that holds the file
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(full, &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

// Returns nullopt once all bytes are written. After an error, earlier rounds may already have
// changed the file.
std::optional<std::string> TEditFile::WriteAt(std::uint64_t offset,
                                              std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    OVERLAPPED at = At(offset);
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD done = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), ask, &done, &at) || !done)
      return LastErrorText();
    bytes = bytes.subspan(done);
    offset += done;
  }
  return std::nullopt;
}

std::optional<std::string> TEditFile::Sync() {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return LastErrorText();
  return std::nullopt;
}

// Sets the end of the file directly, without moving the file pointer. Windows refuses to shrink a
// file while a view of it is mapped. size_ changes only on success, so a later Map() covers the
// new length.
std::optional<std::string> TEditFile::Truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), FileEndOfFileInfo, &end,
                                  sizeof end))
    return LastErrorText();
  size_ = size;
  return std::nullopt;
}

}  // namespace aafpack::platform
