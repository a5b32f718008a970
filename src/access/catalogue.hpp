#pragma once
// The permission catalogue: for every service key, its permissions and its default set.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/scope.hpp"

namespace qm::access {

struct Permission {
  std::string identifier;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::optional<std::vector<ScopeEntry>> scope_allow;
  std::optional<std::vector<ScopeEntry>> scope_deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // in order; a member may name another set
};

struct ServiceManifest {
  PermissionSet default_set;
  std::map<std::string, Permission, std::less<>> permissions;
};

using Catalogue = std::map<std::string, ServiceManifest, std::less<>>;

// The 13 services the shell ships, with their 345 permissions.
Catalogue shipped_catalogue();

// "plugin:" + service + "|" + command; a "core:X" service offers its commands as "plugin:X|...".
std::string command_key(std::string_view service_key, std::string_view command);

// The service name inside command keys: "core:X" becomes "X", other keys stay as they are.
std::string_view plugin_name(std::string_view service_key);

// `allow-` or `deny-` + the command with its underscores written as hyphens.
std::string permission_identifier(std::string_view prefix, std::string_view command);

}  // namespace qm::access
