/*
 * Finds the running executable through /proc/self/exe and starts a new process of it without
 * waiting; the executable path becomes argv[0], ahead of the given arguments.
 */
#include "platform/relaunch.hpp"

#include "platform/linux/spawn_program.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qm::platform {

std::expected<std::string, IoError> current_executable() {
  std::error_code ec;
  // canonical follows the /proc/self/exe link to an absolute path free of symlinks.
  auto path = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return std::unexpected(io_error_from_errno(ec.value()));
  return path.string();
}

std::expected<void, IoError> start_detached(const std::string& executable,
                                            std::span<const std::string> arguments) {
  // An argument vector: no shell ever reads the arguments.
  std::vector<std::string> owned{executable};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers stay valid because owned is not resized after this loop.
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = linux_os::spawn_with_default_signals(&pid, executable.c_str(), argv.data(),
                                                      /*search_path=*/false);
  if (rc != 0) return std::unexpected(io_error_from_errno(rc));
  return {};
}

}  // namespace qm::platform
