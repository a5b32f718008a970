#pragma once
// URL Pattern's canonicalisation of component values, run through the URL parser with its
// state overrides. Values are UTF-8; an error stands for the standard's TypeError.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qm::web::urlpattern {

using Canonical = std::expected<std::string, std::string>;

Canonical canonicalize_protocol(std::string_view value);
Canonical canonicalize_username(std::string_view value);
Canonical canonicalize_password(std::string_view value);
Canonical canonicalize_hostname(std::string_view value);
Canonical canonicalize_ipv6_hostname(std::string_view value);
Canonical canonicalize_port(std::string_view value,
                            std::optional<std::string_view> protocol = std::nullopt);
inline Canonical canonicalize_port_only(std::string_view value) {
  return canonicalize_port(value);
}
Canonical canonicalize_pathname(std::string_view value);
Canonical canonicalize_opaque_pathname(std::string_view value);
Canonical canonicalize_search(std::string_view value);
Canonical canonicalize_hash(std::string_view value);

bool is_special_scheme_text(std::string_view scheme) noexcept;

}  // namespace qm::web::urlpattern
