/*
 * Maps each `UrlFailure` value to a fixed English message for error reporting. The returned views
 * point at string literals, so they stay valid for the whole program.
 */
#include "web/url_failure.hpp"

namespace qm::web {

std::string_view failure_text(UrlFailure failure) noexcept {
  switch (failure) {
    case UrlFailure::empty_host:
      return "empty host";
    case UrlFailure::invalid_idn:
      return "invalid international domain name";
    case UrlFailure::invalid_port:
      return "invalid port number";
    case UrlFailure::invalid_ipv4:
      return "invalid IPv4 address";
    case UrlFailure::invalid_ipv6:
      return "invalid IPv6 address";
    case UrlFailure::invalid_domain_character:
      return "invalid domain character";
    case UrlFailure::relative_without_base:
      return "relative URL without a base";
    case UrlFailure::relative_with_opaque_base:
      return "relative URL with a cannot-be-a-base base";
  }
  // Reached only for a value outside the eight enumerators, such as an integer cast to
  // `UrlFailure`.
  return "invalid URL";
}

}  // namespace qm::web
