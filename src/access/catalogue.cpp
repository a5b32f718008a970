/*
 * Builds the shipped catalogue from the build-time service rows. Each row's commands become an
 * allow and a deny permission, and its default set is written out with the `*` member expanded.
 * The opener then gains one extra permission that carries only URL scopes. The key helpers turn a
 * service key and command into the forms the policy tables and permission names use.
 * manifest_from_row builds names with permission_identifier, so default sets only name permissions
 * that exist if both agree.
 */
#include "access/catalogue.hpp"

#include "access/catalogue_rows.hpp"

namespace qm::access {

namespace {

constexpr std::string_view kCorePrefix = "core:";

// The opener's permission that names no command: the URL schemes pages may open.
Permission opener_default_urls() {
  Permission p;
  p.identifier = "allow-default-urls";
  p.scope_allow = std::vector<ScopeEntry>{
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  return p;
}

ServiceManifest manifest_from_row(const ServiceRow& row) {
  ServiceManifest m;
  m.default_set.identifier = "default";
  for (std::string_view command : row.commands) {
    // Each command gives two permissions; for example, a command a_b gives "allow-a-b" and
    // "deny-a-b".
    for (std::string_view prefix : {"allow", "deny"}) {
      Permission p;
      p.identifier = permission_identifier(prefix, command);
      (prefix == "allow" ? p.allow_commands : p.deny_commands).emplace_back(command);
      m.permissions.emplace(p.identifier, std::move(p));
    }
  }
  for (std::string_view member : row.default_set) {
    // The `*` member expands to every allow permission in command order; other members, including
    // names of other sets, are copied as they stand.
    if (member == kAllAllow) {
      for (std::string_view command : row.commands) {
        m.default_set.permissions.push_back(permission_identifier("allow", command));
      }
    } else {
      m.default_set.permissions.emplace_back(member);
    }
  }
  return m;
}

}  // namespace

Catalogue shipped_catalogue() {
  Catalogue catalogue;
  for (const ServiceRow& row : catalogue_rows()) {
    catalogue.emplace(row.key, manifest_from_row(row));
  }
  Permission urls = opener_default_urls();
  // at throws std::out_of_range when the rows have no "opener" key, so the rows must include it.
  catalogue.at("opener").permissions.emplace(urls.identifier, std::move(urls));
  return catalogue;
}

std::string_view plugin_name(std::string_view service_key) {
  // For example, "core:window" becomes "window"; a key without the prefix is returned unchanged.
  if (service_key.starts_with(kCorePrefix)) service_key.remove_prefix(kCorePrefix.size());
  return service_key;
}

std::string command_key(std::string_view service_key, std::string_view command) {
  std::string key = "plugin:";
  key += plugin_name(service_key);
  key += '|';
  key += command;
  return key;
}

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  id += '-';
  // Only underscores change: with prefix "allow", "set_title" becomes "allow-set-title".
  for (char c : command) id += c == '_' ? '-' : c;
  return id;
}

}  // namespace qm::access
