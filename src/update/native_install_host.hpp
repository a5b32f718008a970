#pragma once
// The installation host of the running application: the platform's launch (the user's default
// handler for the staged package here) and the application's clean-up, windows and exit.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_opener.hpp"
#include "update/install_host.hpp"

namespace qm::update {

// What the application lends the installation; each hook is called at most once per attempt.
struct ApplicationHooks {
  std::function<std::vector<std::string>()> startup_arguments;  // without the program name
  std::function<void()> pre_exit_cleanup;
  std::function<void()> show_windows_again;
  std::function<void(int)> exit;
};

std::shared_ptr<InstallHost> native_install_host(ApplicationHooks hooks,
                                                 platform::SystemOpener& opener);

}  // namespace qm::update
