#pragma once
// The standard's host parser and its parts: IPv4, IPv6 and opaque hosts (domain to ASCII is in
// idna.hpp).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "web/url_failure.hpp"

namespace qm::web {

enum class HostKind : std::uint8_t { none, empty, domain, ipv4, ipv6, opaque };

struct ParsedHost {
  HostKind kind = HostKind::none;
  std::string serialized;  // IPv6 in brackets; IPv4 dotted decimal; domains in ASCII
};

// The host parser. is_opaque is "not special" in the standard's terms. Input is UTF-8 (the
// part between the authority delimiters, not yet percent-decoded).
std::expected<ParsedHost, UrlFailure> parse_host(std::string_view input, bool is_opaque);
// The same, writing into out (whose capacity is reused); out is unspecified on failure.
std::optional<UrlFailure> parse_host(std::string_view input, bool is_opaque, ParsedHost& out);

// The IPv4 parser (accepts hex, octal and short forms) and serialiser.
std::expected<std::uint32_t, UrlFailure> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
// The "ends in a number" checker that decides whether a domain goes to the IPv4 parser.
bool ends_in_a_number(std::string_view input) noexcept;

// The IPv6 parser (input without brackets) and serialiser (output without brackets,
// longest run of zero pieces compressed, lower-case hex).
using Ipv6Address = std::array<std::uint16_t, 8>;
std::expected<Ipv6Address, UrlFailure> parse_ipv6(std::string_view input);
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace qm::web
