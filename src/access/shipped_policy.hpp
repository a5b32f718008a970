#pragma once
// The policy the shell ships: one capability for the window "main", local and on the workbench.
#include <expected>
#include <string>
#include <string_view>

#include "access/access_policy.hpp"
#include "access/capability.hpp"

namespace qm::access {

inline constexpr std::string_view kShippedWorkbenchOrigin = "https://quillmere.com";

// The remote pattern text: the workbench origin (no trailing slash) + "/*".
std::string workbench_pattern(std::string_view workbench_origin);

Capability shipped_capability(std::string_view workbench_origin);

// Expands the shipped capability over the shipped catalogue. The test build passes its local
// workbench origin in place of the shipped one.
std::expected<AccessPolicy, std::string> build_access_policy(
    std::string_view workbench_origin = kShippedWorkbenchOrigin);

}  // namespace qm::access
