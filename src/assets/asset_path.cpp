/*
 * Turns a request address into keys for the embedded table: request_path trims the origin and the
 * query, requested_name decodes what is left, and candidate_keys builds keys from it through
 * asset_key.
 */
#include "assets/asset_path.hpp"

#include "web/percent_encoding.hpp"
#include "web/url_utf8.hpp"

namespace qm::assets {

std::string_view request_path(std::string_view uri) noexcept {
  std::size_t start = 0;
  if (auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    start = uri.find_first_of("/?#", scheme_end + 3);
    if (start == std::string_view::npos) return "/";
  }
  std::string_view path = uri.substr(start);
  path = path.substr(0, path.find_first_of("?#"));
  return path.empty() ? "/" : path;
}

std::string requested_name(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string name = web::utf8_sanitize(web::percent_decode(path));
  // Example: "/" loses its trailing slash, decodes to empty and becomes "index.html".
  if (name.empty()) return "index.html";
  if (name.starts_with('/')) name.erase(0, 1);
  return name;
}

std::string asset_key(std::string_view text) {
  std::string key;
  while (!text.empty()) {
    std::size_t end = text.find_first_of("/\\");
    std::string_view part = text.substr(0, end);
    // Empty parts are dropped, so "a\b//c" gives "/a/b/c".
    if (!part.empty()) key.append("/").append(part);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return key.empty() ? "/" : key;
}

std::array<std::string, 4> candidate_keys(std::string_view name) {
  std::string n(name);
  return {asset_key(n), asset_key(n + ".html"), asset_key(n + "/index.html"), "/index.html"};
}

}  // namespace qm::assets
