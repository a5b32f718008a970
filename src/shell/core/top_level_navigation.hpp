#pragma once
// The one answer every backend gives for a navigation of a webview's top-level document.
#include <optional>
#include <string_view>

#include "shell/service_registry.hpp"

namespace qm::shell::core {

// A webview the shell does not know (a page of no window of ours) goes nowhere; any other asks
// the services' navigation hooks in registration order, the first refusal winning.
inline bool allow_top_level_navigation(const ServiceRegistry& services,
                                       const std::optional<WebviewRef>& webview,
                                       std::string_view url) {
  return webview && services.allow_navigation(*webview, url);
}

}  // namespace qm::shell::core
