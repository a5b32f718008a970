#pragma once
// Compiling one URL Pattern component: pattern string to parts, regexp and normalised text.

#include <expected>
#include <string>
#include <string_view>

#include "web/regex.hpp"
#include "web/urlpattern.hpp"
#include "web/urlpattern_parts.hpp"

namespace qm::web::urlpattern {

std::expected<UrlPattern::Component, std::string> compile_component(std::string_view input,
                                                                    EncodingCallback encode,
                                                                    const PartOptions& options);

// Whether a compiled protocol component matches any special scheme ("http", "file", ...).
bool protocol_matches_special_scheme(const Regex& protocol);

}  // namespace qm::web::urlpattern
