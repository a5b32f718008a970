#pragma once
// The well-known folders pages may ask for by number, resolved the way this platform's
// desktops do (XDG base directories and user-dirs.dirs on Linux).
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "web/json_record.hpp"

namespace qm::shell::core {

enum class BaseDirectory : std::uint16_t {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

// A number from 1 (Audio) to 23 (Template).
web::JsonReadResult read_json_value(const nlohmann::json& v, BaseDirectory& out);

// What resolving needs from the process, so tests can give their own.
struct DirectoryEnvironment {
  std::function<std::optional<std::string>(std::string_view)> getenv;
  std::function<std::optional<std::string>(const std::string&)> read_file;
  std::string executable;  // absolute path of the running program
  std::string cwd;
};

// The running process's environment, files, program path and working folder.
DirectoryEnvironment process_environment();

struct AppNames {
  std::string identifier;    // the App* folders are named after it
  std::string product_name;  // the installed resource folder is named after it
};

std::expected<std::string, std::string> resolve_base_directory(BaseDirectory dir,
                                                               const DirectoryEnvironment& env,
                                                               const AppNames& app);

}  // namespace qm::shell::core
