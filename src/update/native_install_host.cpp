#include "update/native_install_host.hpp"

#include <array>
#include <cstdlib>

namespace qm::update {

namespace {

class NativeInstallHost final : public InstallHost {
 public:
  NativeInstallHost(ApplicationHooks hooks, platform::SystemOpener& opener)
      : hooks_(std::move(hooks)), opener_(opener) {}

  std::span<const InstallerFormat> launchable_formats() const override {
#ifdef _WIN32
    static constexpr std::array kFormats{InstallerFormat::zip, InstallerFormat::nsis,
                                         InstallerFormat::msi};
#else
    static constexpr std::array kFormats{InstallerFormat::zip, InstallerFormat::deb};
#endif
    return kFormats;
  }

  std::filesystem::path temp_directory() const override {
    std::error_code ec;
    auto path = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : path;
  }

  std::vector<std::string> startup_arguments() const override {
    return hooks_.startup_arguments ? hooks_.startup_arguments() : std::vector<std::string>{};
  }

  std::optional<std::string> system_root() const override {
    if (const char* root = std::getenv("SYSTEMROOT")) return std::string(root);
    return std::nullopt;
  }

  void pre_exit_cleanup() override {
    if (hooks_.pre_exit_cleanup) hooks_.pre_exit_cleanup();
  }

  // The package goes to the user's default handler for its type (the software installer for a
  // Debian package). The Windows layer opens launch.program with the parameters instead.
  std::expected<void, std::string> launch(const InstallerLaunch& launch) override {
    auto opened = opener_.open_target(launch.program, std::nullopt);
    if (!opened) return std::unexpected(opened.error().display());
    return {};
  }

  void show_windows_again() override {
    if (hooks_.show_windows_again) hooks_.show_windows_again();
  }

  void exit(int code) override {
    if (hooks_.exit) hooks_.exit(code);
  }

 private:
  ApplicationHooks hooks_;
  platform::SystemOpener& opener_;
};

}  // namespace

std::shared_ptr<InstallHost> native_install_host(ApplicationHooks hooks,
                                                 platform::SystemOpener& opener) {
  return std::make_shared<NativeInstallHost>(std::move(hooks), opener);
}

}  // namespace qm::update
