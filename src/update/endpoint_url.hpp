#pragma once
// Endpoint placeholders: {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, filled
// in both their percent-encoded (path) and literal (query) spellings, then parsed again.
#include <expected>
#include <string>
#include <string_view>

#include "web/url.hpp"

namespace qm::update {

struct EndpointValues {
  std::string current_version;  // as text; encoded here
  std::string target;
  std::string arch;
  std::string bundle_type;
};

// Control bytes, DEL, '+' and every non-ASCII byte as %XX (upper-case hex): 1.0.0+b → 1.0.0%2Bb.
std::string encode_version_for_url(std::string_view version);

// Fails with the URL parser's message when the filled-in text is no longer a URL.
std::expected<web::Url, std::string> fill_endpoint(const web::Url& endpoint,
                                                   const EndpointValues& values);

}  // namespace qm::update
