#pragma once
// Why a URL (or a host inside one) could not be parsed; each value has one fixed text.

#include <cstdint>
#include <string_view>

namespace qm::web {

enum class UrlFailure : std::uint8_t {
  empty_host,
  invalid_idn,
  invalid_port,
  invalid_ipv4,
  invalid_ipv6,
  invalid_domain_character,
  relative_without_base,
  relative_with_opaque_base,
};

// "empty host", "invalid international domain name", "invalid port number", ...
std::string_view failure_text(UrlFailure failure) noexcept;

}  // namespace qm::web
