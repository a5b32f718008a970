#include "platform/linux/spawn_program.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

namespace qm::platform::linux_os {

std::expected<void, IoError> spawn_program(std::string_view program, std::string_view argument) {
  std::string prog(program);
  std::string arg(argument);
  char* argv[] = {prog.data(), arg.data(), nullptr};

  // The calling thread may block or handle signals; the program starts with defaults.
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
  const int rc = posix_spawnp(&pid, prog.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(io_error_from_errno(rc));
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return {};
}

}  // namespace qm::platform::linux_os
