#pragma once
// The standard's special schemes and their default ports.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::web {

enum class SchemeKind : std::uint8_t { not_special, http, https, ws, wss, ftp, file };

// Expects a lower-case scheme without the ':'.
SchemeKind scheme_kind(std::string_view scheme) noexcept;
inline bool is_special_scheme(std::string_view scheme) noexcept {
  return scheme_kind(scheme) != SchemeKind::not_special;
}
// 80, 443, 80, 443, 21; none for "file" and non-special schemes.
std::optional<std::uint16_t> default_port(SchemeKind kind) noexcept;
inline std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept {
  return default_port(scheme_kind(scheme));
}

}  // namespace qm::web
