/*
 * Connects the opener service to this machine: native open and reveal, path variables from the
 * process environment, the config's opener section, and a notice callback through the process
 * host.
 */
#include "app/opener_deps.hpp"

#include "app/process_host.hpp"
#include "config/shell_config.hpp"
#include "opener/path_variables.hpp"

namespace qm::app {

opener::OpenerDeps native_opener_deps() {
  const config::ShellConfig config = config::shipped_config();
  auto section = config.plugins.find("opener");
  // Settings fall back to a null JSON value when the config has no opener section, and a missing
  // product name is passed as an empty string.
  return {
      .opener = platform::native_opener(),
      .revealer = platform::native_revealer(),
      .variables =
          opener::base_directory_variables(shell::core::process_environment(),
                                           {config.identifier, config.product_name.value_or("")}),
      .settings = section == config.plugins.end() ? nlohmann::json() : section->second,
      .tell_user = [](std::string_view label,
                      std::string text) { app_process_host().show_notice(label, std::move(text)); },
  };
}

}  // namespace qm::app
