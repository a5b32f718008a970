#pragma once
// Build-time rows of the permission catalogue (catalogue_data.cpp).
#include <span>
#include <string_view>
#include <vector>

namespace qm::access {

// In a default set: every `allow-` permission of the service, in command order.
inline constexpr std::string_view kAllAllow = "*";

struct ServiceRow {
  std::string_view key;
  std::vector<std::string_view> commands;
  std::vector<std::string_view> default_set;
};

std::span<const ServiceRow> catalogue_rows();

}  // namespace qm::access
