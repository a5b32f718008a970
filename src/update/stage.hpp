#pragma once
// The stage step of an update: the verified installer recognised by its first bytes, put in a
// fresh staging folder of the temporary directory (an archive's installer extracted there), and
// the launch the operating system will be asked for built around it. Nothing of the running
// application is touched.
#include <expected>
#include <string>

#include "platform/unnamed_file.hpp"
#include "update/install_host.hpp"

namespace qm::update {

// The staged file is a link to the downloaded one where the file systems allow it, else a copy;
// an archive is read where it lies. A failure leaves no staging folder.
std::expected<InstallerLaunch, std::string> stage_installer(const InstallRequest& request,
                                                            const platform::UnnamedFile& installer,
                                                            const InstallHost& host);

// A staging folder whose installer will not run is of no use to anyone.
void remove_staging_folder(const std::filesystem::path& folder);

}  // namespace qm::update
