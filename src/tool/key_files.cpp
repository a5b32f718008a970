/*
 * Reads whole files into a string, writes files by way of a temporary file and a rename, and
 * prompts for passwords with echo turned off on a terminal. Each function returns std::expected,
 * and its error text names the path or the input and adds the system's message for errno.
 * read_new_password is built on read_password.
 */
#include "tool/key_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace qm::tool {

std::expected<std::string, std::string> read_file(const std::string& path) {
  // The lambda reads errno when it is called, so it must run before close or any other call that
  // may change errno; the error branch below takes the message before closing for this reason.
  const auto failure = [&] { return "cannot read " + path + ": " + std::strerror(errno); };
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(failure());
  struct stat info {};
  // Straight into the string, sized from the file when it has a size: installers run to
  // hundreds of MiB, and every extra pass over them shows.
  const bool sized = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  // A regular file of 1000 bytes gets a step of 1001, so the first read takes all 1000 bytes and
  // the next returns 0. A pipe, or a file that reports no size, grows by 64 KiB on each pass
  // instead.
  const std::size_t step = sized ? static_cast<std::size_t>(info.st_size) + 1 : 64 * 1024;
  std::string out;
  for (;;) {
    const std::size_t had = out.size();
    ssize_t got = 0;
    // The callback returns the string's new length, so after an error or end of file the string is
    // cut back to the bytes actually read, and no unread space is kept.
    out.resize_and_overwrite(had + step, [&](char* p, std::size_t n) {
      got = read(fd, p + had, n - had);
      return had + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    });
    // An interrupted read added nothing, so the same step is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const auto message = failure();
      close(fd);
      return std::unexpected(message);
    }
    // A read of zero bytes is end of file.
    if (got == 0) break;
  }
  close(fd);
  return out;
}

std::expected<void, std::string> write_file_atomically(const std::string& path,
                                                       std::string_view data, bool exclusive,
                                                       unsigned mode) {
  // An existing target is refused only with exclusive; otherwise the rename below replaces it.
  if (exclusive && access(path.c_str(), F_OK) == 0) {
    return std::unexpected(path + " already exists");
  }
  std::string tmp = path + ".tmp-XXXXXX";
  // mkstemp fills in the six X's and creates the file, so from here on tmp holds the real
  // temporary name used by unlink and rename.
  int fd = mkstemp(tmp.data());
  if (fd < 0) return std::unexpected("cannot write " + path + ": " + std::strerror(errno));
  fchmod(fd, mode);
  const char* p = data.data();
  std::size_t left = data.size();
  while (left) {
    ssize_t n = write(fd, p, left);
    // A write of zero bytes also counts as a failure, so the loop cannot spin. The temporary is
    // removed, so the target name is the only file left.
    if (n <= 0) {
      int err = errno;
      close(fd);
      unlink(tmp.c_str());
      return std::unexpected("cannot write " + path + ": " + std::strerror(err));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // fsync comes before the rename, so the renamed file already holds its bytes. The short-circuit
  // leaves errno from the call that failed.
  if (fsync(fd) != 0 || close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return std::unexpected("cannot write " + path + ": " + std::strerror(err));
  }
  return {};
}

std::expected<std::string, std::string> read_password(std::string_view prompt) {
  std::string password;
  // On a terminal the prompt goes to standard error. Echo is turned off while the line is read,
  // and TCSAFLUSH drops any input still pending.
  if (isatty(STDIN_FILENO)) {
    std::cerr << prompt << std::flush;
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::getline(std::cin, password);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The user's Enter was not echoed, so the newline is written here.
    std::cerr << '\n';
  } else if (!std::getline(std::cin, password)) {
    return std::unexpected("no password on standard input");
  }
  // A line ended with CRLF loses its carriage return, so "secret\r\n" yields "secret".
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

}  // namespace qm::tool

namespace qm::tool {

std::expected<std::string, std::string> read_new_password() {
  auto first = read_password("Password: ");
  // Input that is not a terminal gives a single line, so a piped password is read only once. A
  // failed first read returns its own error.
  if (!first || !isatty(STDIN_FILENO)) return first;
  auto again = read_password("Password (one more time): ");
  // A failed second read and a different answer both give the mismatch message.
  if (!again || *again != *first) return std::unexpected("the passwords do not match");
  return first;
}

}  // namespace qm::tool
