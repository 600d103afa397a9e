// The platform layer on Linux: /proc for the executable, libuuid for GUIDs,
// UTF-8 as the 8-bit encoding.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Platform.h"

extern char** environ;

namespace aafpack::platform {

std::string ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

TGUID NewGUID() {
  uuid_t u;
  uuid_generate_random(u);
  // uuid_t is the big-endian byte form; the first three groups are numbers.
  TGUID g;
  g.D1 = std::uint32_t{u[0]} << 24 | std::uint32_t{u[1]} << 16 | std::uint32_t{u[2]} << 8 | u[3];
  g.D2 = static_cast<std::uint16_t>(u[4] << 8 | u[5]);
  g.D3 = static_cast<std::uint16_t>(u[6] << 8 | u[7]);
  for (int i = 0; i < 8; ++i)
    g.D4[i] = u[8 + i];
  return g;
}

std::string WideToAnsi(std::u16string_view text) {
  return Utf16ToUtf8(text, '?');
}

std::u16string AnsiToWide(std::string_view text) {
  return Utf8ToUtf16Lossy(text);
}

TReadFile::TReadFile(const std::string& path) : TReadFile(path, false) {}

TReadFile::TReadFile(const std::string& path, bool edit) {
  // Opened without waiting for a writer (a FIFO) or a device, and refused
  // unless it is a regular file, before anything is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == EWOULDBLOCK) {
    // A regular file under another's write lease, which a writer of ours
    // holds through its writes: a reader waits for them to end, as an open
    // that may block does; a writer leaves it to them.
    struct stat st {};
    if (edit || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      error_ = kOpenElsewhere;
      return;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  }
  if (fd < 0) {
    error_ = errno;
    // A socket cannot be opened at all.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) error_ = kNotRegular;
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = S_ISREG(st.st_mode) ? errno : kNotRegular;
    ::close(fd);
    return;
  }
  if (edit) {
    // A read lease is granted only while no one has the file open for
    // writing; it is given back at once, before the file is opened to be
    // written here, which would break it.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN) {
      error_ = kOpenElsewhere;
      ::close(fd);
      return;
    }
    ::close(fd);
    fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error_ = errno == EWOULDBLOCK ? kOpenElsewhere : errno;
      return;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error_ = !S_ISREG(st.st_mode) ? kNotRegular : errno == EWOULDBLOCK ? kOpenElsewhere : errno;
      ::close(fd);
      return;
    }
  }
  handle_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
}

std::optional<TFileIdentity> FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return TFileIdentity{static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::uint64_t> FreeSpace(const std::string& path) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return std::nullopt;
  return std::uint64_t{fs.f_bavail} * fs.f_frsize;
}

std::string TReadFile::ErrorText() const {
  if (error_ == kOpenElsewhere) return "the file is open elsewhere for writing";
  return error_ == kNotRegular ? "not a regular file" : std::generic_category().message(error_);
}

TEditFile::TEditFile(const std::string& path) : TReadFile(path, true) {}

void TEditFile::BeginWrites() {
  if (leased_ || !IsOpen()) return;
  const int fd = static_cast<int>(handle_);
  // The lease's signal goes to this thread alone, which holds it back: its
  // default would end the process, and a handler would interrupt a write.
  sigset_t lease, before;
  sigemptyset(&lease);
  sigaddset(&lease, SIGIO);
  pthread_sigmask(SIG_BLOCK, &lease, &before);
  signal_held_before_ = sigismember(&before, SIGIO) == 1;
  const f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(::gettid())};
  leased_ = ::fcntl(fd, F_SETOWN_EX, &owner) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (!leased_ && !signal_held_before_) pthread_sigmask(SIG_UNBLOCK, &lease, nullptr);
}

