#pragma once
// The installation step: stage a verified installer in a fresh temporary folder, run the
// pre-exit clean-up, hand the installer to the operating system and end the shell with status 0.
// A launch the operating system refuses does not end the shell: its windows come back, the
// package is kept where the platform keeps it (the user's Downloads folder on Linux) and the
// call fails with the system's text and where the package is (its staging folder is removed).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/unnamed_file.hpp"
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
  // After a refused launch, where the platform keeps what it could not hand on (Linux: the
  // package goes to the user's Downloads folder, so it can be installed by hand): the kept
  // file, or nothing when none is kept.
  virtual std::optional<std::filesystem::path> keep_installer(const std::filesystem::path& staged) {
    (void)staged;
    return std::nullopt;
  }
  // Tells the user, in the window, what happened to an update that was not installed.
  virtual void tell_user(const std::string& text) { (void)text; }
  // Ends the process (the real host does not return).
  virtual void exit(int code) = 0;
};

// What the installation reads from the PendingUpdate.
struct InstallRequest {
  std::string product_name;
  std::string version;
  UpdateSettings settings;
};

// Stages the installer and builds the launch, without touching the application. Exposed for
// tests and for tools; install_update is the whole step. The staged file is a link to the
// downloaded one where the file systems allow it, else a copy; an archive is read where it lies.
std::expected<InstallerLaunch, std::string> stage_installer(const InstallRequest& request,
                                                            const platform::UnnamedFile& installer,
                                                            const InstallHost& host);

// The failure text of a launch the system refused whose package was kept at `kept`.
std::string kept_package_text(const std::string& launch_error, const std::filesystem::path& kept);

// The whole step. On success host.exit(0) has been called; a host whose exit returns (tests)
// sees an empty success.
std::expected<void, std::string> install_update(const InstallRequest& request,
                                                const platform::UnnamedFile& installer,
                                                InstallHost& host);

}  // namespace qm::update
