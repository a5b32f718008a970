#include "platform/new_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qm::platform {

namespace {

// Closes a descriptor once, however the write ends.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::filesystem::path temporary_folder() {
  std::error_code ec;
  auto path = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : path;
}

std::expected<void, IoError> create_new_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  return std::unexpected(io_error_from_errno(errno));
}

bool is_name_taken(const IoError& error) {
  return error.os_code == EEXIST;
}

std::expected<void, IoError> write_new_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
  FileDescriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (file.fd < 0) return std::unexpected(io_error_from_errno(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error_from_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(file.fd) != 0) return std::unexpected(io_error_from_errno(errno));
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) return std::unexpected(io_error_from_errno(errno));
  return {};
}

IoError io_error_from(const std::error_code& code) {
  return io_error_from_errno(code.value());
}

}  // namespace qm::platform
