/*
 * Resolves a BaseDirectory to a Windows path from a table of rules. Each rule names where its base
 * comes from: a known folder looked up through env.windows_folder, the program's folder taken from
 * env.executable, or nothing. It may also add the app identifier and then a fixed subfolder.
 * resolve_windows_directory takes the table's entry for the directory, gets its base from
 * base_folder, appends the parts with '\', and passes the result through folder_form. Failures
 * come back as messages that name the folder.
 */
#include "shell/core/windows_directories.hpp"

#include <optional>
#include <string_view>

#include "shell/core/path_ops.hpp"

namespace qm::shell::core {

namespace {

using platform::windows::WindowsFolder;

// Where a rule's base path comes from; none means Windows has no such folder, and the rule always
// fails.
enum class Source : std::uint8_t { folder, program_folder, none };

struct Rule {
  BaseDirectory directory;
  std::string_view name;  // for errors: "the <name> folder is not known"
  Source source;
  WindowsFolder folder = WindowsFolder::Profile;  // Source::folder only
  bool per_app = false;                           // then the app identifier below it
  std::string_view below = {};                    // then this below that
};

using D = BaseDirectory;
using F = WindowsFolder;
using S = Source;

// Data the user roams with goes to the roaming folder, caches and logs stay on the machine.
constexpr Rule kRules[] = {
    {D::Audio, "audio", S::folder, F::Music},
    {D::Cache, "cache", S::folder, F::LocalAppData},
    {D::Config, "config", S::folder, F::RoamingAppData},
    {D::Data, "data", S::folder, F::RoamingAppData},
    {D::LocalData, "local data", S::folder, F::LocalAppData},
    {D::Document, "document", S::folder, F::Documents},
    {D::Download, "download", S::folder, F::Downloads},
    {D::Picture, "picture", S::folder, F::Pictures},
    {D::Public, "public", S::folder, F::Public},
    {D::Video, "video", S::folder, F::Videos},
    {D::Resource, "resource", S::program_folder},
    {D::Temp, "temporary", S::folder, F::Temp},
    {D::AppConfig, "app config", S::folder, F::RoamingAppData, true},
    {D::AppData, "app data", S::folder, F::RoamingAppData, true},
    {D::AppLocalData, "app local data", S::folder, F::LocalAppData, true},
    {D::AppCache, "app cache", S::folder, F::LocalAppData, true},
    {D::AppLog, "app log", S::folder, F::LocalAppData, true, "logs"},
    {D::Desktop, "desktop", S::folder, F::Desktop},
    {D::Executable, "executable", S::none},  // Windows keeps no per-user program folder
    {D::Font, "font", S::folder, F::Fonts},
    {D::Home, "home", S::folder, F::Profile},
    {D::Runtime, "runtime", S::none},  // nor a per-session runtime folder
    {D::Template, "template", S::folder, F::Templates},
};

// Turns a rule's source into an absolute base path, or into an error that uses rule.name.
std::expected<std::string, std::string> base_folder(const Rule& rule,
                                                    const DirectoryEnvironment& env) {
  constexpr auto style = PathStyle::windows;
  switch (rule.source) {
    case S::folder: {
      // Without a lookup function the result is an error rather than a call through an empty
      // function.
      if (!env.windows_folder) return std::unexpected(folder_not_known(rule.name, "no lookup"));
      auto path = env.windows_folder(rule.folder);
      if (!path) return std::unexpected(folder_not_known(rule.name, path.error()));
      // A relative answer from the lookup is refused, so every path built here starts absolute.
      if (!is_absolute_path(*path, style))
        return std::unexpected(folder_not_known(rule.name, "`" + *path + "` is not absolute"));
      return *path;
    }
    case S::program_folder: {
      // The program's folder is the directory part of env.executable, and only when that path is
      // absolute.
      if (!is_absolute_path(env.executable, style))
        return std::unexpected("the program's folder is not known");
      return path_dirname(env.executable, style);
    }
    // Falls out of the switch to the shared "has none" error below.
    case S::none:
      break;
  }
  return std::unexpected(folder_not_known(rule.name, "this platform has none"));
}

}  // namespace

std::expected<std::string, std::string> resolve_windows_directory(BaseDirectory dir,
                                                                  const DirectoryEnvironment& env,
                                                                  const AppNames& app) {
  // Each directory appears at most once in kRules, so the first match is the answer. A directory
  // missing from the table ends in "unknown base directory".
  for (const Rule& rule : kRules) {
    if (rule.directory != dir) continue;
    auto base = base_folder(rule, env);
    if (!base) return base;
    std::string path = *base;
    // For AppLog with a LocalAppData of "C:\L" and the identifier "app.id", this gives
    // "C:\L\app.id", and the next step makes it "C:\L\app.id\logs".
    if (rule.per_app) path += "\\" + app.identifier;
    if (!rule.below.empty()) path += "\\" + std::string(rule.below);
    return folder_form(path, PathStyle::windows);
  }
  return std::unexpected("unknown base directory");
}

}  // namespace qm::shell::core
