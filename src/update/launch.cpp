#include "update/launch.hpp"

#include "update/stage.hpp"
#include "update/stage_folder.hpp"

namespace qm::update {

std::string kept_package_text(const std::string& launch_error, const std::filesystem::path& kept) {
  return "The update could not be handed to an installer (" + launch_error +
         "). Its package is kept at " + utf8_from_path(kept) + " to be installed by hand.";
}

std::expected<void, std::string> launch_update(const InstallRequest& request,
                                               const platform::UnnamedFile& installer,
                                               InstallHost& host) {
  auto launch = stage_installer(request, installer, host);
  if (!launch) return std::unexpected(launch.error());
  host.pre_exit_cleanup();
  if (auto launched = host.launch(*launch); !launched) {
    const auto kept = host.keep_installer(launch->installer);
    remove_staging_folder(launch->folder);
    host.show_windows_again();
    if (!kept) return std::unexpected(launched.error());
    std::string text = kept_package_text(launched.error(), *kept);
    host.tell_user(text);
    return std::unexpected(std::move(text));
  }
  host.exit(0);
  return {};
}

}  // namespace qm::update
