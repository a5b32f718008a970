/*
 * Finds socket folders in the temporary folder left by other shell processes and removes them.
 * Names are parsed for an owning pid; a candidate must be a real directory owned by this user,
 * must not belong to this process, and must be dead: its pid names no process, or, for a pid-less
 * name, its socket refuses connections. Names are gathered first and removed after the scan is
 * closed, each removal going through the temp folder's descriptor.
 */
#include "shell/gtk/leftover_folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace qm::shell::gtk {

namespace {

constexpr std::string_view kPrefix = "quillmere-";
constexpr std::string_view kSocketName = "navigation";
constexpr std::size_t kRandomLength = 6;  // g_dir_make_tmp's XXXXXX

// Exactly six ASCII letters or digits.
bool random_part(std::string_view s) {
  if (s.size() != kRandomLength) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool process_gone(pid_t pid) {
  // Signal 0 only probes; success and EPERM (a process of another user) both count as alive.
  return kill(pid, 0) != 0 && errno == ESRCH;
}

// Whether anyone still answers on the socket (a folder that names no pid).
bool socket_refuses(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path too long for sun_path is not judged, and the folder is kept.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Only ECONNREFUSED counts as dead; a missing socket or any other error keeps the folder.
  const bool refused =
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED;
  close(fd);
  return refused;
}

// Removes the folder when it holds nothing but the socket; opened without following links,
// so a name swapped for a link in between reaches nothing else.
bool remove_folder(int temp_fd, const std::string& name) {
  const int fd = openat(temp_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != getuid()) {
    close(fd);
    return false;
  }
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  bool only_socket = true;
  while (const dirent* e = readdir(dir)) {
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    struct stat es {};
    // Any entry other than a socket named "navigation" marks the folder as one to keep.
    if (entry != kSocketName || fstatat(dirfd(dir), e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(es.st_mode)) {
      only_socket = false;
    }
  }
  if (only_socket) unlinkat(dirfd(dir), kSocketName.data(), 0);
  closedir(dir);
  // AT_REMOVEDIR fails if anything appeared after the scan, which leaves the folder in place.
  return only_socket && unlinkat(temp_fd, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

std::string socket_folder_prefix() {
  return std::string(kPrefix) + std::to_string(getpid()) + "-";
}

std::optional<pid_t> socket_folder_owner(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  // The old form is tried first, so "quillmere-123456" is read as pid-less.
  if (random_part(name)) return 0;
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || !random_part(name.substr(dash + 1))) {
    return std::nullopt;
  }
  pid_t pid = 0;
  const auto digits = name.substr(0, dash);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // Rejects trailing characters, zero or negative values, and leading zeros:
  // "quillmere-1234-a1B2c3" gives 1234, while "quillmere-0123-a1B2c3" gives nothing.
  if (ec != std::errc{} || end != digits.data() + digits.size() || pid <= 0 || digits[0] == '0') {
    return std::nullopt;
  }
  return pid;
}

int remove_leftover_socket_folders(const std::string& temp) {
  // This descriptor anchors the later *at calls to the same folder.
  const int temp_fd = open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (temp_fd < 0) return 0;
  std::vector<std::string> gone;
  if (DIR* dir = opendir(temp.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const auto owner = socket_folder_owner(e->d_name);
      if (!owner || *owner == getpid()) continue;
      struct stat st {};
      if (fstatat(temp_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
          st.st_uid != getuid()) {
        continue;
      }
      const bool dead =
          *owner > 0 ? process_gone(*owner)
                     : socket_refuses(temp + "/" + e->d_name + "/" + std::string(kSocketName));
      if (dead) gone.emplace_back(e->d_name);
    }
    closedir(dir);
  }
  int removed = 0;
  for (const auto& name : gone) removed += remove_folder(temp_fd, name) ? 1 : 0;
  close(temp_fd);
  return removed;
}

}  // namespace qm::shell::gtk
