#pragma once
// The standard's "process a URLPatternInit": fills components from a base URL and escapes
// (for patterns) or canonicalises (for URLs) each given component.

#include <expected>
#include <string>

#include "web/urlpattern.hpp"

namespace qm::web::urlpattern {

enum class InitType : std::uint8_t { pattern, url };

// result starts as `start` (the standard's eight optional default arguments).
std::expected<UrlPatternInit, std::string> process_init(const UrlPatternInit& init, InitType type,
                                                        UrlPatternInit start = {});

}  // namespace qm::web::urlpattern
