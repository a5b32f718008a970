/*
 * Linux versions of the fresh-file helpers. Every creation call here asks the kernel for exclusive
 * creation (mkdir, open with O_EXCL, copy_file without overwrite), so an existing name fails with
 * EEXIST instead of being reused. Failures become IoError through io_error_from_errno, and
 * copy_to_free_name retries numbered names on exactly that failure.
 */
#include "platform/new_files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qm::platform {

namespace {

// Closes a descriptor once, however the write ends.
struct FileDescriptor {
  // Stays -1 once the descriptor has been taken out, so the destructor then closes nothing.
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::filesystem::path temporary_folder() {
  std::error_code ec;
  auto path = std::filesystem::temp_directory_path(ec);
  // Any error from temp_directory_path falls back to /tmp rather than failing.
  return ec ? std::filesystem::path("/tmp") : path;
}

std::expected<void, IoError> create_new_folder(const std::filesystem::path& folder) {
  // An existing name fails with EEXIST, which is_name_taken recognises.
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
  // write may store fewer bytes than asked, so the loop resumes at done; a call interrupted by a
  // signal is retried.
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error_from_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(file.fd) != 0) return std::unexpected(io_error_from_errno(errno));
  // The descriptor leaves the guard before close, so a failing close is reported here and the
  // destructor does not close it a second time.
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) return std::unexpected(io_error_from_errno(errno));
  return {};
}

std::filesystem::path downloads_folder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg && *xdg) return xdg;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

std::expected<std::filesystem::path, IoError> copy_to_free_name(
    const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(io_error_from(ec));
  const std::string stem = file.stem().string();
  const std::string extension = file.extension().string();
  // With "report.tar.gz" the stem is "report.tar" and the extension ".gz", so n = 2 tries
  // "report.tar (2).gz"; after the 1000 names n = 0..999 it gives up with EEXIST.
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string name =
        n == 0 ? stem + extension : stem + " (" + std::to_string(n) + ")" + extension;
    const std::filesystem::path target = folder / name;
    // copy_file without overwrite creates the target exclusively.
    if (std::filesystem::copy_file(file, target, std::filesystem::copy_options::none, ec)) {
      std::filesystem::permissions(target, std::filesystem::perms(0644), ec);
      return target;
    }
    // Only a taken name moves on to the next number; any other error ends the search.
    if (ec != std::errc::file_exists) return std::unexpected(io_error_from(ec));
  }
  return std::unexpected(io_error_from_errno(EEXIST));
}

IoError io_error_from(const std::error_code& code) {
  // The error code's value is passed on as an errno number.
  return io_error_from_errno(code.value());
}

}  // namespace qm::platform
