#pragma once
// Scope entries handed to services with an admitted call; their reading is the service's.
#include <nlohmann/json.hpp>
#include <vector>

namespace qm::access {

using ScopeEntry = nlohmann::json;

struct ScopeLists {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;

  bool operator==(const ScopeLists&) const = default;
};

}  // namespace qm::access
