// The standard's host parser: IPv6 in brackets, opaque hosts, domains (which may be IPv4).
#include "web/url_host.hpp"

#include "web/ascii.hpp"
#include "web/host_code_points.hpp"
#include "web/idna.hpp"
#include "web/percent_encoding.hpp"
#include "web/url_utf8.hpp"

namespace qm::web {
namespace {

std::optional<UrlFailure> parse_opaque_host(std::string_view input, ParsedHost& out) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return UrlFailure::invalid_domain_character;
    }
  }
  percent_encode_append(input, EncodeSet::c0_control, out.serialized);
  out.kind = out.serialized.empty() ? HostKind::empty : HostKind::opaque;
  return std::nullopt;
}

// Domain to ASCII only lower-cases an ASCII name without "%" and "xn--" labels, so such a name
// is written straight to out, checked for forbidden code points on the way.
enum class PlainDomain { done, needs_idna, forbidden_character };

PlainDomain lower_plain_domain(std::string_view input, std::string& out) {
  out.resize(input.size());
  char* lowered = out.data();
  bool label_start = true;
  bool has_forbidden = false;  // reported only if IDNA has no failure of its own to report first
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (c >= 0x80 || c == '%') return PlainDomain::needs_idna;
    has_forbidden = has_forbidden || is_forbidden_domain_code_point(c);
    if (label_start && (c | 0x20) == 'x' && i + 3 < input.size() && (input[i + 1] | 0x20) == 'n' &&
        input[i + 2] == '-' && input[i + 3] == '-') {
      return PlainDomain::needs_idna;
    }
    lowered[i] = ascii_lower(char(c));
    label_start = c == '.';
  }
  return has_forbidden ? PlainDomain::forbidden_character : PlainDomain::done;
}

// Only a last label that starts with a digit can make a name end in a number.
bool may_end_in_a_number(std::string_view domain) noexcept {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  const auto dot = domain.rfind('.');
  const char first = dot == std::string_view::npos
                         ? (domain.empty() ? 'x' : domain[0])
                         : (dot + 1 < domain.size() ? domain[dot + 1] : 'x');
  return first >= '0' && first <= '9';
}

std::optional<UrlFailure> finish_domain(ParsedHost& out) {
  if (may_end_in_a_number(out.serialized) && ends_in_a_number(out.serialized)) {
    const auto address = parse_ipv4(out.serialized);
    if (!address) return address.error();
    out.kind = HostKind::ipv4;
    out.serialized = serialize_ipv4(*address);
    return std::nullopt;
  }
  out.kind = HostKind::domain;
  return std::nullopt;
}

}  // namespace

std::optional<UrlFailure> parse_host(std::string_view input, bool is_opaque, ParsedHost& out) {
  out.serialized.clear();
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return UrlFailure::invalid_ipv6;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return address.error();
    out.kind = HostKind::ipv6;
    out.serialized.push_back('[');
    out.serialized += serialize_ipv6(*address);
    out.serialized.push_back(']');
    return std::nullopt;
  }
  if (is_opaque) {
    if (!is_valid_utf8(input)) return parse_opaque_host(utf8_sanitize(input), out);
    return parse_opaque_host(input, out);
  }
  if (input.empty()) return UrlFailure::empty_host;
  switch (lower_plain_domain(input, out.serialized)) {
    case PlainDomain::done:
      return finish_domain(out);
    case PlainDomain::forbidden_character:
      return UrlFailure::invalid_domain_character;
    case PlainDomain::needs_idna:
      break;
  }
  std::string domain = percent_decode(input);
  if (!is_valid_utf8(domain)) domain = utf8_sanitize(domain);
  auto ascii = domain_to_ascii(domain, false);
  if (!ascii) return ascii.error();
  out.serialized = std::move(*ascii);
  return finish_domain(out);
}

std::expected<ParsedHost, UrlFailure> parse_host(std::string_view input, bool is_opaque) {
  ParsedHost host;
  if (const auto failure = parse_host(input, is_opaque, host)) return std::unexpected(*failure);
  return host;
}

}  // namespace qm::web
