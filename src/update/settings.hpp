#pragma once
// The `updater` section of the configuration, read and checked when the application is built.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/url.hpp"

namespace qm::update {

enum class InstallMode { basic_ui, quiet, passive };

struct WindowsInstallSettings {
  InstallMode install_mode = InstallMode::passive;
  std::vector<std::string> installer_args;
};

struct UpdateSettings {
  std::vector<web::Url> endpoints;
  std::string pubkey;
  std::optional<WindowsInstallSettings> windows;
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;

  InstallMode install_mode() const {
    return windows ? windows->install_mode : InstallMode::passive;
  }
};

inline constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Reads the section with the JSON layer's texts, then requires https endpoints unless the
// section (or, for a test build on a plain-http workbench, the caller) allows otherwise.
std::expected<UpdateSettings, std::string> read_update_settings(
    const nlohmann::json& section, bool allow_insecure_endpoints = false);

}  // namespace qm::update
