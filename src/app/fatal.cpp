/*
 * Ends the process without normal shutdown, in one of three ways: a fatal report, an immediate
 * exit, or raising a signal again with its default action.
 */
#include "app/fatal.hpp"

#include <unistd.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <csignal>
#include <cstdio>
#include <string>

#include "config/constants.hpp"

namespace qm::app {

void fatal(std::string_view message) {
  std::string line = std::string(config::kLogPrefix) + " fatal: " + std::string(message) + "\n";
  // The whole report is built first and then written with one fwrite.
  std::fwrite(line.data(), 1, line.size(), stderr);
  exit_now(kFatalExitStatus);
}

void exit_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // _exit skips atexit handlers and destructors, so the streams are flushed by hand first.
  _exit(code);
}

void end_by_signal(int signal) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::signal(signal, SIG_DFL);
#ifndef _WIN32
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  // The signal is unblocked so that raise delivers it now, including from inside its own handler,
  // where it is blocked.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
#endif
  std::raise(signal);
  _exit(128 + signal);  // a signal whose default action does not end the process
}

}  // namespace qm::app
