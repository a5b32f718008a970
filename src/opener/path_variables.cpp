/*
 * Maps a base-directory variable name to a folder on this machine. A fixed table pairs each
 * upper-case name with a shell base directory. The returned resolver finds the name in that table
 * and asks the shell to resolve the directory with the environment and app names it captured.
 */
#include "opener/path_variables.hpp"

#include <utility>

namespace qm::opener {

using shell::core::BaseDirectory;

namespace {

// Names are compared exactly, so "home" or "Home" matches no entry.
constexpr std::pair<std::string_view, BaseDirectory> kVariables[] = {
    {"AUDIO", BaseDirectory::Audio},
    {"CACHE", BaseDirectory::Cache},
    {"CONFIG", BaseDirectory::Config},
    {"DATA", BaseDirectory::Data},
    {"LOCALDATA", BaseDirectory::LocalData},
    {"DOCUMENT", BaseDirectory::Document},
    {"DOWNLOAD", BaseDirectory::Download},
    {"PICTURE", BaseDirectory::Picture},
    {"PUBLIC", BaseDirectory::Public},
    {"VIDEO", BaseDirectory::Video},
    {"RESOURCE", BaseDirectory::Resource},
    {"TEMP", BaseDirectory::Temp},
    {"APPCONFIG", BaseDirectory::AppConfig},
    {"APPDATA", BaseDirectory::AppData},
    {"APPLOCALDATA", BaseDirectory::AppLocalData},
    {"APPCACHE", BaseDirectory::AppCache},
    {"APPLOG", BaseDirectory::AppLog},
    {"DESKTOP", BaseDirectory::Desktop},
    {"EXE", BaseDirectory::Executable},
    {"FONT", BaseDirectory::Font},
    {"HOME", BaseDirectory::Home},
    {"RUNTIME", BaseDirectory::Runtime},
    {"TEMPLATE", BaseDirectory::Template},
};

}  // namespace

PathVariableResolver base_directory_variables(shell::core::DirectoryEnvironment env,
                                              shell::core::AppNames app) {
  // env and app are moved into the closure, so the resolver holds its own copies and may outlive
  // the arguments.
  return [env = std::move(env),
          app = std::move(app)](std::string_view name) -> std::optional<std::string> {
    for (const auto& [variable, dir] : kVariables) {
      if (variable != name) continue;
      auto folder = shell::core::resolve_base_directory(dir, env, app);
      // A known name whose folder cannot be resolved gives nullopt, the same as an unknown name;
      // read_scope_entry then keeps that path entry without a pattern.
      if (!folder) return std::nullopt;
      return std::move(*folder);
    }
    return std::nullopt;
  };
}

}  // namespace qm::opener
