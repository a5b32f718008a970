#pragma once
// A service as the window shell knows it: a name plus optional navigation hook, initialisation
// script, setup hook and command handler.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "bridge/command.hpp"

namespace qm::shell {

// Which webview a navigation hook is asked about.
struct WebviewRef {
  std::string window_label;
  std::string webview_label;
};

// true lets the top-level navigation proceed.
using NavigationHook = std::function<bool(const WebviewRef&, std::string_view url)>;

struct InitScript {
  std::string source;
  bool top_level_only = false;  // the shell injects into every frame regardless
};

using SetupHook = std::function<std::expected<void, std::string>()>;

struct ServiceRegistration {
  std::string name;
  NavigationHook navigation_hook;  // empty: always proceed
  std::optional<InitScript> init_script;
  SetupHook setup;
  std::vector<bridge::Command> commands;  // offered as "plugin:<name>|<command>"
};

}  // namespace qm::shell
