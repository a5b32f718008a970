/*
 * Decides whether one grant admits a call: the call's labels must match the grant's label
 * patterns, and its origin must fit the grant's context.
 */
#include "access/grant.hpp"

#include <algorithm>

namespace qm::access {

namespace {

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](const LabelPattern& p) { return p.matches(label); });
}

struct ContextMatches {
  const Origin& origin;

  // A local context admits only local origins; a remote pattern admits only remote origins whose
  // whole URL it matches.
  bool operator()(const LocalContext&) const { return std::holds_alternative<LocalOrigin>(origin); }
  bool operator()(const RemotePattern& pattern) const {
    const auto* remote = std::get_if<RemoteOrigin>(&origin);
    return remote && pattern.matches(remote->url);
  }
};

}  // namespace

bool CommandGrant::matches(std::string_view window, std::string_view webview,
                           const Origin& origin) const {
  // A matching webview pattern or a matching window pattern is enough; a grant with both lists
  // empty matches nothing.
  if (!any_matches(webviews, webview) && !any_matches(windows, window)) return false;
  return std::visit(ContextMatches{origin}, context);
}

}  // namespace qm::access
