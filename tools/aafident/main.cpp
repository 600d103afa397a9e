#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string_view>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/Platform.h"
#include "tools/aafident/AafIdent.h"

// Standard output is written, flushed and closed before the exit status is
// decided: a write that fails is an error, as the trusted tools hold it.
int main(int argc, char* argv[]) {
#ifdef SIGXFSZ
  // A write past the file size limit fails (EFBIG) and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // Standard error that no one watches is written in blocks, not a system
  // call a message (one a file where many files have nothing to read); it
  // goes out before standard output, as it did.
  static char error_buffer[64 * 1024];
  if (!aafpack::platform::StandardErrorIsTerminal()) {
    std::setvbuf(stderr, error_buffer, _IOFBF, sizeof error_buffer);
    std::cerr.unsetf(std::ios::unitbuf);
  }
  std::ostringstream out;
  aafpack::TOutputNotes notes;
  const int status = aafpack::AafIdentMain(argc, argv, out, std::cerr,
                                           aafpack::platform::StandardOutputIsTerminal(), &notes);
  const std::string text = out.str();
#ifdef _WIN32
  // Bytes go out as they stand; text keeps the system's line ends.
  if (notes.binary) _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::cerr.flush();
  std::fflush(stderr);
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  // A closed standard output is no error where nothing was written to it.
  const bool closed = std::fclose(stdout) == 0 || (text.empty() && errno == EBADF);
  if (!written || !flushed || !closed) {
    std::cerr << "aafident: write error: "
              << std::strerror(error   ? error
                               : errno ? errno
                                       : EIO)
              << '\n';
    // Files changed as asked: a script must not change them again.
    return notes.wroteFiles ? 4 : 1;
  }
  return status;
}
