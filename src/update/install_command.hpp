#pragma once
// `plugin:updater|install` {updateRid, bytesRid}, and the installation that
// `download_and_install` runs after verification.
#include <cstdint>
#include <expected>
#include <string>

#include "bridge/command.hpp"
#include "update/launch.hpp"
#include "update/pending_update.hpp"

namespace qm::update {

// The installation of a verified installer for a PendingUpdate (or its copy).
std::expected<void, std::string> install_downloaded_update(const PendingUpdate& update,
                                                           const platform::UnnamedFile& installer,
                                                           InstallHost& host);

// The command: both objects are looked up in the page's table and left there; on success the
// process has ended (null for a host whose exit returns).
bridge::CommandResult run_install(bridge::CommandContext& context, InstallHost& host);

}  // namespace qm::update
