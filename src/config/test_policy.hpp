#pragma once
// The access policy the shell runs with: the shipped one, plus, in the test build only, grants
// for the test-only `bridge-test` service on the test workbench.
#include <expected>
#include <string>
#include <string_view>

#include "access/access_policy.hpp"

namespace qm::config {

// Commands of the test-only service (test build only).
inline constexpr std::string_view kBridgeTestCommands[] = {"echo",  "fail",    "channel", "slow",
                                                           "store", "timings", "hold"};

std::expected<access::AccessPolicy, std::string> build_policy(std::string_view workbench_origin);

}  // namespace qm::config
