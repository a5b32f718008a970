/*
 * Compiles a URL Pattern constructor string into a matcher, first widening the parts left
 * unspecified so a pattern naming only scheme and host covers every page there.
 */
#include "access/remote_pattern.hpp"

#include "web/urlpattern.hpp"

namespace qm::access {

struct RemotePattern::Compiled {
  web::UrlPattern pattern;
};

namespace {

void widen_if_empty(std::optional<std::string>& component) {
  if (!component || component->empty()) component = "*";
}

}  // namespace

std::expected<RemotePattern, std::string> RemotePattern::compile(std::string_view text) {
  auto init = web::parse_url_pattern_constructor_string(text);
  if (!init) return std::unexpected(init.error());
  widen_if_empty(init->search);
  widen_if_empty(init->hash);
  if (init->pathname == "/") init->pathname.reset();
  widen_if_empty(init->pathname);
  auto pattern = web::UrlPattern::create(*init);
  // Component strings that do not compile fail here, after the constructor string itself has
  // parsed.
  if (!pattern) return std::unexpected(pattern.error());
  RemotePattern p;
  p.text_ = text;
  p.compiled_ = std::make_shared<const Compiled>(Compiled{std::move(*pattern)});
  return p;
}

bool RemotePattern::matches(std::string_view url) const {
  return compiled_->pattern.matches(url);
}

}  // namespace qm::access
