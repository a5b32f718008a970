/*
 * AccessPolicy keeps the tables built from capabilities behind one mutex and answers per-call
 * questions about them. check_access looks up a command key, lets any matching refusal win, and
 * otherwise returns copies of the matching grants. A caller then passes those grants to scope_for,
 * which joins their numbered command scopes with the service-wide entries. Each lookup takes the
 * lock only for itself and returns copies; only tables() hands out a reference.
 */
#include "access/access_policy.hpp"

#include <mutex>

namespace qm::access {

// Kept behind a unique_ptr because std::mutex cannot be moved, while AccessPolicy itself must be
// movable.
struct AccessPolicy::State {
  std::mutex lock;  // held only for one lookup and the copy of its result
  PolicyTables tables;
};

AccessPolicy::AccessPolicy(PolicyTables tables) : state_(std::make_unique<State>()) {
  state_->tables = std::move(tables);
}

// A move hands over the State pointer, so a moved-from policy has no state and must not be
// queried.
AccessPolicy::AccessPolicy(AccessPolicy&&) noexcept = default;
AccessPolicy& AccessPolicy::operator=(AccessPolicy&&) noexcept = default;
AccessPolicy::~AccessPolicy() = default;

std::string refusal_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

std::expected<std::vector<CommandGrant>, std::string> AccessPolicy::check_access(
    std::string_view key, std::string_view window, std::string_view webview,
    const Origin& origin) const {
  std::vector<CommandGrant> admitting;
  {
    std::lock_guard guard(state_->lock);
    const PolicyTables& t = state_->tables;
    // A matching entry of the refusal table refuses the call for the callers it names.
    if (auto denied = t.refusals.find(key); denied != t.refusals.end()) {
      for (const CommandGrant& g : denied->second) {
        if (g.matches(window, webview, origin)) return std::unexpected(refusal_text(key));
      }
    }
    // Matching grants are copied while the lock is held, so the returned vector stays valid
    // whatever happens to the tables afterwards.
    if (auto granted = t.grants.find(key); granted != t.grants.end()) {
      for (const CommandGrant& g : granted->second) {
        if (g.matches(window, webview, origin)) admitting.push_back(g);
      }
    }
  }
  // A key with no matching grant gets the same text as an explicit refusal, so callers cannot tell
  // the two cases apart.
  if (admitting.empty()) return std::unexpected(refusal_text(key));
  return admitting;
}

ScopeLists AccessPolicy::service_scope(std::string_view service) const {
  std::lock_guard guard(state_->lock);
  const auto& scopes = state_->tables.service_scopes;
  auto it = scopes.find(service);
  return it == scopes.end() ? ScopeLists{} : it->second;
}

ScopeLists AccessPolicy::command_scope(std::uint64_t scope_id) const {
  std::lock_guard guard(state_->lock);
  const auto& scopes = state_->tables.command_scopes;
  auto it = scopes.find(scope_id);
  return it == scopes.end() ? ScopeLists{} : it->second;
}

// The lock is not held here: command_scope and service_scope each take it themselves, and
// std::mutex is not recursive. For example, grants with scope numbers 3 and none give scope 3's
// entries first, then the service's entries.
ScopeLists AccessPolicy::scope_for(std::string_view service,
                                   const std::vector<CommandGrant>& grants) const {
  ScopeLists scope;
  auto append = [&scope](const ScopeLists& more) {
    scope.allow.insert(scope.allow.end(), more.allow.begin(), more.allow.end());
    scope.deny.insert(scope.deny.end(), more.deny.begin(), more.deny.end());
  };
  for (const CommandGrant& g : grants) {
    if (g.scope_id) append(command_scope(*g.scope_id));
  }
  append(service_scope(service));
  return scope;
}

// Returned without taking the lock; this relies on the tables never being written after
// construction.
const PolicyTables& AccessPolicy::tables() const {
  return state_->tables;
}

}  // namespace qm::access
