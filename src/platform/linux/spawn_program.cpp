/*
 * Starts child processes with posix_spawn, with an empty signal mask and every signal at its
 * default, so signals the parent blocks or handles do not carry over. spawn_program also reaps its
 * child on a detached thread.
 */
#include "platform/linux/spawn_program.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

namespace qm::platform::linux_os {

int spawn_with_default_signals(pid_t* pid, const char* path, char* const argv[], bool search_path) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // posix_spawnp searches PATH when path has no slash; posix_spawn uses path as given.
  const int rc = search_path ? posix_spawnp(pid, path, nullptr, &attr, argv, environ)
                             : posix_spawn(pid, path, nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return rc;
}

std::expected<void, IoError> spawn_program(std::string_view program, std::string_view argument) {
  std::string prog(program);
  std::string arg(argument);
  char* argv[] = {prog.data(), arg.data(), nullptr};

  pid_t pid = 0;
  const int rc = spawn_with_default_signals(&pid, prog.c_str(), argv, /*search_path=*/true);
  if (rc != 0) return std::unexpected(io_error_from_errno(rc));
  // The detached thread waits for the child so that it does not stay a zombie; pid is captured by
  // value.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return {};
}

}  // namespace qm::platform::linux_os
