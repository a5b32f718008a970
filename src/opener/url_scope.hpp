#pragma once
// The URL half of the opener's scope: which texts open_url may hand to the OS.
#include <optional>
#include <string_view>

#include "opener/scope_entry.hpp"

namespace qm::opener {

// No deny URL entry matches the whole text and covers the program, and an allow URL entry
// does. Patterns are case-sensitive and `*` runs across "/".
bool url_allowed(const Scope& scope, std::string_view url, std::optional<std::string_view> program);

}  // namespace qm::opener
