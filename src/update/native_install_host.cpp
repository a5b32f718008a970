/*
 * Backs InstallHost with the running application's hooks and the platform's opener. Each hook left
 * empty makes its step a no-op. Windows launches the installer or msiexec with the joined
 * parameters, and Linux opens the staged package with the default handler.
 */
#include "update/native_install_host.hpp"

#include <array>
#include <cstdlib>

#include "platform/new_files.hpp"
#ifdef _WIN32
#include "platform/windows/win32/environment.hpp"
#include "platform/windows/win32/installer_launch.hpp"
#include "update/launch_parameters.hpp"
#endif

namespace qm::update {

namespace {

class NativeInstallHost final : public InstallHost {
 public:
  NativeInstallHost(ApplicationHooks hooks, platform::SystemOpener& opener)
      : hooks_(std::move(hooks)), opener_(opener) {}

  std::span<const InstallerFormat> launchable_formats() const override {
#ifdef _WIN32
    // Zip is listed with the installer formats because an archive is read where it lies, not
    // launched itself.
    static constexpr std::array kFormats{InstallerFormat::zip, InstallerFormat::nsis,
                                         InstallerFormat::msi};
#else
    static constexpr std::array kFormats{InstallerFormat::zip, InstallerFormat::deb};
#endif
    return kFormats;
  }

  std::filesystem::path temp_directory() const override {
    return platform::temporary_folder();
  }

  std::vector<std::string> startup_arguments() const override {
    return hooks_.startup_arguments ? hooks_.startup_arguments() : std::vector<std::string>{};
  }

  std::optional<std::string> system_root() const override {
#ifdef _WIN32
    return platform::windows::environment_variable(L"SYSTEMROOT");
#else
    // Outside Windows the variable is read with getenv and returned as it stands.
    if (const char* root = std::getenv("SYSTEMROOT")) return std::string(root);
    return std::nullopt;
#endif
  }

  void pre_exit_cleanup() override {
    if (hooks_.pre_exit_cleanup) hooks_.pre_exit_cleanup();
  }

  // Windows: the installer (or msiexec) with the parameters joined as they are. Linux: the
  // package goes to the user's default handler for its type, the software installer for a
  // Debian package; it takes no parameters.
  std::expected<void, std::string> launch(const InstallerLaunch& launch) override {
#ifdef _WIN32
    auto opened =
        platform::windows::launch_installer(launch.program, join_parameters(launch.parameters));
#else
    // No parameters are passed here; the opener gets only the staged file.
    auto opened = opener_.open_target(launch.program, std::nullopt);
#endif
    // The platform error is turned into its display text for the caller.
    if (!opened) return std::unexpected(opened.error().display());
    return {};
  }

  void show_windows_again() override {
    if (hooks_.show_windows_again) hooks_.show_windows_again();
  }

  void exit(int code) override {
    // Without an exit hook this returns, and launch_update then reports an empty success.
    if (hooks_.exit) hooks_.exit(code);
  }

 private:
  ApplicationHooks hooks_;
  // Held by reference, so the opener must outlive the host and every copy of the returned pointer.
  platform::SystemOpener& opener_;
};

}  // namespace

std::shared_ptr<InstallHost> native_install_host(ApplicationHooks hooks,
                                                 platform::SystemOpener& opener) {
  return std::make_shared<NativeInstallHost>(std::move(hooks), opener);
}

}  // namespace qm::update
