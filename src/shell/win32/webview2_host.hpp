#pragma once
// One window's webview on WebView2: the environment with the window's profile folder and browser
// arguments, the controller kept on the window's client area, the settings, the navigation
// hooks, the refusal of new windows, the initialisation scripts, the built-in origin, the bridge
// and the reloads after a failed web process.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "bridge/dispatcher.hpp"
#include "config/window_settings.hpp"
#include "shell/builtin_origin.hpp"
#include "shell/service_registry.hpp"
#include "shell/win32/window_set.hpp"

namespace qm::shell::win32 {

// What every webview of the shell shares; owned by the shell, which outlives its webviews.
struct WebviewShared {
  std::shared_ptr<ServiceRegistry> services;
  bridge::Dispatcher* dispatcher = nullptr;
  const BuiltinHandler* builtin = nullptr;
  std::string identifier;                           // names the default profile folder
  std::function<bool(std::function<void()>)> post;  // runs a task on the window thread later
  std::function<void(const std::string& webview)> page_gone;  // a new top-level document came
  // Offers a key the page did not take to the windows' menu accelerators; true when one ran.
  std::function<bool(MSG&)> accelerator;
};

// Starts making the webview of hwnd; the runtime answers later, on the window thread. A failure
// then ends start-up as a failure now would ("Failed to setup app: cannot create the webview: …",
// status 101).
std::expected<std::unique_ptr<WindowContent>, std::string> make_webview(
    HWND hwnd, const config::WindowSettings& settings, const WebviewShared& shared);

}  // namespace qm::shell::win32
