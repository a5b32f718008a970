#pragma once
// The launch step of an update: after staging, the pre-exit clean-up, the installer handed to
// the operating system and the shell ended with status 0. A launch the operating system refuses
// does not end the shell: its windows come back and the call fails with the system's text (its
// staging folder is removed).
#include <expected>
#include <string>

#include "platform/unnamed_file.hpp"
#include "update/install_host.hpp"

namespace qm::update {

// Stages, then launches. On success host.exit(0) has been called; a host whose exit returns
// (tests) sees an empty success.
std::expected<void, std::string> launch_update(const InstallRequest& request,
                                               const platform::UnnamedFile& installer,
                                               InstallHost& host);

}  // namespace qm::update
