/*
 * Turns a list of capabilities into PolicyTables by running one Expander over them in order,
 * stopping at the first error. For each capability the Expander compiles its window and webview
 * patterns into a template grant, makes one context for the local flag and one for each remote URL
 * pattern, and then walks its permission identifiers, following default sets recursively. Each
 * permission adds one grant per context, under each of its command keys, to either the grant or
 * the refusal table. Its scope entries go either to a service-wide list or to a freshly numbered
 * command scope. The tables and the scope numbers carry over from one capability to the next.
 */
#include "access/capability.hpp"

#include <set>

namespace qm::access {

namespace {

// This name picks a service's default set instead of a single permission.
constexpr std::string_view kDefaultSet = "default";

class Expander {
 public:
  Expander(const Catalogue& catalogue, PolicyTables& tables)
      : catalogue_(catalogue), tables_(tables) {}

  // grant_, contexts_ and reached_ are reset for every capability, so a permission named by two
  // capabilities is applied once for each.
  std::expected<void, std::string> expand(const Capability& cap) {
    auto grant = template_grant(cap);
    if (!grant) return std::unexpected(grant.error());
    grant_ = std::move(*grant);
    contexts_.clear();
    // The local context comes first, then remote patterns in the order listed. With neither,
    // contexts_ stays empty and no grants are added.
    if (cap.local) contexts_.emplace_back(LocalContext{});
    for (const std::string& text : cap.remote_urls) {
      auto pattern = RemotePattern::compile(text);
      if (!pattern) return std::unexpected(pattern.error());
      contexts_.emplace_back(std::move(*pattern));
    }
    reached_.clear();
    for (const std::string& id : cap.permissions) {
      if (auto r = reach(id, {}); !r) return r;
    }
    return {};
  }

 private:
  // The context is a placeholder and the scope number is left empty; add fills in both for each
  // copy.
  static std::expected<CommandGrant, std::string> template_grant(const Capability& cap) {
    CommandGrant grant{LocalContext{}, {}, {}, std::nullopt};
    for (const std::string& text : cap.windows) {
      auto p = LabelPattern::compile(text);
      if (!p) return std::unexpected(p.error());
      grant.windows.push_back(std::move(*p));
    }
    for (const std::string& text : cap.webviews) {
      auto p = LabelPattern::compile(text);
      if (!p) return std::unexpected(p.error());
      grant.webviews.push_back(std::move(*p));
    }
    return grant;
  }

  // An identifier with a colon names its service ("core:app:default", "opener:allow-open-url");
  // a bare one is a member of a set and belongs to that set's service.
  std::expected<void, std::string> reach(std::string_view id, std::string_view set_service) {
    // rfind splits at the last colon, so "core:app:default" gives service "core:app" and name
    // "default". A bare identifier at the top level keeps an empty service key.
    std::string_view service_key = set_service;
    std::string_view name = id;
    if (auto colon = id.rfind(':'); colon != std::string_view::npos) {
      service_key = id.substr(0, colon);
      name = id.substr(colon + 1);
    }
    auto service = catalogue_.find(service_key);
    if (service == catalogue_.end()) {
      return std::unexpected("Permission " + std::string(id) + " not found");
    }
    // A permission or set reached twice adds nothing; this also ends cycles between sets.
    if (!reached_.insert(std::string(service_key) + ':' + std::string(name)).second) return {};
    // Set members are reached with this service as their set service, so bare members resolve
    // inside it.
    if (name == kDefaultSet) {
      for (const std::string& member : service->second.default_set.permissions) {
        if (auto r = reach(member, service_key); !r) return r;
      }
      return {};
    }
    auto permission = service->second.permissions.find(name);
    if (permission == service->second.permissions.end()) {
      return std::unexpected("Permission " + std::string(id) + " not found");
    }
    apply(service_key, permission->second);
    return {};
  }

  void apply(std::string_view service_key, const Permission& p) {
    std::optional<std::uint64_t> scope_id;
    if (p.scope_allow || p.scope_deny) {
      ScopeLists lists{p.scope_allow.value_or(std::vector<ScopeEntry>{}),
                       p.scope_deny.value_or(std::vector<ScopeEntry>{})};
      // A scoped permission with no commands widens its whole service, filed under plugin_name of
      // the key. A permission with commands gets a number of its own.
      if (p.allow_commands.empty() && p.deny_commands.empty()) {
        ScopeLists& wide = tables_.service_scopes[std::string(plugin_name(service_key))];
        wide.allow.insert(wide.allow.end(), lists.allow.begin(), lists.allow.end());
        wide.deny.insert(wide.deny.end(), lists.deny.begin(), lists.deny.end());
      } else {
        // Numbers start at 0 and rise across all capabilities, so each scoped permission
        // application gets a unique number.
        scope_id = next_scope_id_++;
        tables_.command_scopes.emplace(*scope_id, std::move(lists));
      }
    }
    // Grants and refusals from one permission share the same scope number.
    add(tables_.grants, service_key, p.allow_commands, scope_id);
    add(tables_.refusals, service_key, p.deny_commands, scope_id);
  }

  void add(GrantTable& table, std::string_view service_key,
           const std::vector<std::string>& commands, std::optional<std::uint64_t> scope_id) {
    for (const std::string& command : commands) {
      // operator[] creates the key even when contexts_ is empty, leaving it with an empty list.
      std::vector<CommandGrant>& grants = table[command_key(service_key, command)];
      for (const GrantContext& context : contexts_) {
        // One copy of the template per context, each carrying that context and the permission's
        // scope number.
        CommandGrant g = grant_;
        g.context = context;
        g.scope_id = scope_id;
        grants.push_back(std::move(g));
      }
    }
  }

  const Catalogue& catalogue_;
  PolicyTables& tables_;
  CommandGrant grant_;
  std::vector<GrantContext> contexts_;
  std::set<std::string, std::less<>> reached_;
  std::uint64_t next_scope_id_ = 0;
};

}  // namespace

std::expected<PolicyTables, std::string> expand_capabilities(const Catalogue& catalogue,
                                                             std::span<const Capability> caps) {
  PolicyTables tables;
  Expander expander(catalogue, tables);
  for (const Capability& cap : caps) {
    if (auto r = expander.expand(cap); !r) return std::unexpected(r.error());
  }
  return tables;
}

}  // namespace qm::access
