#include "platform/cache_folder.hpp"

#include <glib.h>
#include <sys/stat.h>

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
  return {};
}

}  // namespace qm::platform
