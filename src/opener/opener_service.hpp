#pragma once
// The `opener` service: open_url, open_path and reveal_item_in_dir, each on a worker thread,
// with the link-click script as its initialisation script.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "opener/scope_entry.hpp"
#include "platform/item_revealer.hpp"
#include "platform/system_opener.hpp"
#include "shell/service.hpp"

namespace qm::opener {

inline constexpr std::string_view kOpenerServiceName = "opener";

struct OpenerDeps {
  platform::SystemOpener& opener;
  platform::ItemRevealer& revealer;
  PathVariableResolver variables;  // base-directory variables of path patterns
  nlohmann::json settings;         // the configuration's `opener` section; null when absent
  // Shows a notice in the calling window when the system would not open an address (any
  // thread); unset shows nothing.
  std::function<void(std::string_view window_label, std::string text)> tell_user = {};
};

// The setup hook reads `settings` ({requireLiteralLeadingDot?: bool}) and fails the build
// when it does not fit.
shell::ServiceRegistration opener_service(OpenerDeps deps);

}  // namespace qm::opener
