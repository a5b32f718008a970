/*
 * Runs the install command. It reads the two resource ids, finds the pending update and the
 * downloaded installer in the page's resource table, and passes them to launch_update, which
 * stages, cleans up, launches and exits.
 */
#include "update/install_command.hpp"

#include "update/download.hpp"

namespace qm::update {

std::expected<void, std::string> install_downloaded_update(const PendingUpdate& update,
                                                           const platform::UnnamedFile& installer,
                                                           InstallHost& host) {
  // Only the name, version and settings are copied into the request; the launch never sees the
  // rest of the PendingUpdate.
  const InstallRequest request{update.product_name, update.version, update.settings};
  return launch_update(request, installer, host);
}

bridge::CommandResult run_install(bridge::CommandContext& context, InstallHost& host) {
  auto update_rid = context.args().get<std::uint32_t>("updateRid");
  // The arguments are checked in order, so a missing updateRid is reported even when bytesRid is
  // missing too.
  if (!update_rid) return std::unexpected(update_rid.error());
  auto bytes_rid = context.args().get<std::uint32_t>("bytesRid");
  if (!bytes_rid) return std::unexpected(bytes_rid.error());
  auto update = find_pending_update(context.resources(), *update_rid);
  if (!update) return std::unexpected(update.error());
  auto installer = context.resources().get<DownloadedInstaller>(*bytes_rid);
  if (!installer) return std::unexpected(installer.error());
  // Shared pointers keep both alive while the clean-up empties the page's table.
  if (auto installed = install_downloaded_update(**update, (*installer)->file, host); !installed)
    return std::unexpected(installed.error());
  // A null result is the command's success value; it is reached only when the host's exit
  // returned.
  return nullptr;
}

}  // namespace qm::update
