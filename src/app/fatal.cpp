#include "app/fatal.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "config/constants.hpp"

namespace qm::app {

void fatal(std::string_view message) {
  std::string line = std::string(config::kLogPrefix) + " fatal: " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  exit_now(kFatalExitStatus);
}

void exit_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace qm::app
