#pragma once
// The opener's scope entries as the access policy hands them over (JSON objects), read into
// URL entries and path entries.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/glob.hpp"

namespace qm::opener {

// Which requests an entry covers, by the program they name.
struct AppRule {
  enum class Kind { no_program, any, none, program };
  Kind kind = Kind::no_program;
  std::string program;  // Kind::program only

  // program is the request's `with`, as given ("inAppBrowser" counts as a program here).
  bool covers(std::optional<std::string_view> program) const;
};

struct UrlEntry {
  web::Glob pattern;
  AppRule app;
};

struct PathEntry {
  std::optional<web::Glob> pattern;  // none when its base-directory variable names no folder
  AppRule app;
};

using ScopeEntry = std::variant<UrlEntry, PathEntry>;

// The folder a base-directory variable ("DESKTOP" for `$DESKTOP`) names on this machine;
// nullopt when it names none or is no variable. A path entry whose variable names no folder
// keeps no pattern.
using PathVariableResolver = std::function<std::optional<std::string>(std::string_view name)>;

// Reads one entry: a URL entry if it has a `url` text, else a path entry if it has a `path`
// text. Fails with the JSON layer's text, or the glob's syntax error text. Path patterns split
// at `separators` (this platform's unless a test reads another's).
std::expected<ScopeEntry, std::string> read_scope_entry(
    const nlohmann::json& value, const PathVariableResolver& variables,
    web::GlobSeparators separators = web::GlobSeparators::native);

struct Scope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

// Reads both lists; the first entry that cannot be read fails the whole scope.
std::expected<Scope, std::string> read_scope(
    const std::vector<nlohmann::json>& allow, const std::vector<nlohmann::json>& deny,
    const PathVariableResolver& variables,
    web::GlobSeparators separators = web::GlobSeparators::native);

}  // namespace qm::opener
