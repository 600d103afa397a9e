// What the operating system gives the layers above: the running executable's
// path; new GUIDs; text in the system's 8-bit encoding, UTF-8, UTF-16 and the
// generalized UTF-8 that carries unpaired surrogates; other programs run in
// a process group of their own; a temporary folder; whether standard output
// is a terminal; files read at given offsets without waiting (TReadFile,
// mapped where the system maps them) and files replaced whole with their
// mode, owner and attributes. One implementation per system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace aafpack::platform {

/// The full path of the running executable, as 8-bit text.
std::string ExecutablePath();

/// A GUID: a 32-bit number, two 16-bit numbers and eight bytes.
struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};

  friend bool operator==(const TGUID&, const TGUID&) = default;
};

/// A fresh random (version 4) GUID from the system's generator.
TGUID NewGUID();

/// The registry text form of a GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
/// upper case, as wide text.
std::u16string GUIDToString(const TGUID& guid);

/// Converts wide text to the system's 8-bit encoding (UTF-8 on Linux). A
/// character the encoding lacks, and an unpaired surrogate, becomes the
/// default character "?".
std::string WideToAnsi(std::u16string_view text);

/// Converts text in the system's 8-bit encoding to wide text. Bytes that do not
/// form a character become U+FFFD.
std::u16string AnsiToWide(std::string_view text);

/// Decodes UTF-8 to UTF-16. Returns false, leaving `out` unspecified, when the
/// input is not well-formed UTF-8.
bool Utf8ToUtf16(std::string_view text, std::u16string& out);
/// Utf8ToUtf16, appending to `out`: a long text decoded in runs is never
/// held twice.
bool AppendUtf8ToUtf16(std::string_view text, std::u16string& out);

/// Decodes UTF-8 to UTF-16; each byte that starts no well-formed sequence
/// becomes U+FFFD.
std::u16string Utf8ToUtf16Lossy(std::string_view text);

/// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes `replacement`.
std::string Utf16ToUtf8(std::u16string_view text, char replacement = '?');
/// Encodes UTF-16 as generalized UTF-8 (WTF-8): as UTF-8, but an unpaired
/// surrogate is kept as its code point, in three bytes.
std::string Utf16ToWtf8(std::u16string_view text);
/// Decodes generalized UTF-8 (WTF-8) to UTF-16, a surrogate's code point to
/// that unit; each byte that starts no sequence becomes U+FFFD.
std::u16string Wtf8ToUtf16Lossy(std::string_view text);

/// UTF-16 as the system's wide characters: unchanged where wchar_t has 16
/// bits (Windows); elsewhere a surrogate pair becomes one character and an
/// unpaired surrogate U+FFFD.
std::wstring Utf16ToWide(std::u16string_view text);
/// The system's wide characters as UTF-16, the reverse of Utf16ToWide; a
/// character beyond U+10FFFF or a surrogate becomes U+FFFD.
std::u16string WideToUtf16(std::wstring_view text);

/// UTF-16LE code units from `bytes`, up to the first NUL unit or the end; an
/// odd last byte is not read.
std::u16string Utf16LeText(std::span<const std::byte> bytes);

/// An ASCII capital letter in small letters; any other unit unchanged.
template <class C>
constexpr C AsciiLower(C c) noexcept {
  return c >= C('A') && c <= C('Z') ? C(c + ('a' - 'A')) : c;
}

/// Runs the program `argv[0]` (found on the PATH) with the arguments that
/// follow, as they stand (no shell), in a process group of its own, and
/// waits for it. Nothing when it exits with 0; otherwise what it said on
/// standard error (its first line, without its name's prefix), or why it
/// could not run. A signal that ends this process (SIGINT, SIGTERM, SIGHUP)
/// while the program runs ends the program's group too; once it is gone,
/// `onSignal` removes what it left, and this process dies of the signal.
std::optional<std::string> RunProgram(const std::vector<std::string>& argv,
                                      const std::function<void()>& onSignal = {});

/// A new folder of the process's own in the system's temporary folder,
/// made exclusively; nothing, with `reason` set ("the temporary folder
/// /x (TMPDIR): No such file or directory"), when it cannot be made.
std::optional<std::string> MakeTemporaryFolder(std::string& reason);

/// Whether the process's standard output is a terminal.
bool StandardOutputIsTerminal();
/// Whether the process's standard error is a terminal.
bool StandardErrorIsTerminal();

/// Which file a path names, whatever the way to it (a link, another name):
/// the device and the file's number on it (on Windows the volume's serial
/// number and the file index).
struct TFileIdentity {
  std::uint64_t Device = 0, Number = 0;
  friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};
/// The file that `path` names; nothing where it cannot be told (no such file).
std::optional<TFileIdentity> FileIdentity(const std::string& path);

/// The bytes that the file system holding `path` has free for this process;
/// nothing where it cannot be told.
std::optional<std::uint64_t> FreeSpace(const std::string& path);

/// Takes one block of a file's bytes; false when it could not be written
/// (errno says why).
using TByteSink = std::function<bool(std::span<const std::byte>)>;
/// Hands a file's bytes, in order and in blocks, to its sink; false (errno
/// set) when a block could not be made or the sink refused it.
using TByteSource = std::function<bool(const TByteSink&)>;

/// The source that hands over `bytes` in one block; they must outlive it.
inline TByteSource SourceOf(std::string_view bytes) {
  return [bytes](const TByteSink& write) {
    return write(std::as_bytes(std::span(bytes.data(), bytes.size())));
  };
}

