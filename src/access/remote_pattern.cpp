#include "access/remote_pattern.hpp"

namespace qm::access {

// Stand-in until the shared URL Pattern library lands: "<origin>/*" as an origin prefix.
struct RemotePattern::Compiled {
  std::string origin;
};

std::expected<RemotePattern, std::string> RemotePattern::compile(std::string_view text) {
  RemotePattern p;
  p.text_ = text;
  std::string origin(text);
  if (origin.ends_with("/*")) origin.resize(origin.size() - 2);
  p.compiled_ = std::make_shared<Compiled>(Compiled{origin});
  return p;
}

bool RemotePattern::matches(std::string_view url) const {
  const std::string& o = compiled_->origin;
  return url.starts_with(o) && (url.size() == o.size() || url[o.size()] == '/' ||
                                url[o.size()] == '?' || url[o.size()] == '#');
}

}  // namespace qm::access
