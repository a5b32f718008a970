#pragma once
// WHATWG URL: parse (with an optional base), the URL API's getters and setters, origins.
// A parsed Url keeps its serialisation (href) and the offsets of its components, so getters
// are views and a parse costs one allocation in the common case.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "web/percent_encoding.hpp"
#include "web/url_failure.hpp"
#include "web/url_host.hpp"
#include "web/url_record.hpp"
#include "web/url_scheme.hpp"

namespace qm::web {

class Url {
 public:
  Url() = default;  // the empty URL; only useful as a target for assignment
  explicit Url(const UrlRecord& record);

  // URL API getters (the values of the JavaScript URL object's properties).
  std::string_view href() const noexcept { return href_; }
  std::string origin() const;  // "null" for opaque origins
  std::string_view protocol() const noexcept {
    return std::string_view(href_).substr(0, protocol_end_);
  }
  std::string_view username() const noexcept;
  std::string_view password() const noexcept;
  std::string_view host() const noexcept;      // hostname plus ":port" when there is a port
  std::string_view hostname() const noexcept;  // IPv6 in brackets
  std::string_view port() const noexcept;
  std::string_view pathname() const noexcept;
  std::string_view search() const noexcept;  // "" or "?" + query
  std::string_view hash() const noexcept;    // "" or "#" + fragment

  // The URL record's components.
  std::string_view scheme() const noexcept {
    return std::string_view(href_).substr(0, protocol_end_ - 1);
  }
  SchemeKind scheme_kind() const noexcept { return kind_; }
  bool is_special() const noexcept { return kind_ != SchemeKind::not_special; }
  HostKind host_kind() const noexcept { return host_kind_; }
  bool has_host() const noexcept { return host_kind_ != HostKind::none; }
  bool has_credentials() const noexcept { return password_end_ > protocol_end_ + 2; }
  std::optional<std::uint16_t> port_number() const noexcept;
  bool has_opaque_path() const noexcept { return opaque_path_; }
  std::optional<std::string_view> query() const noexcept;     // without '?'
  std::optional<std::string_view> fragment() const noexcept;  // without '#'
  UrlRecord record() const;

  // URL API setters. Each returns false when the value was refused (the URL is then unchanged);
  // set_href refuses an unparsable value as the API would throw.
  bool set_href(std::string_view value);
  bool set_protocol(std::string_view value);
  bool set_username(std::string_view value);
  bool set_password(std::string_view value);
  bool set_host(std::string_view value);
  bool set_hostname(std::string_view value);
  bool set_port(std::string_view value);
  bool set_pathname(std::string_view value);
  bool set_search(std::string_view value);
  bool set_hash(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

 private:
  friend class UrlWriter;
  bool apply(std::string_view value, ParseState state);

  std::string href_;
  std::uint32_t protocol_end_ = 0;  // just past ':'
  std::uint32_t username_end_ = 0;
  std::uint32_t password_end_ = 0;  // the '@' when there are credentials
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t pathname_start_ = 0;
  std::uint32_t search_start_ = npos;  // the '?'
  std::uint32_t hash_start_ = npos;    // the '#'
  std::int32_t port_ = -1;
  SchemeKind kind_ = SchemeKind::not_special;
  HostKind host_kind_ = HostKind::none;
  bool opaque_path_ = false;

  static constexpr std::uint32_t npos = 0xffffffffu;
};

// The URL parser: input (UTF-8) against an optional base URL.
std::expected<Url, UrlFailure> parse_url(std::string_view input, const Url* base = nullptr);
// Parses base first; a base that fails to parse fails the whole parse with its own failure.
std::expected<Url, UrlFailure> parse_url(std::string_view input, std::string_view base);

}  // namespace qm::web