/// Writes the bytes that `bytes` hands over (in blocks, so that a large file
/// is never held whole) to the file at `path`, as the trusted Unix tools
/// replace a file. A regular file (the target of `path`, where `path` is a
/// symbolic link, so that the link stays a link) is replaced through a
/// temporary file made exclusively, with a name of its own, in the same
/// folder, with the replaced file's mode, extended attributes (its ACL among
/// them; where the file system refuses the ACL, no mode bit is wider than the
/// ACL allowed) and owner and group where the process may set them, synced,
/// renamed over it, and the folder synced; on a failure the file is as it was
/// and the temporary file is gone. Another hard link to the file keeps the
/// old bytes; a read-only file is replaced where its folder may be written.
/// A new file takes the mode of the file `modeOf` (where given, less the
/// umask), else 0666 less the umask. A character device or a pipe is
/// written straight through, never replaced; a folder or any other file is
/// refused. A signal that ends the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE)
/// while it writes removes the temporary file before the process dies of it;
/// a write past the file size limit fails as "File too large". Nothing on
/// success; otherwise the system's reason. `beforeRename`, where given, runs
/// once the bytes are written and synced, before the rename: a caller that
/// reads the file it replaces closes it there (Windows renames over no open
/// file).
std::optional<std::string> ReplaceFileContents(const std::string& path, const TByteSource& bytes,
                                               const std::string& modeOf = {},
                                               const std::function<void()>& beforeRename = {});
/// ReplaceFileContents with `bytes` as they stand.
inline std::optional<std::string> ReplaceFileContents(const std::string& path,
                                                      std::string_view bytes) {
  return ReplaceFileContents(path, SourceOf(bytes));
}

#ifdef _WIN32
/// The version information of the file at `path` as the system's version
/// library copies it (GetFileVersionInfoSizeA, GetFileVersionInfoA); empty
/// where the file has none or cannot be read.
std::vector<std::byte> SystemVersionInfo(const std::string& path);
/// The value at `subBlock` of a block that SystemVersionInfo gave, as
/// VerQueryValueW finds it, within the length it gives and within the block;
/// nothing where there is no such value.
std::optional<std::span<const std::byte>> SystemVersionValue(std::span<const std::byte> block,
                                                             std::u16string_view subBlock);
#endif

/// A regular file opened for reading at given offsets (pread; on Windows
/// ReadFile with an offset), without a stream, a seek or a buffer of its own.
/// Anything else (a FIFO, a device, a folder, a socket) is refused when it is
/// opened, without waiting and before anything is read.
class TReadFile {
 public:
  /// Opens `path`; see IsOpen.
  explicit TReadFile(const std::string& path);
  ~TReadFile();
  TReadFile(const TReadFile&) = delete;
  TReadFile& operator=(const TReadFile&) = delete;

  bool IsOpen() const { return handle_ != kClosed; }
  /// Why the file could not be opened, in the system's words, or "not a
  /// regular file".
  std::string ErrorText() const;
  /// The file's size in bytes, taken when it was opened.
  std::uint64_t Size() const { return size_; }
  /// Fills `out` with the bytes at `offset`, in one call to the system unless
  /// it returns fewer; false when they cannot all be read.
  bool ReadAt(std::uint64_t offset, std::span<std::byte> out) const;
  /// The file's bytes (Size() of them) mapped read-only, for reading here and
  /// there in a large file without reading it whole; mapped once, until the
  /// file is closed. Empty when it cannot be mapped, or the file is empty.
  std::span<const std::byte> Map();
  /// Unmaps and closes the file; IsOpen() is then false.
  void Close();

 protected:
  /// Opens `path` for reading, or for reading and writing as TEditFile does.
  TReadFile(const std::string& path, bool edit);

  static constexpr std::intptr_t kClosed = -1;
  static constexpr int kNotRegular = -1, kOpenElsewhere = -2;
  std::intptr_t handle_ = kClosed;
  const std::byte* map_ = nullptr;
#ifdef _WIN32
  std::intptr_t mapping_ = 0;  // the mapping's handle
#endif
  std::uint64_t size_ = 0;
  int error_ = 0;  // errno, or the system's error code on Windows
};

/// A regular file opened to be changed in place: read as TReadFile reads,
/// written at given offsets and synced. Refused when it is opened where
/// another process has it open for writing, as far as the system can tell:
/// on Windows through the sharing mode (others may read it, none may write
/// it while it is open here); on Linux through a read lease, which the
/// system grants only while no one has the file open for writing (where no
/// lease can be taken, on a file of another owner or a file system without
/// leases, that cannot be told and the file is opened), and an exclusive
/// lock (flock) that another TEditFile of the file would hold.
class TEditFile : public TReadFile {
 public:
  /// Opens `path`; see IsOpen and ErrorText ("the file is open elsewhere
  /// for writing", or the system's reason).
  explicit TEditFile(const std::string& path);

  /// Writes all of `bytes` at `offset`; nothing on success, else the
  /// system's reason.
  std::optional<std::string> WriteAt(std::uint64_t offset, std::span<const std::byte> bytes);
  /// Puts what was written on the disk (fdatasync; FlushFileBuffers).
  std::optional<std::string> Sync();
  /// Makes the file `size` bytes long.
  std::optional<std::string> Truncate(std::uint64_t size);

  /// Keeps other processes from opening the file until EndWrites, as far as
  /// the system lets: on Linux a write lease, which makes another open wait
  /// (the system breaks it only after its lease-break time, far longer than a
  /// few writes), taken where no one else has the file open and the process
  /// may take it; the lease's signal is held back from this thread and never
  /// reaches the process. On Windows the sharing mode does this from the open.
  void BeginWrites();
  /// Gives back what BeginWrites took, at once.
  void EndWrites();

 private:
  bool leased_ = false;
  bool signal_held_before_ = false;  // the lease's signal was blocked before BeginWrites
};

}  // namespace aafpack::platform
