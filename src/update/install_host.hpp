#pragma once
// What staging and launching an update need from the running application and its platform
// (native_install_host.hpp is the real one), what they read from the update, and the launch the
// operating system is asked for.
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "update/installer_format.hpp"
#include "update/settings.hpp"

namespace qm::update {

// What the operating system is asked to open.
struct InstallerLaunch {
  InstallerFormat format;               // nsis, msi or deb (never zip)
  std::filesystem::path installer;      // the staged file
  std::string program;                  // the file to open: the installer, or msiexec for msi
  std::vector<std::string> parameters;  // empty for deb
  std::filesystem::path folder;         // the staging folder, removed when the launch fails
};

// What the installation needs from the running application and its platform.
class InstallHost {
 public:
  virtual ~InstallHost() = default;
  // The formats this platform can launch: setup executables and MSI packages on Windows,
  // Debian packages on Linux. Others are refused before anything is staged.
  virtual std::span<const InstallerFormat> launchable_formats() const = 0;
  virtual std::filesystem::path temp_directory() const = 0;
  // The shell's own start-up arguments without the program name.
  virtual std::vector<std::string> startup_arguments() const = 0;
  // SYSTEMROOT, when set and valid text.
  virtual std::optional<std::string> system_root() const = 0;
  // Releases every page's stored objects and hides every window.
  virtual void pre_exit_cleanup() = 0;
  // Windows: ShellExecuteW "open"; Linux: the user's default handler for the staged file.
  virtual std::expected<void, std::string> launch(const InstallerLaunch& launch) = 0;
  // After a refused launch: the windows hidden by the clean-up are shown again.
  virtual void show_windows_again() = 0;
  // Ends the process (the real host does not return).
  virtual void exit(int code) = 0;
};

// What the installation reads from the PendingUpdate.
struct InstallRequest {
  std::string product_name;
  std::string version;
  UpdateSettings settings;
};

}  // namespace qm::update
