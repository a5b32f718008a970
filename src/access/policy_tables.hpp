#pragma once
// What the access policy consults at run time; written once at start-up, then only read.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "access/grant.hpp"
#include "access/scope.hpp"

namespace qm::access {

using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct PolicyTables {
  GrantTable grants;    // command key -> grants that admit it, in table order
  GrantTable refusals;  // command key -> grants that deny it
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists, std::less<>> service_scopes;  // keyed by plugin name
};

}  // namespace qm::access
