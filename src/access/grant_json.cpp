/*
 * Serializes grants for display, with each field in a fixed key order through ordered_json so the
 * output is stable.
 */
#include "access/grant_json.hpp"

namespace qm::access {

namespace {

nlohmann::ordered_json labels(const std::vector<LabelPattern>& patterns) {
  auto out = nlohmann::ordered_json::array();
  // Patterns are shown by their source text, not their compiled form.
  for (const LabelPattern& p : patterns) out.push_back(p.text());
  return out;
}

}  // namespace

nlohmann::ordered_json grants_to_json(const std::vector<CommandGrant>& grants) {
  auto out = nlohmann::ordered_json::array();
  for (const CommandGrant& g : grants) {
    nlohmann::ordered_json item;
    if (const auto* remote = std::get_if<RemotePattern>(&g.context)) {
      item["context"] = "remote";
      item["urlPattern"] = remote->text();
    } else {
      item["context"] = "local";
    }
    item["windows"] = labels(g.windows);
    item["webviews"] = labels(g.webviews);
    // scopeId is written as null when the grant has no scope entries of its own, so every object
    // carries the key.
    item["scopeId"] = g.scope_id ? nlohmann::ordered_json(*g.scope_id) : nullptr;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace qm::access
