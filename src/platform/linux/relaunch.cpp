#include "platform/relaunch.hpp"

#include <signal.h>
#include <spawn.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

extern char** environ;

namespace qm::platform {

std::expected<std::string, IoError> current_executable() {
  std::error_code ec;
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
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The calling thread may block or handle signals; the new process starts with defaults.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, executable.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(io_error_from_errno(rc));
  return {};
}

}  // namespace qm::platform
