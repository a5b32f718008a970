/*
 * Decides whether a URL may be opened. Only URL entries count, and a matching deny entry rules the
 * URL out before the allow list is consulted.
 */
#include "opener/url_scope.hpp"

#include <algorithm>

namespace qm::opener {

namespace {

bool any_matches(const std::vector<ScopeEntry>& entries, std::string_view url,
                 std::optional<std::string_view> program) {
  return std::ranges::any_of(entries, [&](const ScopeEntry& e) {
    const auto* entry = std::get_if<UrlEntry>(&e);
    // Path entries are skipped. A deny entry blocks only the programs its app rule covers.
    return entry && entry->pattern.matches(url) && entry->app.covers(program);
  });
}

}  // namespace

bool url_allowed(const Scope& scope, std::string_view url,
                 std::optional<std::string_view> program) {
  return !any_matches(scope.deny, url, program) && any_matches(scope.allow, url, program);
}

}  // namespace qm::opener
