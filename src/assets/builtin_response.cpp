/*
 * Builds the built-in origin's reply: serve_builtin hands the request path to the lookup and wraps
 * either the file or the lookup's error, while webview_origin derives the origin named in that
 * reply's access header.
 */
#include "assets/builtin_response.hpp"

#include "assets/asset_path.hpp"
#include "web/url.hpp"

namespace qm::assets {

AssetResponse serve_builtin(const AssetLookup& lookup, std::string_view uri,
                            std::string_view webview_origin) {
  AssetResponse r;
  auto asset = lookup(request_path(uri));
  if (asset) {
    r.content_type = asset->content_type;
    r.body = std::move(asset->bytes);
  } else {
    // A failed lookup is answered with 500, and the error's message becomes the body.
    r.status = 500;
    r.content_type = "text/plain";
    r.body = std::move(asset.error().message);
  }
  // These are set after the branch, so the file and the error carry the same pair of headers.
  r.headers = {{"Access-Control-Allow-Origin", std::string(webview_origin)},
               {"Content-Type", std::string(r.content_type)}};
  return r;
}

std::string webview_origin(std::string_view first_address, bool use_https_scheme) {
  auto url = web::parse_url(first_address);
  if (!url) return "null";
  const std::string_view scheme = url->scheme();
  if (scheme == "data") return "null";
  if (scheme != "http" && scheme != "https") {
    return std::string(use_https_scheme ? "https://" : "http://") + std::string(scheme) +
           ".localhost";
  }
  if (!url->has_host()) return "null";
  std::string origin = std::string(scheme) + "://" + std::string(url->hostname());
  if (auto port = url->port_number()) origin += ":" + std::to_string(*port);
  return origin;
}

}  // namespace qm::assets
