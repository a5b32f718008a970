#pragma once
#include <memory>
#include <vector>

#include "bridge/command.hpp"
#include "shell/core/window_queries.hpp"

namespace qm::shell::core {

// The `window` family: getters of a window (the caller's, or the one named by `label`) and of
// the monitors, and the title bar's maximise toggle.
std::vector<bridge::Command> window_commands(std::shared_ptr<WindowQueries> windows);

// The `webview` family: the webviews, their place in their window, the developer tools toggle.
std::vector<bridge::Command> webview_commands(std::shared_ptr<WindowQueries> windows);

}  // namespace qm::shell::core
