/*
 * Maps each BaseDirectory number to a folder path for the running platform. Windows requests go
 * straight to resolve_windows_directory; every other one is resolved here by the XDG rules, always
 * in POSIX path style. All input comes through the given DirectoryEnvironment (getenv, read_file,
 * executable), so the helpers are pure text work. home feeds xdg_base, which feeds user_dir and
 * the App* folders through under, and each step hands a failure on unchanged as the std::expected
 * error. Temp and Desktop have fixed fallbacks instead of failing.
 */
#include "shell/core/base_directory.hpp"

#include <sstream>

#include "shell/core/path_ops.hpp"
#include "shell/core/windows_directories.hpp"

namespace qm::shell::core {

namespace {

using Result = std::expected<std::string, std::string>;

// The XDG rules below are Linux ones, whatever the build.
constexpr auto kStyle = PathStyle::posix;

// Joins with a single '/' and normalises neither side; b may hold several segments, such as
// ".local/share".
std::string join(std::string_view a, std::string_view b) {
  return std::string(a) + "/" + std::string(b);
}

std::string clean(std::string_view p) {
  return folder_form(p, kStyle);
}

Result home(const DirectoryEnvironment& env) {
  // A HOME that fails is_absolute_path counts as unset, and the error text says "not set" in both
  // cases; everything built on home fails with it.
  auto h = env.getenv("HOME");
  if (!h || !is_absolute_path(*h, kStyle))
    return std::unexpected(folder_not_known("home", "HOME is not set"));
  return clean(*h);
}

// An XDG base directory: the variable when it holds an absolute path, else HOME + fallback.
Result xdg_base(const DirectoryEnvironment& env, std::string_view var, std::string_view fallback) {
  // A relative value in the variable is ignored as if unset, so XDG_CACHE_HOME=cache falls back to
  // the cleaned HOME plus "/.cache".
  if (auto v = env.getenv(var); v && is_absolute_path(*v, kStyle)) return clean(*v);
  auto h = home(env);
  if (!h) return h;
  return join(*h, fallback);
}

// A user folder from $XDG_CONFIG_HOME/user-dirs.dirs: lines XDG_<NAME>_DIR="$HOME/x" or "/x".
Result user_dir(const DirectoryEnvironment& env, std::string_view name) {
  // HOME is needed even when the file gives an absolute path, so an unknown home fails every user
  // folder, Desktop included.
  auto h = home(env);
  if (!h) return h;
  auto config = xdg_base(env, "XDG_CONFIG_HOME", ".config");
  if (!config) return config;
  std::optional<std::string> found;
  // A missing or unreadable file is not an error: found stays empty and the fallback below
  // decides.
  if (auto text = env.read_file(join(*config, "user-dirs.dirs"))) {
    // The key includes the opening quote, so only the quoted form matches; unquoted lines or lines
    // with spaces around '=' are skipped.
    const std::string key = "XDG_" + std::string(name) + "_DIR=\"";
    std::istringstream lines(*text);
    // There is no break, so when several lines match, the last usable one wins.
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with(key) || !line.ends_with('"')) continue;
      // Strips the key and the closing quote: XDG_MUSIC_DIR="$HOME/Music" leaves $HOME/Music.
      std::string value = line.substr(key.size(), line.size() - key.size() - 1);
      // Only a literal $HOME prefix is expanded: its five characters are replaced by the home
      // path. A value that starts with any other variable stays relative and is dropped.
      if (value.starts_with("$HOME")) {
        found = clean(*h + value.substr(5));
      } else if (is_absolute_path(value, kStyle)) {
        found = clean(value);
      }
    }
  }
  if (found) return *found;
  // Desktops fall back to ~/Desktop; the other user folders do not exist unless configured.
  if (name == "DESKTOP") return join(*h, "Desktop");
  return std::unexpected("the user folder XDG_" + std::string(name) + "_DIR is not configured");
}

// Appends only on success, so nested calls such as AppLog pass the first failure through
// unchanged.
Result under(Result base, std::string_view name) {
  if (!base) return base;
  return join(*base, name);
}

