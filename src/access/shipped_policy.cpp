/*
 * Assembles the shipped access policy: one capability for window "main", local plus the workbench
 * pattern, with four default sets, expanded over the shipped catalogue.
 */
#include "access/shipped_policy.hpp"

namespace qm::access {

std::string workbench_pattern(std::string_view workbench_origin) {
  return std::string(workbench_origin) + "/*";
}

Capability shipped_capability(std::string_view workbench_origin) {
  Capability cap;
  cap.windows = {"main"};
  cap.local = true;
  cap.remote_urls = {workbench_pattern(workbench_origin)};
  cap.permissions = {"core:default", "opener:default", "process:default", "updater:default"};
  return cap;
}

std::expected<AccessPolicy, std::string> build_access_policy(std::string_view workbench_origin) {
  const Capability caps[] = {shipped_capability(workbench_origin)};
  auto tables = expand_capabilities(shipped_catalogue(), caps);
  // Any expansion error, such as an unknown permission, is passed back unchanged.
  if (!tables) return std::unexpected(tables.error());
  return AccessPolicy(std::move(*tables));
}

}  // namespace qm::access
