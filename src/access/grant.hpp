#pragma once
// One grant of a command: which pages (context) and which windows or webviews it covers.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "access/label_pattern.hpp"
#include "access/origin.hpp"
#include "access/remote_pattern.hpp"

namespace qm::access {

struct LocalContext {
  bool operator==(const LocalContext&) const = default;
};

using GrantContext = std::variant<LocalContext, RemotePattern>;

struct CommandGrant {
  GrantContext context;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::uint64_t> scope_id;  // key of this grant's own entries in the command scopes

  bool operator==(const CommandGrant&) const = default;

  // A webview or window pattern matches its label, and the context matches the origin.
  bool matches(std::string_view window, std::string_view webview, const Origin& origin) const;
};

}  // namespace qm::access
