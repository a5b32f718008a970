#pragma once
// The URL record and the basic URL parser over it, with the standard's state overrides
// (what the URL setters and URL Pattern's canonicalisation run).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/url_failure.hpp"
#include "web/url_host.hpp"
#include "web/url_scheme.hpp"

namespace qm::web {

class Url;

struct UrlRecord {
  std::string scheme;  // lower case, no ':'
  SchemeKind kind = SchemeKind::not_special;
  std::string username;
  std::string password;
  HostKind host_kind = HostKind::none;  // none: the host is null
  std::string host;                     // serialised host
  std::optional<std::uint16_t> port;
  // A list path is kept serialised ("/a/b"; "" is the empty list, "/" is [""]);
  // an opaque path is kept as its text.
  std::string path;
  bool opaque_path = false;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;

  bool is_special() const noexcept { return kind != SchemeKind::not_special; }
  bool has_host() const noexcept { return host_kind != HostKind::none; }
  // Cannot have a username/password/port: no host, empty host, or scheme "file".
  bool cannot_have_credentials_or_port() const noexcept;
  // Clears every component, keeping string capacity for reuse.
  void clear() noexcept;
};

enum class ParseState : std::uint8_t {
  none,  // no state override
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

enum class ParseStatus : std::uint8_t { ok, failure };

struct ParseResult {
  ParseStatus status = ParseStatus::ok;
  UrlFailure failure = UrlFailure::empty_host;  // meaningful when status is failure
  explicit operator bool() const noexcept { return status == ParseStatus::ok; }
};

// The basic URL parser. Without an override, url is cleared first and the input's leading and
// trailing C0 controls and spaces are stripped. With an override, url is modified in place as
// the standard says; a "return" without failure reports ok.
ParseResult basic_url_parse(std::string_view input, const Url* base, UrlRecord& url,
                            ParseState state_override = ParseState::none);

// The standard's URL path serialiser (for list paths the path as stored).
inline std::string_view path_serialization(const UrlRecord& url) noexcept {
  return url.path;
}

}  // namespace qm::web
