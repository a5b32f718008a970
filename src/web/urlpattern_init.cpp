/*
 * Builds a URLPatternInit from a given init and its optional base URL. Components the init leaves
 * unset are first copied from the parsed base. Each component the init does set is then trimmed of
 * its delimiter and either kept as text (pattern) or canonicalised (URL), and the first
 * canonicaliser error is returned. The port and pathname steps read the protocol already in the
 * result, so the protocol step must run first. The result's base_url is always cleared.
 */
#include "web/urlpattern_init.hpp"

#include "web/regex_unicode.hpp"
#include "web/url.hpp"
#include "web/urlpattern_canonical.hpp"
#include "web/urlpattern_parts.hpp"

namespace qm::web::urlpattern {
namespace {

// Base URL text is literal, so pattern mode escapes its pattern syntax, e.g. "a+b" becomes "a\+b";
// URL mode copies it unchanged.
std::string process_base_string(std::string_view input, InitType type) {
  if (type != InitType::pattern) return std::string(input);
  return unicode::to_utf8(escape_pattern_string(unicode::to_utf32(input)));
}

// Besides a leading '/', pattern mode also accepts an escaped slash "\/" or a group opening "{/",
// which needs two characters.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url || input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

}  // namespace

std::expected<UrlPatternInit, std::string> process_init(const UrlPatternInit& init, InitType type,
                                                        UrlPatternInit result) {
  result.base_url.reset();
  const bool is_pattern = type == InitType::pattern;
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = parse_url(*init.base_url);
    if (!parsed) return std::unexpected("invalid base URL '" + *init.base_url + "'");
    base = std::move(*parsed);
    const Url& b = *base;
    // Each component comes from the base URL only when the init names none before it.
    const bool p = init.protocol.has_value();
    // Each flag is true when the init sets that component or an earlier one. An init giving only a
    // port keeps the base protocol and hostname but takes no base pathname, search or hash.
    const bool h = p || init.hostname.has_value();
    const bool po = h || init.port.has_value();
    const bool pa = po || init.pathname.has_value();
    const bool s = pa || init.search.has_value();
    const bool ha = s || init.hash.has_value();
    if (!p) result.protocol = process_base_string(b.scheme(), type);
    // Pattern mode never takes username or password from the base.
    if (!is_pattern && !po && !init.username) {
      result.username = process_base_string(b.username(), type);
    }
    if (!is_pattern && !po && !init.username && !init.password) {
      result.password = process_base_string(b.password(), type);
    }
    if (!h) result.hostname = process_base_string(b.hostname(), type);
    if (!po) result.port = std::string(b.port());
    if (!pa) result.pathname = process_base_string(b.pathname(), type);
    // A base with no query or fragment yields an empty string, not an unset component.
    if (!s) result.search = process_base_string(b.query().value_or(""), type);
    if (!ha) result.hash = process_base_string(b.fragment().value_or(""), type);
  }

  auto assign = [&](std::optional<std::string>& slot, const Canonical& value) {
    if (!value) return false;
    slot = *value;
    return true;
  };
  if (init.protocol) {
    std::string_view value = *init.protocol;
    if (value.ends_with(':')) value.remove_suffix(1);
    Canonical c = is_pattern ? Canonical(std::string(value)) : canonicalize_protocol(value);
    if (!assign(result.protocol, c)) return std::unexpected(c.error());
  }
  if (init.username) {
    result.username = is_pattern ? *init.username : *canonicalize_username(*init.username);
  }
  if (init.password) {
    result.password = is_pattern ? *init.password : *canonicalize_password(*init.password);
  }
  if (init.hostname) {
    Canonical value =
        is_pattern ? Canonical(*init.hostname) : canonicalize_hostname(*init.hostname);
    if (!assign(result.hostname, value)) return std::unexpected(value.error());
  }
  if (init.port) {
    Canonical value = is_pattern ? Canonical(*init.port)
                                 : canonicalize_port(*init.port, result.protocol.value_or(""));
    if (!assign(result.port, value)) return std::unexpected(value.error());
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname is resolved against the base path up to its last slash: base "/a/b" with
    // pathname "c" gives "/a/c". An opaque base path, or one without a slash, leaves the pathname
    // as given.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_string(base->pathname(), type);
      const auto slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (is_pattern) {
      result.pathname = std::move(pathname);
    } else {
      const std::string protocol = result.protocol.value_or("");
      // An empty or special scheme gets hierarchical path canonicalisation; any other scheme is
      // treated as opaque.
      Canonical value = (protocol.empty() || is_special_scheme_text(protocol))
                            ? canonicalize_pathname(pathname)
                            : canonicalize_opaque_pathname(pathname);
      if (!assign(result.pathname, value)) return std::unexpected(value.error());
    }
  }
  if (init.search) {
    std::string_view value = *init.search;
    if (value.starts_with('?')) value.remove_prefix(1);
    Canonical c = is_pattern ? Canonical(std::string(value)) : canonicalize_search(value);
    if (!assign(result.search, c)) return std::unexpected(c.error());
  }
  if (init.hash) {
    std::string_view value = *init.hash;
    if (value.starts_with('#')) value.remove_prefix(1);
    Canonical c = is_pattern ? Canonical(std::string(value)) : canonicalize_hash(value);
    if (!assign(result.hash, c)) return std::unexpected(c.error());
  }
  return result;
}

}  // namespace qm::web::urlpattern
