/*
 * Implements UrlRecord's two out-of-line members: a test for whether the record may carry a
 * username, password or port, and a reset of every component to its default.
 */
#include "web/url_record.hpp"

namespace qm::web {

bool UrlRecord::cannot_have_credentials_or_port() const noexcept {
  return host_kind == HostKind::none || host_kind == HostKind::empty || kind == SchemeKind::file;
}

void UrlRecord::clear() noexcept {
  scheme.clear();
  kind = SchemeKind::not_special;
  username.clear();
  password.clear();
  host_kind = HostKind::none;
  host.clear();
  port.reset();
  path.clear();
  opaque_path = false;
  has_query = false;
  query.clear();
  has_fragment = false;
  fragment.clear();
}

}  // namespace qm::web
