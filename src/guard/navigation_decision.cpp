/*
 * Decides a navigation from the URL's scheme and host alone, checking in a fixed order, and works
 * out the workbench host once from the configured origin.
 */
#include "guard/navigation_decision.hpp"

#include <algorithm>
#include <string>

#include "config/constants.hpp"
#include "config/workbench.hpp"
#include "guard/host_lists.hpp"

namespace qm::guard {

NavigationDecision decide_navigation(const web::Url& url, std::string_view workbench_host) {
  const std::string_view scheme = url.scheme();
  if (std::ranges::find(kWebSchemes, scheme) != kWebSchemes.end()) {
    const std::string_view host = url.hostname();
    if (is_app_host(host, workbench_host) || is_allowed_external_host(host)) {
      return NavigationDecision::stay;
    }
  }
  // Reached by http and https addresses on other hosts as well as by mailto and tel.
  if (std::ranges::find(EXTERNAL_SCHEMES, scheme) != EXTERNAL_SCHEMES.end()) {
    return NavigationDecision::hand_out;
  }
  // The built-in origin is a custom scheme here, which no other program can open.
  if (scheme == config::kBuiltinScheme) return NavigationDecision::refuse;
  return NavigationDecision::pass;
}

std::string_view workbench_host() {
  static const std::string host = [] {
    const auto url = web::parse_url(config::workbench_origin());
    // If the origin does not parse, the compiled host is used instead.
    return url ? std::string(url->hostname()) : std::string(config::kWorkbenchHost);
  }();
  return host;
}

}  // namespace qm::guard
