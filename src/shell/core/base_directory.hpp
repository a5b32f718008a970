#pragma once
// The well-known folders pages may ask for by number, resolved the way this platform's
// desktops do (XDG base directories and user-dirs.dirs on Linux, known folders on Windows).
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/windows/windows_folder.hpp"
#include "shell/core/path_ops.hpp"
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
  PathStyle style = PathStyle::native;  // whose folders, and how paths are written
  // Windows: where a folder is, or the system's text for why it cannot be found.
  std::function<std::expected<std::string, std::string>(platform::windows::WindowsFolder)>
      windows_folder;
};

// The running process's environment, files, program path and working folder.
DirectoryEnvironment process_environment();

struct AppNames {
  std::string identifier;    // the App* folders are named after it
  std::string product_name;  // the installed resource folder is named after it
};

// "the <name> folder is not known: <why>", the answer for a folder this machine lacks.
inline std::string folder_not_known(std::string_view name, std::string_view why) {
  return "the " + std::string(name) + " folder is not known: " + std::string(why);
}

std::expected<std::string, std::string> resolve_base_directory(BaseDirectory dir,
                                                               const DirectoryEnvironment& env,
                                                               const AppNames& app);

}  // namespace qm::shell::core
