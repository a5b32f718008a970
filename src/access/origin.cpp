#include "access/origin.hpp"

#include "web/url.hpp"

namespace qm::access {

BuiltinOrigin::BuiltinOrigin(std::string_view origin) : text_(origin) {
  auto url = web::parse_url(origin);
  // An origin names no path, query or fragment; anything else is not one.
  if (!url || !url->has_host() || url->hostname().empty() || url->pathname().size() > 1 ||
      !url->search().empty() || !url->hash().empty()) {
    return;
  }
  scheme_ = url->scheme();
  host_ = url->hostname();
  port_ = url->port();
  valid_ = true;
}

bool BuiltinOrigin::serves(std::string_view page_url) const {
  if (!valid_) return false;
  auto url = web::parse_url(page_url);
  // The parser drops a scheme's default port, so "http://h:80" and "http://h" compare equal.
  return url && url->scheme() == scheme_ && url->hostname() == host_ && url->port() == port_;
}

Origin classify_origin(std::string_view page_url, const BuiltinOrigin& builtin, bool top_level) {
  if (top_level && builtin.serves(page_url)) return LocalOrigin{};
  return RemoteOrigin{std::string(page_url)};
}

}  // namespace qm::access
