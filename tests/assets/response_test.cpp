/*
 * Tests serve_builtin. It looks up a built-in URI's path through an AssetLookup and answers 200
 * with the bytes, an Access-Control-Allow-Origin header set to the given origin, and Content-Type.
 * A failed lookup becomes a 500 text/plain response with the error message as its body.
 * webview_origin derives the origin string from a window's first address.
 */
#include <gtest/gtest.h>

#include "assets/builtin_response.hpp"
#include "assets/embedded_assets.hpp"
#include "assets_fixture.hpp"

namespace qm::assets {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The lambda captures table by reference, so the table must outlive the returned lookup.
AssetLookup lookup_in(const AssetTable& table) {
  return [&table](std::string_view path) { return lookup_asset(table, path); };
}

TEST(BuiltinResponse, FoundFilesCarryTheWebviewOriginAndNoPolicy) {
  const std::string origin = "https://quillmere.com";
  const std::pair<std::string_view, std::string> cases[] = {
      {"velmar://localhost/", "index.html"},
      {"velmar://localhost/assets/index-CopS0g3w.js?v=1#top", testing::kScript},
      {"http://velmar.localhost/settings", "index.html"},
  };
  for (const auto& [uri, file] : cases) {
    SCOPED_TRACE(uri);
    AssetResponse r = serve_builtin(lookup_in(embedded_assets()), uri, origin);
    EXPECT_EQ(r.status, 200);
    const std::string type = file == "index.html" ? "text/html" : "text/javascript";
    EXPECT_EQ(r.content_type, type);
    // Exactly these two headers in this order; no content policy header is added.
    EXPECT_EQ(r.headers,
              (Headers{{"Access-Control-Allow-Origin", origin}, {"Content-Type", type}}));
    EXPECT_EQ(r.body, testing::dist_file(file));
  }
}

TEST(BuiltinResponse, NotFoundIsA500WithTheErrorText) {
  AssetResponse r = serve_builtin(lookup_in(testing::fixture_assets()),
                                  "velmar://localhost/no/such%20file?x", "http://127.0.0.1:8080");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.content_type, "text/plain");
  EXPECT_EQ(r.headers, (Headers{{"Access-Control-Allow-Origin", "http://127.0.0.1:8080"},
                                {"Content-Type", "text/plain"}}));
  // The query is dropped and %20 is decoded before the message is built.
  EXPECT_EQ(r.body, "asset not found: no/such file");
}

TEST(WebviewOrigin, FromTheFirstAddress) {
  struct Case {
    std::string_view address;
    bool https_scheme;
    std::string_view origin;
  };
  // The host is lower-cased and a scheme's default port is dropped. The built-in scheme becomes
  // http or https on a localhost subdomain, depending on https_scheme, which does not change real
  // http or https addresses. Data and unparsable addresses give "null".
  const Case cases[] = {
      {"https://quillmere.com/?desktop=1", false, "https://quillmere.com"},
      {"https://Quillmere.COM:8443/x", false, "https://quillmere.com:8443"},
      {"http://127.0.0.1:5173/", true, "http://127.0.0.1:5173"},
      {"http://[::1]:80/", false, "http://[::1]"},  // the default port is no port
      {"http://velmar.localhost/index.html", false, "http://velmar.localhost"},
      {"velmar://localhost/index.html", false, "http://velmar.localhost"},
      {"velmar://localhost/index.html", true, "https://velmar.localhost"},
      {"data:text/html,<p>hi</p>", false, "null"},
      {"data:text/html,<p>hi</p>", true, "null"},
      {"not an address", false, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(webview_origin(c.address, c.https_scheme), c.origin);
  }
}

}  // namespace
}  // namespace qm::assets
