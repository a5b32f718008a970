/*
 * Maps a scheme string to its special-scheme kind, and each kind to its default port. Any
 * unrecognised text gets not_special and no port, including upper-case forms such as "HTTP".
 */
#include "web/url_scheme.hpp"

namespace qm::web {

SchemeKind scheme_kind(std::string_view scheme) noexcept {
  // Switching on length first limits each input to at most two literal comparisons; for example
  // "wss" (size 3) matches on the first one.
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return SchemeKind::ws;
      break;
    case 3:
      if (scheme == "wss") return SchemeKind::wss;
      if (scheme == "ftp") return SchemeKind::ftp;
      break;
    case 4:
      if (scheme == "http") return SchemeKind::http;
      if (scheme == "file") return SchemeKind::file;
      break;
    case 5:
      if (scheme == "https") return SchemeKind::https;
      break;
    default:
      break;
  }
  return SchemeKind::not_special;
}

std::optional<std::uint16_t> default_port(SchemeKind kind) noexcept {
  switch (kind) {
    case SchemeKind::http:
    case SchemeKind::ws:
      return 80;
    case SchemeKind::https:
    case SchemeKind::wss:
      return 443;
    case SchemeKind::ftp:
      return 21;
    case SchemeKind::file:
    case SchemeKind::not_special:
      break;
  }
  return std::nullopt;
}

}  // namespace qm::web