Result resource_dir(const DirectoryEnvironment& env, const AppNames& app) {
  // The program's own folder; this fails only when path_dirname gives nothing for env.executable.
  auto dir = path_dirname(env.executable, kStyle);
  if (!dir) return std::unexpected("the program's folder is not known");
  // Installed as <prefix>/bin/<program>: resources live in <prefix>/lib/<product>.
  if (path_basename(*dir, {}, kStyle).value_or("") == "bin") {
    auto prefix = path_dirname(*dir, kStyle);
    // A prefix of "/" becomes empty, so /bin/quill gives /lib/<product_name> rather than //lib/...
    if (prefix) return join(join(*prefix == "/" ? "" : *prefix, "lib"), app.product_name);
  }
  // Outside a bin folder, resources sit beside the program: /opt/app/quill gives /opt/app.
  return *dir;
}

}  // namespace

web::JsonReadResult read_json_value(const nlohmann::json& v, BaseDirectory& out) {
  std::uint16_t n = 0;
  // The number is read as uint16 first; the range check then rejects 0 and anything past Template
  // before the cast to the enum.
  if (auto r = web::read_json(v, n); !r) return r;
  if (n < 1 || n > static_cast<std::uint16_t>(BaseDirectory::Template))
    return std::unexpected(web::json_invalid_value(v, "a base directory number from 1 to 23"));
  out = static_cast<BaseDirectory>(n);
  return {};
}

std::expected<std::string, std::string> resolve_base_directory(BaseDirectory dir,
                                                               const DirectoryEnvironment& env,
                                                               const AppNames& app) {
  // Every case below applies only to the non-Windows styles.
  if (env.style == PathStyle::windows) return resolve_windows_directory(dir, env, app);
  using D = BaseDirectory;
  switch (dir) {
    case D::Audio:
      return user_dir(env, "MUSIC");
    case D::Cache:
      return xdg_base(env, "XDG_CACHE_HOME", ".cache");
    case D::Config:
      return xdg_base(env, "XDG_CONFIG_HOME", ".config");
    case D::Data:
    // Data and LocalData share one folder here, as do AppData and AppLocalData below.
    case D::LocalData:
      return xdg_base(env, "XDG_DATA_HOME", ".local/share");
    case D::Document:
      return user_dir(env, "DOCUMENTS");
    case D::Download:
      return user_dir(env, "DOWNLOAD");
    case D::Picture:
      return user_dir(env, "PICTURES");
    case D::Public:
      return user_dir(env, "PUBLICSHARE");
    case D::Video:
      return user_dir(env, "VIDEOS");
    case D::Resource:
      return resource_dir(env, app);
    case D::Temp: {
      auto t = env.getenv("TMPDIR");
      // Never fails: an unset or relative TMPDIR gives /tmp.
      return t && is_absolute_path(*t, kStyle) ? clean(*t) : std::string("/tmp");
    }
    case D::AppConfig:
      return under(xdg_base(env, "XDG_CONFIG_HOME", ".config"), app.identifier);
    case D::AppData:
    case D::AppLocalData:
      return under(xdg_base(env, "XDG_DATA_HOME", ".local/share"), app.identifier);
    case D::AppCache:
      return under(xdg_base(env, "XDG_CACHE_HOME", ".cache"), app.identifier);
    case D::AppLog:
      // With XDG_DATA_HOME unset, HOME=/home/u and identifier com.x, this gives the cleaned home
      // plus /.local/share/com.x/logs.
      return under(under(xdg_base(env, "XDG_DATA_HOME", ".local/share"), app.identifier), "logs");
    case D::Desktop:
      return user_dir(env, "DESKTOP");
    case D::Executable:
      return xdg_base(env, "XDG_BIN_HOME", ".local/bin");
    case D::Font:
      return under(xdg_base(env, "XDG_DATA_HOME", ".local/share"), "fonts");
    case D::Home:
      return home(env);
    case D::Runtime: {
      auto r = env.getenv("XDG_RUNTIME_DIR");
      if (r && is_absolute_path(*r, kStyle)) return clean(*r);
      // Runtime has no fallback folder, unlike Temp.
      return std::unexpected(folder_not_known("runtime", "XDG_RUNTIME_DIR is not set"));
    }
    case D::Template:
      return user_dir(env, "TEMPLATES");
  }
  // Reached only for a value outside the named enumerators, such as one made by a cast.
  return std::unexpected("unknown base directory");
}

}  // namespace qm::shell::core
