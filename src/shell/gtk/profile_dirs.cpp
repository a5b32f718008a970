/*
 * Builds the profile's data and cache paths under the user's XDG folders. A given data folder
 * replaces the data path: it is kept as it is when absolute, and joined under the user data folder
 * when relative.
 */
#include "shell/gtk/profile_dirs.hpp"

#include <glib.h>

namespace qm::shell::gtk {

namespace {
std::string join(const char* base, const std::string& name) {
  g_autofree gchar* path = g_build_filename(base, name.c_str(), nullptr);
  return path;
}
}  // namespace

ProfileDirs profile_dirs(const std::string& identifier, const std::string* data_directory) {
  ProfileDirs dirs{join(g_get_user_data_dir(), identifier),
                   join(g_get_user_cache_dir(), identifier)};
  if (data_directory) {
    dirs.data = g_path_is_absolute(data_directory->c_str())
                    ? *data_directory
                    : join(g_get_user_data_dir(), *data_directory);
  }
  return dirs;
}

}  // namespace qm::shell::gtk