void TEditFile::EndWrites() {
  if (!leased_) return;
  ::fcntl(static_cast<int>(handle_), F_SETLEASE, F_UNLCK);
  leased_ = false;
  // A break asked for meanwhile left its signal pending here: taken, not delivered.
  sigset_t lease;
  sigemptyset(&lease);
  sigaddset(&lease, SIGIO);
  const timespec none{};
  while (::sigtimedwait(&lease, nullptr, &none) == SIGIO) {
  }
  if (!signal_held_before_) pthread_sigmask(SIG_UNBLOCK, &lease, nullptr);
}

std::optional<std::string> TEditFile::WriteAt(std::uint64_t offset,
                                              std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n =
        ::pwrite(static_cast<int>(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::generic_category().message(n == 0 ? EIO : errno);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

std::optional<std::string> TEditFile::Sync() {
  if (::fdatasync(static_cast<int>(handle_)) != 0) return std::generic_category().message(errno);
  return std::nullopt;
}

std::optional<std::string> TEditFile::Truncate(std::uint64_t size) {
  if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0)
    return std::generic_category().message(errno);
  size_ = size;
  return std::nullopt;
}

TReadFile::~TReadFile() {
  Close();
}

void TReadFile::Close() {
  if (map_) ::munmap(const_cast<std::byte*>(map_), static_cast<std::size_t>(size_));
  if (IsOpen()) ::close(static_cast<int>(handle_));
  map_ = nullptr, handle_ = kClosed;
}

std::span<const std::byte> TReadFile::Map() {
  if (!map_ && IsOpen() && size_ && size_ <= SIZE_MAX) {
    void* at = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE,
                      static_cast<int>(handle_), 0);
    if (at != MAP_FAILED) map_ = static_cast<const std::byte*>(at);
  }
  return map_ ? std::span(map_, static_cast<std::size_t>(size_)) : std::span<const std::byte>();
}

bool TReadFile::ReadAt(std::uint64_t offset, std::span<std::byte> out) const {
  while (!out.empty()) {
    const ssize_t n =
        ::pread(static_cast<int>(handle_), out.data(), out.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out = out.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

namespace {

std::string Reason(int error) {
  return std::generic_category().message(error);
}

// Writes all of `bytes`, going on after a short write or a signal.
bool WriteAll(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

TByteSink Sink(int fd) {
  return [fd](std::span<const std::byte> bytes) { return WriteAll(fd, bytes); };
}

// The file that `path` names after its symbolic links, as the kernel follows
// them (the last one's target need not exist yet).
std::optional<std::string> FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    if (target.empty() || target.front() != '/') {
      const std::size_t slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = std::move(target);
  }
  errno = ELOOP;
  return std::nullopt;
}

// Syncs the folder that holds `file`, so that a rename in it lasts.
void SyncFolder(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : file.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // some file systems cannot sync a folder; the rename stands all the same
  ::close(fd);
}

// The temporary file that a signal removes before the process dies of it,
// as sort -o does. The handler reads only this buffer.
char g_temporary[4096];
volatile sig_atomic_t g_temporary_set = 0;

void RemoveTemporaryAndDie(int signal) {
  if (g_temporary_set) ::unlink(g_temporary);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// While it lives: the signals that end a process remove the temporary file
// first (a signal ignored before stays ignored), and SIGXFSZ is ignored, so
// that a write past the file size limit fails with EFBIG and is reported.
class TTemporaryGuard {
 public:
  TTemporaryGuard() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], nullptr, &saved_[i]);
      if (saved_[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &saved_xfsz_);
  }

  // Makes the temporary file from its template, exclusively: no signal comes
  // between its creation and the handler's knowing its name.
  int Make(std::string& path) {
    sigset_t block, old;
    sigemptyset(&block);
    for (int signal : kSignals)
      sigaddset(&block, signal);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    const int error = errno;
    if (fd >= 0 && path.size() < sizeof g_temporary) {
      path.copy(g_temporary, path.size());
      g_temporary[path.size()] = '\0';
      g_temporary_set = 1;
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return fd;
  }
  ~TTemporaryGuard() {
    g_temporary_set = 0;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &saved_[i], nullptr);
    ::sigaction(SIGXFSZ, &saved_xfsz_, nullptr);
  }
  TTemporaryGuard(const TTemporaryGuard&) = delete;
  TTemporaryGuard& operator=(const TTemporaryGuard&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  struct sigaction saved_[std::size(kSignals)]{};
  struct sigaction saved_xfsz_ {};
};

}  // namespace

namespace {

// What a program said on standard error, as one line: each of its lines
// without the program's own name before it, joined with "; ".
std::string ProgramWords(const std::string& program, std::string said) {
  std::string words;
  for (std::size_t at = 0; at < said.size();) {
    const std::size_t end = std::min(said.find('\n', at), said.size());
    std::string_view line(said.data() + at, end - at);
    if (line.starts_with(program + ": ")) line.remove_prefix(program.size() + 2);
    if (!line.empty()) words.append(words.empty() ? "" : "; ").append(line);
    at = end + 1;
  }
  return words.empty() ? program + " failed" : words;
}

// The ACL's entries in its extended attribute: a version, then a tag, the
// permissions and an ID for each entry.
constexpr std::uint16_t kAclGroupObj = 0x04, kAclMask = 0x10;

// `mode` with the group's bits no wider than the ACL `acl` allows the owning
// group: what the mode says where the ACL cannot be kept.
mode_t NarrowedByAcl(mode_t mode, const std::string& acl) {
  unsigned group = 7, mask = 7;
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(acl[at]) |
                                 static_cast<unsigned char>(acl[at + 1]) << 8);
  };
  for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
    if (u16(at) == kAclGroupObj) group = u16(at + 2) & 7;
    if (u16(at) == kAclMask) mask = u16(at + 2) & 7;
  }
  return (mode & ~mode_t{070}) | (mode & ((group & mask) << 3));
}

// Copies the extended attributes of `from` (its ACL, its security labels,
// the user's own) to `fd`, as cp --preserve=all does where the file system
// takes them: the mode to narrow it to where the ACL could not be copied.
std::optional<mode_t> CopyAttributes(const std::string& from, int fd, mode_t mode) {
  std::string names(4096, '\0');
  ssize_t n;
  while ((n = ::listxattr(from.c_str(), names.data(), names.size())) < 0 && errno == ERANGE)
    names.resize(names.size() * 2);
  std::optional<mode_t> narrowed;
  for (std::size_t at = 0; n > 0 && at < std::size_t(n); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    std::string value(65536, '\0');
    const ssize_t size = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (size < 0) continue;
    value.resize(static_cast<std::size_t>(size));
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) != 0 &&
        std::string_view(name) == "system.posix_acl_access")
      narrowed = NarrowedByAcl(mode, value);
  }
  return narrowed;
}

}  // namespace

