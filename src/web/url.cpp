// Url: serialisation into href with component offsets, getters, setters, origin.
#include "web/url.hpp"

#include <charconv>
#include <cstring>

namespace qm::web {

// Lays out href in one buffer and records where each component starts and ends; every getter below
// slices href_ with these offsets.
Url::Url(const UrlRecord& r) : kind_(r.kind), host_kind_(r.host_kind), opaque_path_(r.opaque_path) {
  const bool credentials = !r.username.empty() || !r.password.empty();
  char port_digits[8];
  std::size_t port_size = 0;
  if (r.port) {
    port_size = std::size_t(std::to_chars(port_digits, port_digits + 8, *r.port).ptr - port_digits);
  }
  // Keeps a path like "//x" from reading back as an authority.
  const bool dot_prefix = !r.has_host() && !r.opaque_path && r.path.starts_with("//");

  // The size is known up front: one allocation, then plain copies.
  std::size_t size = r.scheme.size() + 1 + r.path.size();
  // Must match the writes below byte for byte. Otherwise put would write past the resized string
  // or leave unwritten bytes at its end.
  if (r.has_host()) {
    size += 2 + r.host.size() + (port_size ? port_size + 1 : 0);
    if (credentials) size += r.username.size() + 1;
    if (!r.password.empty()) size += r.password.size() + 1;
  }
  if (dot_prefix) size += 2;
  if (r.has_query) size += 1 + r.query.size();
  if (r.has_fragment) size += 1 + r.fragment.size();
  href_.resize(size);
  char* const start = href_.data();
  char* out = start;
  auto put = [&out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  auto offset = [&out, start] { return std::uint32_t(out - start); };

  put(r.scheme);
  *out++ = ':';
  // Just past ':', so scheme() is the first protocol_end_ - 1 characters.
  protocol_end_ = offset();
  if (r.has_host()) {
    put("//");
    put(r.username);
    username_end_ = offset();
    if (!r.password.empty()) {
      *out++ = ':';
      put(r.password);
    }
    // With no password, this equals username_end_, which password() reads as none.
    password_end_ = offset();
    // '@' is written when either credential is non-empty. has_credentials detects this as
    // password_end_ lying past the "//".
    if (credentials) *out++ = '@';
    host_start_ = offset();
    put(r.host);
    host_end_ = offset();
    if (r.port) {
      *out++ = ':';
      put(std::string_view(port_digits, port_size));
      // port_ is set only here, so -1 means no port.
      port_ = *r.port;
    }
  } else {
    // Without a host, every authority offset sits on protocol_end_, so username, password and
    // hostname all read as empty.
    username_end_ = password_end_ = host_start_ = host_end_ = protocol_end_;
    // "/." is written before pathname_start_, so pathname() leaves it out. For example, scheme
    // "web" with path "//x" gives "web:/.//x" with pathname "//x".
    if (dot_prefix) put("/.");
  }
  pathname_start_ = offset();
  put(r.path);
  if (r.has_query) {
    // search_start_ points at '?': query() skips it, search() keeps it.
    search_start_ = offset();
    *out++ = '?';
    put(r.query);
  }
  if (r.has_fragment) {
    hash_start_ = offset();
    *out++ = '#';
    put(r.fragment);
  }
}

std::string_view Url::username() const noexcept {
  if (!has_host()) return {};
  // +2 skips the "//" after the protocol.
  return std::string_view(href_).substr(protocol_end_ + 2, username_end_ - protocol_end_ - 2);
}

std::string_view Url::password() const noexcept {
  if (password_end_ <= username_end_) return {};
  return std::string_view(href_).substr(username_end_ + 1, password_end_ - username_end_ - 1);
}

std::string_view Url::host() const noexcept {
  if (!has_host()) return {};
  // Runs up to the path, so ":port" is included.
  return std::string_view(href_).substr(host_start_, pathname_start_ - host_start_);
}

std::string_view Url::hostname() const noexcept {
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::string_view Url::port() const noexcept {
  if (port_ < 0) return {};
  // +1 skips the ':' that follows the hostname.
  return std::string_view(href_).substr(host_end_ + 1, pathname_start_ - host_end_ - 1);
}

std::optional<std::uint16_t> Url::port_number() const noexcept {
  if (port_ < 0) return std::nullopt;
  return std::uint16_t(port_);
}

std::string_view Url::pathname() const noexcept {
  // The path ends at '?', else at '#', else at the end of href.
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
  // An empty query makes search "" while query() still holds a value, an empty view.
  if (end - search_start_ <= 1) return {};
  return std::string_view(href_).substr(search_start_, end - search_start_);
}

std::string_view Url::hash() const noexcept {
  // Same for the fragment: a bare '#' gives hash "" but fragment() holds an empty view.
  if (hash_start_ == npos || href_.size() - hash_start_ <= 1) return {};
  return std::string_view(href_).substr(hash_start_);
}

std::string Url::origin() const {
  switch (kind_) {
    case SchemeKind::http:
    case SchemeKind::https:
    case SchemeKind::ws:
    case SchemeKind::wss:
    // For these schemes the origin is the protocol, "//" and the host with its port.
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

// Copies each component out of href_ into an editable record, which setters change and then
// rebuild from.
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
  // Setters parse with no base, starting at the given state.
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
  // The added ':' lets the scheme state see where the scheme ends; "https" becomes "https:".
  std::string input(value);
  input.push_back(':');
  return apply(input, ParseState::scheme_start);
}

bool Url::set_username(std::string_view value) {
  UrlRecord r = record();
  // When the record cannot carry credentials, the value is refused and the URL stays as it was.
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
  // A URL with an opaque path refuses host changes.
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
  // An empty value removes the port without running the parser.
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
  // The path is cleared so the parse writes a new one.
  r.path.clear();
  const bool done = bool(basic_url_parse(value, nullptr, r, ParseState::path_start));
  *this = Url(r);
  return done;
}

namespace {

void strip_trailing_spaces_from_opaque_path(UrlRecord& r) {
  // Applies only to an opaque path that no longer has a query or a fragment after it.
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
  // Only one leading '#' is dropped, so "##a" leaves a fragment of "#a".
  if (value.front() == '#') value.remove_prefix(1);
  r.has_fragment = true;
  r.fragment.clear();
  const bool done = bool(basic_url_parse(value, nullptr, r, ParseState::fragment));
  *this = Url(r);
  return done;
}

std::expected<Url, UrlFailure> parse_url(std::string_view input, const Url* base) {
  // Reused by each parse on this thread, so the capacity of its strings is kept between calls.
  thread_local UrlRecord record;
  const ParseResult result = basic_url_parse(input, base, record);
  std::expected<Url, UrlFailure> url =
      result ? std::expected<Url, UrlFailure>(Url(record)) : std::unexpected(result.failure);
  if (input.size() > 64 * 1024) record = UrlRecord{};  // keep no huge buffers per thread
  return url;
}

std::expected<Url, UrlFailure> parse_url(std::string_view input, std::string_view base) {
  auto parsed_base = parse_url(base);
  // The failed expected is returned as it is, carrying the base's failure.
  if (!parsed_base) return parsed_base;
  // parsed_base lives until return, so the pointer stays valid for the whole call.
  return parse_url(input, &*parsed_base);
}

}  // namespace qm::web
