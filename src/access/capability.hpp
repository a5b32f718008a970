#pragma once
// Capabilities and their expansion into the policy's grant, refusal and scope tables.
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "access/catalogue.hpp"
#include "access/policy_tables.hpp"

namespace qm::access {

struct Capability {
  std::vector<std::string> windows;   // label globs
  std::vector<std::string> webviews;  // label globs
  bool local = false;
  std::vector<std::string> remote_urls;  // URL Pattern constructor strings
  std::vector<std::string> permissions;  // "service:permission" or "service:default"
};

// Every command allowed by a reached permission gets one grant per context (local first, then
// each remote pattern in order); denied commands go to the refusal table the same way. Fails on
// an unknown service or permission, or a pattern that does not compile.
std::expected<PolicyTables, std::string> expand_capabilities(const Catalogue& catalogue,
                                                             std::span<const Capability> caps);

}  // namespace qm::access
