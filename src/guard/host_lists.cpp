/*
 * Exact string checks of a host: the loopback names and the workbench host, or the fixed list of
 * outside hosts.
 */
#include "guard/host_lists.hpp"

#include <algorithm>

namespace qm::guard {

bool is_app_host(std::string_view host, std::string_view workbench_host) {
  return host == "localhost" || host == "127.0.0.1" || host == workbench_host;
}

bool is_allowed_external_host(std::string_view host) {
  return std::ranges::find(kAllowedExternalHosts, host) != kAllowedExternalHosts.end();
}

}  // namespace qm::guard
