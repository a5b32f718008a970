// open_target on Linux: a named program by argument vector; a folder through the file manager;
// everything else through the user's default handler.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/linux/file_manager.hpp"
#include "platform/linux/gio_launch.hpp"
#include "platform/linux/spawn_program.hpp"
#include "platform/system_opener.hpp"

namespace qm::platform {

namespace {

bool is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// GIO opens URIs: an existing path becomes a file URI, text with a scheme is a URI already.
std::expected<std::string, IoError> target_uri(const std::string& target) {
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) return linux_os::file_uri(target);
  const int stat_errno = errno;
  if (linux_os::has_uri_scheme(target)) return target;
  return std::unexpected(io_error_from_errno(stat_errno));
}

class LinuxOpener final : public SystemOpener {
 public:
  std::expected<void, IoError> open_target(std::string_view target,
                                           std::optional<std::string_view> program) override {
    if (names_program(program)) return linux_os::spawn_program(*program, target);
    const std::string text(target);
    if (is_directory(text)) {
      const std::string uri = linux_os::file_uri(text);
      if (linux_os::show_folder(uri)) return {};
      return linux_os::launch_default_handler(uri);
    }
    auto uri = target_uri(text);
    if (!uri) return std::unexpected(uri.error());
    return linux_os::launch_default_handler(*uri);
  }

  // Never looked up in the file system: a file named "https:/host/x" in the working folder
  // must not stand in for the address https://host/x.
  std::expected<void, IoError> open_address(std::string_view address,
                                            std::optional<std::string_view> program) override {
    if (names_program(program)) return linux_os::spawn_program(*program, address);
    const std::string text(address);
    if (!linux_os::has_uri_scheme(text)) return std::unexpected(io_error_from_errno(EINVAL));
    return linux_os::launch_default_handler(text);
  }
};

}  // namespace

SystemOpener& native_opener() {
  static LinuxOpener opener;
  return opener;
}

}  // namespace qm::platform
