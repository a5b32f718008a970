#pragma once
// Grants as JSON, for tools that show which grants admit a call.
#include <nlohmann/json.hpp>
#include <vector>

#include "access/grant.hpp"

namespace qm::access {

// One object per grant, e.g. {"context":"remote","urlPattern":"https://quillmere.com/*",
// "windows":["main"],"webviews":[],"scopeId":null}; local grants have no "urlPattern".
nlohmann::ordered_json grants_to_json(const std::vector<CommandGrant>& grants);

}  // namespace qm::access
