#pragma once
// The shell's whole static configuration, in the order of its sections.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/window_settings.hpp"

namespace qm::config {

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  std::vector<std::string> dangerous_disable_asset_csp_modification;  // none: nothing exempt
  struct AssetProtocol {
    bool enable = false;
    std::vector<std::string> scope;
  } asset_protocol;
  enum class Pattern { Brownfield, Isolation } pattern = Pattern::Brownfield;
  std::vector<std::string> capabilities;
  std::map<std::string, std::string> headers;
};

struct BuildSettings {
  std::string dev_url;  // same address as the main window's, used by development builds only
  std::string frontend_dist = "../dist";
  std::optional<std::string> before_dev_command, before_build_command, before_bundle_command;
  std::vector<std::string> additional_watch_folders;
  std::vector<std::string> features;
};

struct PackagingSettings {
  std::vector<std::string> icon;
};

struct TrayIconSettings {
  std::string id;
  std::string icon_path;
};

struct ShellConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  std::optional<TrayIconSettings> tray_icon;
  bool macos_private_api = false;
  bool with_global_bridge = false;  // the page-side bridge object is never a page global
  bool enable_gtk_app_id = false;
  BuildSettings build;
  PackagingSettings bundle;
  // Service settings by service name; each service reads its own section.
  std::map<std::string, nlohmann::json> plugins;
};

// The shipped configuration (with the test build's workbench origin where one is given).
ShellConfig shipped_config();

}  // namespace qm::config
