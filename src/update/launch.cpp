/*
 * Stages first, so a staging failure leaves the application untouched; the clean-up, the launch
 * and the exit then follow in that order.
 */
#include "update/launch.hpp"

#include "update/stage.hpp"

namespace qm::update {

std::expected<void, std::string> launch_update(const InstallRequest& request,
                                               const platform::UnnamedFile& installer,
                                               InstallHost& host) {
  auto launch = stage_installer(request, installer, host);
  if (!launch) return std::unexpected(launch.error());
  host.pre_exit_cleanup();
  if (auto launched = host.launch(*launch); !launched) {
    // The staging folder is removed before the windows return, so nothing staged is left behind.
    remove_staging_folder(launch->folder);
    host.show_windows_again();
    return std::unexpected(launched.error());
  }
  host.exit(0);
  return {};
}

}  // namespace qm::update
