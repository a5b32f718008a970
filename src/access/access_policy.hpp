#pragma once
// The bridge's access policy: which window, on which page origin, may call which command.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/grant.hpp"
#include "access/origin.hpp"
#include "access/policy_tables.hpp"
#include "access/scope.hpp"

namespace qm::access {

class AccessPolicy {
 public:
  explicit AccessPolicy(PolicyTables tables);
  AccessPolicy(AccessPolicy&&) noexcept;
  AccessPolicy& operator=(AccessPolicy&&) noexcept;
  ~AccessPolicy();

  // The grants of `key` that admit a call from this window, webview and origin, in table order;
  // a refused call gets "Command <key> not allowed by ACL". Keys without the "plugin:" prefix
  // and the bridge's own channel command are the bridge's to route, not the policy's to check.
  std::expected<std::vector<CommandGrant>, std::string> check_access(std::string_view key,
                                                                     std::string_view window,
                                                                     std::string_view webview,
                                                                     const Origin& origin) const;

  // Entries granted to a service as a whole (empty lists when it has none).
  ScopeLists service_scope(std::string_view service) const;

  // One grant's own entries (empty lists for an unknown number).
  ScopeLists command_scope(std::uint64_t scope_id) const;

  // The scope a service builds for an admitted call: the command scopes of the admitting
  // grants' numbers, in grant order, then the service-wide entries.
  ScopeLists scope_for(std::string_view service, const std::vector<CommandGrant>& grants) const;

  // The policy declares no application commands: those go to the application's own handler.
  bool declares_application_commands() const { return false; }

  // The tables as built, for tools that show them; never written after construction.
  const PolicyTables& tables() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// "Command " + key + " not allowed by ACL".
std::string refusal_text(std::string_view key);

}  // namespace qm::access
