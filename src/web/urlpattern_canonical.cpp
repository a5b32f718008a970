/*
 * Canonicalises URL Pattern component values by running them through the URL parser, mostly with a
 * state override on a prepared record. Each function returns the resulting component text or an
 * "invalid ..." error. Most of them return an empty value unchanged before any parsing, and
 * username and password are only percent-encoded with the userinfo set.
 */
#include "web/urlpattern_canonical.hpp"

#include "web/ascii.hpp"
#include "web/percent_encoding.hpp"
#include "web/url.hpp"
#include "web/url_record.hpp"

namespace qm::web::urlpattern {
namespace {

// The standard's dummy URL, "https://dummy.invalid/": special, so hosts go through domain
// to ASCII and "\" separates path segments.
UrlRecord dummy_url() {
  UrlRecord url;
  url.scheme = "https";
  url.kind = SchemeKind::https;
  url.host_kind = HostKind::domain;
  url.host = "dummy.invalid";
  // Under the record's path convention, "/" is the list holding one empty segment.
  url.path = "/";
  return url;
}

std::unexpected<std::string> invalid(std::string_view what, std::string_view value) {
  return std::unexpected("invalid " + std::string(what) + " '" + std::string(value) + "'");
}

}  // namespace

bool is_special_scheme_text(std::string_view scheme) noexcept {
  return is_special_scheme(scheme);
}

Canonical canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = parse_url(std::string(value) + "://dummy.invalid/");
  if (!url) return invalid("protocol", value);
  return std::string(url->scheme());
}

Canonical canonicalize_username(std::string_view value) {
  return percent_encode(value, EncodeSet::userinfo);
}

Canonical canonicalize_password(std::string_view value) {
  return percent_encode(value, EncodeSet::userinfo);
}

Canonical canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  if (!basic_url_parse(value, nullptr, url, ParseState::hostname)) {
    return invalid("hostname", value);
  }
  // A parse that leaves the record with no host gives "".
  return url.has_host() ? url.host : std::string();
}

Canonical canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  // Only hex digits, brackets and colons pass, lower-cased, so "[::ABCD]" gives "[::abcd]"; the
  // address's structure is not checked.
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    result += ascii_lower(c);
  }
  return result;
}

Canonical canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  // A new URL record: without a protocol no port is anyone's default.
  UrlRecord url;
  if (protocol) {
    url.scheme = *protocol;
    url.kind = scheme_kind(*protocol);
  }
  if (!basic_url_parse(value, nullptr, url, ParseState::port)) return invalid("port", value);
  // A parse that leaves no port gives "".
  return url.port ? std::to_string(*url.port) : std::string();
}

Canonical canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A relative value gets a throw-away first segment so that its leading "." or ".." is
  // not resolved away against the root.
  const bool leading_slash = value.front() == '/';
  const std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  UrlRecord url = dummy_url();
  // The dummy "/" is cleared so that the parsed segments make up the whole path.
  url.path.clear();
  if (!basic_url_parse(modified, nullptr, url, ParseState::path_start)) {
    return invalid("pathname", value);
  }
  std::string result(path_serialization(url));
  // Removes the added "/-": for example, "./x" is parsed as "/-./x", where "-." is no dot segment,
  // and "./x" is returned.
  if (!leading_slash) result.erase(0, 2);
  return result;
}

Canonical canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url;
  // A fresh non-special record marked opaque, so the value is parsed as opaque path text and not
  // as segments.
  url.opaque_path = true;
  if (!basic_url_parse(value, nullptr, url, ParseState::opaque_path)) {
    return invalid("pathname", value);
  }
  return std::string(path_serialization(url));
}

Canonical canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  // The query is marked present before parsing so the parsed text goes into it; has_fragment below
  // does the same for the hash.
  url.has_query = true;
  if (!basic_url_parse(value, nullptr, url, ParseState::query)) return invalid("search", value);
  return url.query;
}

Canonical canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  url.has_fragment = true;
  if (!basic_url_parse(value, nullptr, url, ParseState::fragment)) return invalid("hash", value);
  return url.fragment;
}

}  // namespace qm::web::urlpattern