std::optional<std::string> RunProgram(const std::vector<std::string>& argv,
                                      const std::function<void()>& onSignal) {
  // The signals that end this process, and the child's end, wait while the
  // program runs and are read here; the program starts with the mask and
  // the actions this process had.
  sigset_t taken, old;
  sigemptyset(&taken);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD})
    sigaddset(&taken, signal);
  sigset_t ending = taken;
  sigdelset(&ending, SIGCHLD);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return Reason(errno);
  ::sigprocmask(SIG_BLOCK, &taken, &old);
  const int signals = ::signalfd(-1, &taken, SFD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &old);
  posix_spawnattr_setsigdefault(&attributes, &ending);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      signals < 0 ? errno
                  : ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_fds[1]);
  std::string said;
  int status = 0, signal = 0;
  bool running = spawned == 0;
  for (bool open = running; (open || running) && !signal;) {
    pollfd fds[2] = {{pipe_fds[0], static_cast<short>(open ? POLLIN : 0), 0}, {signals, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    char buffer[4096];
    if (fds[0].revents) {
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) open = false;
    }
    if (fds[1].revents) {
      signalfd_siginfo info{};
      if (::read(signals, &info, sizeof info) == sizeof info && info.ssi_signo != SIGCHLD)
        signal = static_cast<int>(info.ssi_signo);
      if (running && ::waitpid(pid, &status, WNOHANG) == pid) running = false;
    }
  }
  ::close(pipe_fds[0]);
  if (signals >= 0) ::close(signals);
  if (signal) {
    // The program's group ends with this process; what it left goes first.
    if (running) {
      ::kill(-pid, SIGTERM);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (onSignal) onSignal();
    ::signal(signal, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::raise(signal);
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  if (spawned != 0) return argv[0] + ": " + Reason(spawned);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  return ProgramWords(argv[0], said);
}

std::optional<std::string> MakeTemporaryFolder(std::string& reason) {
  const char* base = std::getenv("TMPDIR");
  const bool given = base && *base;
  const std::string folder = given ? base : "/tmp";
  std::string path = folder + "/aafident.XXXXXX";
  if (!::mkdtemp(path.data())) {
    reason = "the temporary folder " + folder + (given ? " (TMPDIR)" : "") + ": " + Reason(errno);
    return std::nullopt;
  }
  return path;
}

bool StandardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::optional<std::string> ReplaceFileContents(const std::string& path, const TByteSource& bytes,
                                               const std::string& modeOf,
                                               const std::function<void()>& beforeRename) {
  const std::optional<std::string> target = FollowLinks(path);
  if (!target) return Reason(errno);
  struct stat st {};
  const bool exists = ::stat(target->c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Reason(errno);
  if (exists && S_ISDIR(st.st_mode)) return Reason(EISDIR);
  if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    const int fd = ::open(target->c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Reason(errno);
    const bool written = bytes(Sink(fd));
    const int error = errno;
    if (::close(fd) != 0 && written) return Reason(errno);
    if (!written) return Reason(error);
    return std::nullopt;
  }
  if (exists && !S_ISREG(st.st_mode)) return std::string("not a regular file");

  // ".NAME.XXXXXX" beside the target.
  const std::size_t slash = target->rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::string temporary = target->substr(0, name_at) + '.' + target->substr(name_at) + ".XXXXXX";
  TTemporaryGuard guard;
  const int fd = guard.Make(temporary);
  // The new file is made in the folder: a folder that refuses it is named.
  if (fd < 0 && errno != EACCES && errno != EPERM && errno != EROFS) return Reason(errno);
  if (fd < 0)
    return "the folder " +
           (name_at > 1 ? target->substr(0, name_at - 1)
            : name_at   ? "/"
                        : ".") +
           ": " + Reason(errno);
  const auto fail = [&](int error, bool open) -> std::optional<std::string> {
    if (open) ::close(fd);
    ::unlink(temporary.c_str());
    return Reason(error);
  };
  if (exists) {
    // Owner and group only where the process may give them; the mode
    // always, then the extended attributes, which may narrow it.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
      if (::fchown(fd, st.st_uid, st.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(errno, true);
    if (const auto narrowed = CopyAttributes(*target, fd, st.st_mode & 07777))
      if (::fchmod(fd, *narrowed) != 0) return fail(errno, true);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat like {};
    const mode_t mode =
        !modeOf.empty() && ::stat(modeOf.c_str(), &like) == 0 ? like.st_mode & 0777 : 0666;
    if (::fchmod(fd, mode & ~mask) != 0) return fail(errno, true);
  }
  if (!bytes(Sink(fd)) || ::fsync(fd) != 0) return fail(errno, true);
  if (::close(fd) != 0) return fail(errno, false);
  if (beforeRename) beforeRename();
  if (::rename(temporary.c_str(), target->c_str()) != 0) return fail(errno, false);
  SyncFolder(*target);
  return std::nullopt;
}

}  // namespace aafpack::platform
