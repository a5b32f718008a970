#include <string>

#include "config/constants.hpp"
#include "config/shell_config.hpp"
#include "config/update_key.hpp"
#include "config/workbench.hpp"

namespace qm::config {

namespace {

WindowSettings main_window() {
  WindowSettings w;
  w.label = std::string(kMainWindowLabel);
  w.create = true;
  // External kind, because the text is a full address (origin plus path), not a path inside the
  // app.
  w.url = {WindowUrl::Kind::External, workbench_origin() + std::string(kWorkbenchPath)};
  w.drag_drop_enabled = true;
  w.center = true;
  w.width = 1280;
  w.height = 820;
  w.min_width = 1100;
  w.min_height = 720;
  w.title = std::string(kProductName);
  w.zoom_hotkeys_enabled = false;
  w.incognito = false;
  w.use_https_scheme = false;
  return w;
}

}  // namespace

ShellConfig shipped_config() {
  ShellConfig c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.identifier = std::string(kIdentifier);
  c.windows.push_back(main_window());
  c.build.dev_url = workbench_origin() + std::string(kWorkbenchPath);
  c.build.frontend_dist = "../dist";
  c.bundle.icon = {"icons/icon.ico"};
  c.plugins["updater"] = {
      {"endpoints", {workbench_origin() + std::string(kUpdateEndpointPath)}},
      {"pubkey", std::string(kUpdatePublicKey)},
  };
  return c;
}

}  // namespace qm::config
