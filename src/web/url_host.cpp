// The standard's host parser: IPv6 in brackets, opaque hosts, domains (which may be IPv4).
#include "web/url_host.hpp"

#include "web/percent_encoding.hpp"
#include "web/url_utf8.hpp"

namespace qm::web {
namespace {

std::expected<ParsedHost, UrlFailure> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return std::unexpected(UrlFailure::invalid_domain_character);
    }
  }
  ParsedHost host{HostKind::opaque, {}};
  host.serialized.reserve(input.size());
  percent_encode_append(input, EncodeSet::c0_control, host.serialized);
  if (host.serialized.empty()) host.kind = HostKind::empty;
  return host;
}

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) noexcept {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) noexcept {
  return is_forbidden_host_code_point(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

std::expected<ParsedHost, UrlFailure> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') {
      return std::unexpected(UrlFailure::invalid_ipv6);
    }
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    ParsedHost host{HostKind::ipv6, "["};
    host.serialized += serialize_ipv6(*address);
    host.serialized.push_back(']');
    return host;
  }
  if (is_opaque) {
    if (!is_valid_utf8(input)) return parse_opaque_host(utf8_sanitize(input));
    return parse_opaque_host(input);
  }
  if (input.empty()) return std::unexpected(UrlFailure::empty_host);
  std::string domain = percent_decode(input);
  if (!is_valid_utf8(domain)) domain = utf8_sanitize(domain);
  auto ascii = domain_to_ascii(domain, false);
  if (!ascii) return std::unexpected(ascii.error());
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::unexpected(address.error());
    return ParsedHost{HostKind::ipv4, serialize_ipv4(*address)};
  }
  return ParsedHost{HostKind::domain, std::move(*ascii)};
}

}  // namespace qm::web
