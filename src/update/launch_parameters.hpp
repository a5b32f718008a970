#pragma once
// The installer's command line on Windows: the parameters for a setup executable (the shell's
// own arguments escaped as setup arguments) or for msiexec (escaped as MSI property text), and
// the program that opens an MSI package.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/settings.hpp"

namespace qm::update {

// One argument as the setup executable's command-line parser reads it back.
std::string escape_setup_argument(std::string_view argument);

// One argument as text inside the LAUNCHAPPARGS="..." property.
std::string escape_msi_property(std::string_view argument);

// mode switches, /UPDATE, /ARGS, the escaped start-up arguments, then installer_args unchanged.
std::vector<std::string> setup_parameters(InstallMode mode,
                                          std::span<const std::string> startup_arguments,
                                          std::span<const std::string> installer_args);

// /i "<package>", the mode option, /promptrestart, installer_args, AUTOLAUNCHAPP=True and
// LAUNCHAPPARGS="<escaped start-up arguments joined by spaces>".
std::vector<std::string> msi_parameters(std::string_view package, InstallMode mode,
                                        std::span<const std::string> startup_arguments,
                                        std::span<const std::string> installer_args);

// <system_root>\System32\msiexec.exe, or msiexec.exe without a usable SYSTEMROOT.
std::string msiexec_program(std::optional<std::string_view> system_root);

// The parameters joined by single spaces, with no further quoting.
std::string join_parameters(std::span<const std::string> parameters);

}  // namespace qm::update
