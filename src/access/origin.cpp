#include "access/origin.hpp"

namespace qm::access {

// Stand-in until the shared URL parser lands: exact prefixes only.
Origin classify_origin(std::string_view page_url, std::span<const std::string_view> schemes) {
  for (std::string_view s : schemes) {
    std::string win = "http://" + std::string(s) + ".localhost";
    std::string lin = std::string(s) + "://localhost";
    for (const std::string& o : {win, lin}) {
      if (page_url == o || page_url.starts_with(o + "/")) return LocalOrigin{};
    }
  }
  return RemoteOrigin{std::string(page_url)};
}

}  // namespace qm::access
