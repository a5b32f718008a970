#include "platform/cache_folder.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qm::platform {

// GLib's rule, so the updater's folder and the webview's cache share one base.
std::filesystem::path user_cache_folder() {
  return g_get_user_cache_dir();
}

std::expected<void, IoError> create_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(io_error_from_errno(errno));
  }
  // The webview may have made it first, open to others; the user's own folder is closed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_error_from_errno(errno));
  struct stat info {};
  int failed = 0;
  if (::fstat(fd, &info) != 0) {
    failed = errno;
  } else if (info.st_uid != ::geteuid()) {
    failed = EACCES;  // someone else's folder is no place for the user's installer
  } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0) {
    failed = errno;
  }
  ::close(fd);
  if (failed != 0) return std::unexpected(io_error_from_errno(failed));
  return {};
}

}  // namespace qm::platform
