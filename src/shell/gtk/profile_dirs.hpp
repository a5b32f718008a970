#pragma once
#include <string>

namespace qm::shell::gtk {

// Where the webview keeps its profile: the user's data and cache folders (XDG) joined with
// the bundle identifier, or the window's own data folder (relative ones under the data folder).
struct ProfileDirs {
  std::string data;
  std::string cache;
};

ProfileDirs profile_dirs(const std::string& identifier, const std::string* data_directory);

}  // namespace qm::shell::gtk
