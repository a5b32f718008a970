/*
 * Expands the shipped capability for the given workbench origin into grant tables and wraps them
 * in an access policy. A failed expansion passes its message up unchanged.
 */
#include "config/test_policy.hpp"

#include "access/capability.hpp"
#include "access/catalogue.hpp"
#include "access/shipped_policy.hpp"

namespace qm::config {

std::expected<access::AccessPolicy, std::string> build_policy(std::string_view workbench_origin) {
  const access::Capability caps[] = {access::shipped_capability(workbench_origin)};
  auto tables = access::expand_capabilities(access::shipped_catalogue(), caps);
  if (!tables) return std::unexpected(tables.error());
#ifdef QUILLMERE_TEST_BUILD
  // The same two grants (local, then the workbench) as every shipped command.
  const auto& model = tables->grants.at("plugin:app|version");
  // Each test command gets a copy of the app version command's grants; emplace leaves any grant
  // already present under the same name untouched.
  for (std::string_view command : kBridgeTestCommands) {
    tables->grants.emplace("plugin:bridge-test|" + std::string(command), model);
  }
#endif
  return access::AccessPolicy(std::move(*tables));
}

}  // namespace qm::config
