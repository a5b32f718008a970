// Url: serialisation into href with component offsets, getters, setters, origin.
#include "web/url.hpp"

#include <charconv>

namespace qm::web {

Url::Url(const UrlRecord& r) : kind_(r.kind), host_kind_(r.host_kind), opaque_path_(r.opaque_path) {
  href_.reserve(r.scheme.size() + r.username.size() + r.password.size() + r.host.size() +
                r.path.size() + r.query.size() + r.fragment.size() + 16);
  href_.append(r.scheme);
  href_.push_back(':');
  protocol_end_ = std::uint32_t(href_.size());
  if (r.has_host()) {
    href_.append("//");
    href_.append(r.username);
    username_end_ = std::uint32_t(href_.size());
    if (!r.password.empty()) {
      href_.push_back(':');
      href_.append(r.password);
    }
    password_end_ = std::uint32_t(href_.size());
    if (!r.username.empty() || !r.password.empty()) href_.push_back('@');
    host_start_ = std::uint32_t(href_.size());
    href_.append(r.host);
    host_end_ = std::uint32_t(href_.size());
    if (r.port) {
      char digits[8];
      const auto end = std::to_chars(digits, digits + sizeof digits, *r.port).ptr;
      href_.push_back(':');
      href_.append(digits, end);
      port_ = *r.port;
    }
  } else {
    username_end_ = password_end_ = host_start_ = host_end_ = protocol_end_;
    // Keeps a path like "//x" from reading back as an authority.
    if (!r.opaque_path && r.path.starts_with("//")) href_.append("/.");
  }
  pathname_start_ = std::uint32_t(href_.size());
  href_.append(r.path);
  if (r.has_query) {
    search_start_ = std::uint32_t(href_.size());
    href_.push_back('?');
    href_.append(r.query);
  }
  if (r.has_fragment) {
    hash_start_ = std::uint32_t(href_.size());
    href_.push_back('#');
    href_.append(r.fragment);
  }
}

std::string_view Url::username() const noexcept {
  if (!has_host()) return {};
  return std::string_view(href_).substr(protocol_end_ + 2, username_end_ - protocol_end_ - 2);
}

std::string_view Url::password() const noexcept {
  if (password_end_ <= username_end_) return {};
  return std::string_view(href_).substr(username_end_ + 1, password_end_ - username_end_ - 1);
}

std::string_view Url::host() const noexcept {
  if (!has_host()) return {};
  return std::string_view(href_).substr(host_start_, pathname_start_ - host_start_);
}

std::string_view Url::hostname() const noexcept {
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::string_view Url::port() const noexcept {
  if (port_ < 0) return {};
  return std::string_view(href_).substr(host_end_ + 1, pathname_start_ - host_end_ - 1);
}

std::optional<std::uint16_t> Url::port_number() const noexcept {
  if (port_ < 0) return std::nullopt;
  return std::uint16_t(port_);
}

std::string_view Url::pathname() const noexcept {
  const std::uint32_t end = search_start_ != npos ? search_start_
                            : hash_start_ != npos ? hash_start_
                                                  : href_.size();
  return std::string_view(href_).substr(pathname_start_, end - pathname_start_);
}

std::optional<std::string_view> Url::query() const noexcept {
  if (search_start_ == npos) return std::nullopt;
  const std::uint32_t end = hash_start_ != npos ? hash_start_ : href_.size();
  return std::string_view(href_).substr(search_start_ + 1, end - search_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const noexcept {
  if (hash_start_ == npos) return std::nullopt;
  return std::string_view(href_).substr(hash_start_ + 1);
}

std::string_view Url::search() const noexcept {
  if (search_start_ == npos) return {};
  const std::uint32_t end = hash_start_ != npos ? hash_start_ : href_.size();
  if (end - search_start_ <= 1) return {};
  return std::string_view(href_).substr(search_start_, end - search_start_);
}

std::string_view Url::hash() const noexcept {
  if (hash_start_ == npos || href_.size() - hash_start_ <= 1) return {};
  return std::string_view(href_).substr(hash_start_);
}

std::string Url::origin() const {
  switch (kind_) {
    case SchemeKind::http:
    case SchemeKind::https:
    case SchemeKind::ws:
    case SchemeKind::wss:
    case SchemeKind::ftp: {
      std::string out(protocol());
      out.append("//");
      out.append(host());
      return out;
    }
    case SchemeKind::file:
      return "null";
    case SchemeKind::not_special:
      break;
  }
  // A blob URL has the origin of the http(s) URL it wraps.
  if (scheme() == "blob") {
    auto inner = parse_url(pathname());
    if (inner && (inner->kind_ == SchemeKind::http || inner->kind_ == SchemeKind::https)) {
      return inner->origin();
    }
  }
  return "null";
}

UrlRecord Url::record() const {
  UrlRecord r;
  r.scheme.assign(scheme());
  r.kind = kind_;
  r.username.assign(username());
  r.password.assign(password());
  r.host_kind = host_kind_;
  r.host.assign(hostname());
  r.port = port_number();
  r.path.assign(pathname());
  r.opaque_path = opaque_path_;
  const auto q = query();
  r.has_query = q.has_value();
  r.query.assign(q.value_or(std::string_view{}));
  const auto f = fragment();
  r.has_fragment = f.has_value();
  r.fragment.assign(f.value_or(std::string_view{}));
  return r;
}

bool Url::apply(std::string_view value, ParseState state) {
  // The standard's setters keep whatever the parser changed before it failed.
  UrlRecord r = record();
  const bool done = bool(basic_url_parse(value, nullptr, r, state));
  *this = Url(r);
  return done;
}

bool Url::set_href(std::string_view value) {
  auto parsed = parse_url(value);
  if (!parsed) return false;
  *this = std::move(*parsed);
  return true;
}

bool Url::set_protocol(std::string_view value) {
  std::string input(value);
  input.push_back(':');
  return apply(input, ParseState::scheme_start);
}

bool Url::set_username(std::string_view value) {
  UrlRecord r = record();
  if (r.cannot_have_credentials_or_port()) return false;
  r.username = percent_encode(value, EncodeSet::userinfo);
  *this = Url(r);
  return true;
}

bool Url::set_password(std::string_view value) {
  UrlRecord r = record();
  if (r.cannot_have_credentials_or_port()) return false;
  r.password = percent_encode(value, EncodeSet::userinfo);
  *this = Url(r);
  return true;
}

bool Url::set_host(std::string_view value) {
  if (opaque_path_) return false;
  return apply(value, ParseState::host);
}

bool Url::set_hostname(std::string_view value) {
  if (opaque_path_) return false;
  return apply(value, ParseState::hostname);
}

bool Url::set_port(std::string_view value) {
  UrlRecord r = record();
  if (r.cannot_have_credentials_or_port()) return false;
  if (value.empty()) {
    r.port.reset();
    *this = Url(r);
    return true;
  }
  return apply(value, ParseState::port);
}

bool Url::set_pathname(std::string_view value) {
  if (opaque_path_) return false;
  UrlRecord r = record();
  r.path.clear();
  const bool done = bool(basic_url_parse(value, nullptr, r, ParseState::path_start));
  *this = Url(r);
  return done;
}

namespace {

void strip_trailing_spaces_from_opaque_path(UrlRecord& r) {
  if (!r.opaque_path || r.has_fragment || r.has_query) return;
  while (!r.path.empty() && r.path.back() == ' ') r.path.pop_back();
}

}  // namespace

bool Url::set_search(std::string_view value) {
  UrlRecord r = record();
  if (value.empty()) {
    r.has_query = false;
    r.query.clear();
    strip_trailing_spaces_from_opaque_path(r);
    *this = Url(r);
    return true;
  }
  if (value.front() == '?') value.remove_prefix(1);
  r.has_query = true;
  r.query.clear();
  const bool done = bool(basic_url_parse(value, nullptr, r, ParseState::query));
  *this = Url(r);
  return done;
}

bool Url::set_hash(std::string_view value) {
  UrlRecord r = record();
  if (value.empty()) {
    r.has_fragment = false;
    r.fragment.clear();
    strip_trailing_spaces_from_opaque_path(r);
    *this = Url(r);
    return true;
  }
  if (value.front() == '#') value.remove_prefix(1);
  r.has_fragment = true;
  r.fragment.clear();
  const bool done = bool(basic_url_parse(value, nullptr, r, ParseState::fragment));
  *this = Url(r);
  return done;
}

std::expected<Url, UrlFailure> parse_url(std::string_view input, const Url* base) {
  thread_local UrlRecord record;
  if (auto result = basic_url_parse(input, base, record); !result) {
    return std::unexpected(result.failure);
  }
  return Url(record);
}

std::expected<Url, UrlFailure> parse_url(std::string_view input, std::string_view base) {
  auto parsed_base = parse_url(base);
  if (!parsed_base) return parsed_base;
  return parse_url(input, &*parsed_base);
}

}  // namespace qm::web
