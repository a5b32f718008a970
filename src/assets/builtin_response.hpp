#pragma once
// The built-in origin's answer to one request: the file from the asset table, or the
// not-found error, both readable by the webview's own origin.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/lookup_asset.hpp"

namespace qm::assets {

struct AssetResponse {
  int status = 200;
  std::string_view content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// 200 with the file, or 500 with "asset not found: " + P as text/plain. Either carries
// Access-Control-Allow-Origin = webview_origin, Content-Type (also in `content_type`, for
// engines that take it apart from the headers) and no Content-Security-Policy. The request's
// method and headers do not change the answer, so only its address is taken.
AssetResponse serve_builtin(const AssetLookup& lookup, std::string_view uri,
                            std::string_view webview_origin);

// The origin a webview's built-in responses name, from the address the webview first loads:
// "null" for data: addresses and addresses without a host (or that do not parse),
// "http(s)://<scheme>.localhost" for other custom schemes, scheme://host[:port] for web ones.
std::string webview_origin(std::string_view first_address, bool use_https_scheme);

}  // namespace qm::assets
