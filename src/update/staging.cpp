/*
 * POSIX versions of the staging helpers, calling mkdir, open, write, fsync and close directly.
 * Failures become "<strerror text> (os error N)" through os_error_text.
 */
#include "update/staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/random_text.hpp"

namespace qm::update {

namespace {

// Closes a descriptor once, however the write ends.
struct FileDescriptor {
  // A value of -1 means no descriptor is owned, so the destructor does nothing.
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::expected<std::string, std::string> random_folder_suffix() {
  auto suffix = platform::random_alphanumeric(6);
  if (!suffix) return std::unexpected(suffix.error().display());
  return *suffix;
}

std::expected<std::filesystem::path, std::string> create_staging_folder(
    const std::filesystem::path& temp_dir, std::string_view product, std::string_view version) {
  constexpr int kAttempts = 8;
  // Only errno from mkdir ends up here. EEXIST leads to a fresh suffix, any other code stops the
  // loop, and after eight collisions the error is EEXIST.
  int last_error = EEXIST;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto suffix = random_folder_suffix();
    if (!suffix) return std::unexpected(suffix.error());
    const auto folder =
        temp_dir / (std::string(product) + "-" + std::string(version) + "-updater-" + *suffix);
    // Mode 0700, further narrowed by the umask, leaves the folder to its owner.
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    last_error = errno;
    if (last_error != EEXIST) break;
  }
  return std::unexpected(os_error_text(last_error));
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes) {
  // O_EXCL makes an existing path fail instead of being overwritten. O_CLOEXEC keeps the
  // descriptor out of any process launched later.
  FileDescriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (file.fd < 0) return std::unexpected(os_error_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes from done; an interrupted call is
    // simply retried.
    const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // The fsync pushes the bytes to storage before the file counts as written.
  if (::fsync(file.fd) != 0) return std::unexpected(os_error_text(errno));
  const int fd = file.fd;
  // The descriptor is released from the guard first, so a failing close is reported here and the
  // destructor does not close it a second time.
  file.fd = -1;
  if (::close(fd) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

std::string staged_installer_name(std::string_view product, std::string_view version,
                                  std::string_view extension) {
  return std::string(product) + "-" + std::string(version) + "-installer." + std::string(extension);
}

}  // namespace qm::update
