/*
 * Reads the opener's allow and deny lists from JSON objects into scope entries. Each object
 * becomes a URL entry or a path entry, and each carries an AppRule read from its optional "app"
 * member. A path pattern may start with $NAME; the resolver's folder replaces it, escaped so the
 * folder matches literally, before the text is compiled as a glob. The URL and path checks then
 * use AppRule::covers to test a request's program.
 */
#include "opener/scope_entry.hpp"

#include <algorithm>

#include "web/json_record.hpp"

namespace qm::opener {

namespace {

std::expected<AppRule, std::string> read_app(const nlohmann::json& object) {
  auto it = object.find("app");
  // A missing or null "app" keeps Kind::no_program, which covers only requests that name no
  // program. true covers any program, false covers none, and a string covers exactly that program.
  if (it == object.end() || it->is_null()) return AppRule{};
  if (it->is_boolean()) {
    return AppRule{it->get<bool>() ? AppRule::Kind::any : AppRule::Kind::none, {}};
  }
  if (it->is_string()) return AppRule{AppRule::Kind::program, it->get<std::string>()};
  // Any other JSON type, such as a number or an object, fails the entry.
  return std::unexpected(web::json_no_variant_matched("OpenerApp"));
}

// A folder's own name matches only itself: "[", "]", "*" and "?" in it become one-character sets.
std::string literal_pattern(std::string_view folder) {
  std::string out;
  for (char c : folder) {
    // Each special character becomes a one-character set; for example, "[x]" becomes "[[]x[]]".
    if (c == '[' || c == ']' || c == '*' || c == '?') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// `$NAME` (letters) at the start, up to the end or a separator, is replaced by its folder;
// nullopt when it names none.
std::optional<std::string> resolve_variable(const std::string& pattern,
                                            const PathVariableResolver& variables) {
  if (!pattern.starts_with('$')) return pattern;
  const std::size_t end = pattern.find_first_of("/\\");
  const std::string name = pattern.substr(1, end == std::string::npos ? end : end - 1);
  // A "$" followed by anything other than capital letters, such as "$home" or a lone "$", is kept
  // as plain pattern text.
  if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return pattern;
  // Without a resolver, every variable counts as naming no folder.
  auto folder = variables ? variables(name) : std::nullopt;
  if (!folder) return std::nullopt;
  return literal_pattern(*folder) + (end == std::string::npos ? "" : pattern.substr(end));
}

std::expected<web::Glob, std::string> compile(
    std::string_view pattern, web::GlobSeparators separators = web::GlobSeparators::native) {
  auto glob = web::Glob::compile(pattern, separators);
  if (!glob) return std::unexpected(glob.error().message());
  return std::move(*glob);
}

}  // namespace

bool AppRule::covers(std::optional<std::string_view> requested) const {
  switch (kind) {
    case Kind::no_program:
      return !requested;
    case Kind::any:
      return true;
    case Kind::none:
      return false;
    case Kind::program:
      return requested && *requested == program;
  }
  return false;
}

std::expected<ScopeEntry, std::string> read_scope_entry(const nlohmann::json& value,
                                                        const PathVariableResolver& variables,
                                                        web::GlobSeparators separators) {
  const auto text_member = [&](const char* key) -> const nlohmann::json* {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? &*it : nullptr;
  };
  // "url" is checked first, so an object with both a url and a path text becomes a URL entry.
  if (const nlohmann::json* url = text_member("url")) {
    auto app = read_app(value);
    if (!app) return std::unexpected(app.error());
    auto pattern = compile(url->get<std::string>());
    if (!pattern) return std::unexpected(pattern.error());
    return UrlEntry{std::move(*pattern), std::move(*app)};
  }
  if (const nlohmann::json* path = text_member("path")) {
    auto app = read_app(value);
    if (!app) return std::unexpected(app.error());
    PathEntry entry{std::nullopt, std::move(*app)};
    // When the variable names no folder, the entry is kept with no pattern instead of failing the
    // whole scope.
    if (auto resolved = resolve_variable(path->get<std::string>(), variables)) {
      auto pattern = compile(*resolved, separators);
      if (!pattern) return std::unexpected(pattern.error());
      entry.pattern = std::move(*pattern);
    }
    return entry;
  }
  return std::unexpected(web::json_no_variant_matched("OpenerScopeEntry"));
}

std::expected<Scope, std::string> read_scope(const std::vector<nlohmann::json>& allow,
                                             const std::vector<nlohmann::json>& deny,
                                             const PathVariableResolver& variables,
                                             web::GlobSeparators separators) {
  Scope scope;
  // The allow list is read first, then the deny list; the first entry that cannot be read stops
  // the reading and its error is returned.
  for (const auto& [from, to] : {std::pair{&allow, &scope.allow}, std::pair{&deny, &scope.deny}}) {
    for (const nlohmann::json& value : *from) {
      auto entry = read_scope_entry(value, variables, separators);
      if (!entry) return std::unexpected(entry.error());
      to->push_back(std::move(*entry));
    }
  }
  return scope;
}

}  // namespace qm::opener
