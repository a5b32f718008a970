/*
 * Tests how a request path becomes an asset. lookup_asset percent-decodes the path, turns
 * backslashes into slashes and drops empty or trailing segments. It then tries the key, the key
 * plus .html, and then the index page, and fails with the decoded name when none exists. Dot
 * segments are kept literally, so they match no entry rather than leaving the table. The file also
 * checks that every lookup decodes into a new buffer, that predecoded_lookup answers alike, and
 * how request_path and asset_key cut URIs and build keys.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "assets/asset_path.hpp"
#include "assets/embedded_assets.hpp"
#include "assets/lookup_asset.hpp"
#include "assets/predecoded.hpp"
#include "assets_fixture.hpp"

namespace qm::assets {
namespace {

using testing::dist_file;
using testing::kScript;

TEST(LookupAsset, AnswersEveryPathFromTheTableWithItsFallbacks) {
  struct Case {
    std::string_view path;
    std::string file;  // the dist file whose bytes answer
    std::string_view type;
  };
  // Percent escapes decode before the key is built, so /%61ssets reaches the script. Missing paths
  // such as /assets/ or /missing/route fall back to the index page.
  const Case cases[] = {
      {"/", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/index", "index.html", "text/html"},
      {"/assets/index-CopS0g3w.js", kScript, "text/javascript"},
      {"/assets/index-CopS0g3w.js/", kScript, "text/javascript"},
      {"/assets\\index-CopS0g3w.js", kScript, "text/javascript"},
      {"//assets//index-CopS0g3w.js", kScript, "text/javascript"},
      {"/settings", "index.html", "text/html"},
      {"/missing/route", "index.html", "text/html"},
      // The page answers, and its doctype makes it HTML whatever the name says.
      {"/favicon.ico", "index.html", "text/html"},
      {"/assets/", "index.html", "text/html"},
      {"/%61ssets/index-CopS0g3w.js", kScript, "text/javascript"},
      {"/%2e%2e/%2e%2e/secret.txt", "index.html", "text/html"},
      {"/../assets/index-CopS0g3w.js", "index.html", "text/html"},
      {"/%ff%fe", "index.html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto asset = lookup_asset(embedded_assets(), c.path);
    ASSERT_TRUE(asset) << asset.error().message;
    // Compared byte for byte with the built file on disk, so the embedded table must match the
    // current build.
    EXPECT_EQ(asset->bytes, dist_file(c.file));
    EXPECT_EQ(asset->content_type, c.type);
  }
}

TEST(LookupAsset, FailsWithTheRequestedNameWhenNothingAnswers) {
  // The fixture has no index page, so these fail. The message is the decoded path without its
  // leading or trailing slash, and an undecodable byte appears there as substitute text, not raw.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "asset not found: index.html"},
      {"/nothing/here/", "asset not found: nothing/here"},
      {"/deep/data", "asset not found: deep/data"},
      {"/%ff/x", "asset not found: \xEF\xBF\xBD/x"},
      {"/%2e%2e/deep/data.json", "asset not found: ../deep/data.json"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    auto asset = lookup_asset(testing::fixture_assets(), path);
    ASSERT_FALSE(asset);
    EXPECT_EQ(asset.error().message, message);
  }
}

TEST(LookupAsset, NestedFilesAndTypesInAnotherTable) {
  // Only the start of each body is checked.
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"/deep/data.json", "{\"a\":1}\n", "application/json"},
      {"/deep\\data.json/", "{\"a\":1}\n", "application/json"},
      {"/app", "<p>fixture</p>", "text/html"},
      // The detector calls the leading comment HTML; an .svg name skips it.
      {"/logo.svg", "<!-- drawn by hand -->", "image/svg+xml"},
  };
  for (const auto& [path, start, type] : cases) {
    SCOPED_TRACE(path);
    auto asset = lookup_asset(testing::fixture_assets(), path);
    ASSERT_TRUE(asset) << asset.error().message;
    EXPECT_TRUE(asset->bytes.starts_with(start));
    EXPECT_EQ(asset->content_type, type);
  }
}

// Changing one result must not affect another result or a later lookup, so each call owns its
// bytes.
TEST(LookupAsset, DecodesIntoAFreshBufferEachTime) {
  auto a = lookup_asset(embedded_assets(), "/");
  auto b = lookup_asset(embedded_assets(), "/");
  ASSERT_TRUE(a && b);
  a->bytes[0] = 'X';
  EXPECT_EQ(b->bytes, dist_file("index.html"));
  EXPECT_EQ(lookup_asset(embedded_assets(), "/")->bytes, dist_file("index.html"));
}

// The benchmark's baseline differs only in when it decodes.
TEST(LookupAsset, PredecodedBaselineAnswersAlike) {
  for (const AssetTable* table : {&embedded_assets(), &testing::fixture_assets()}) {
    // The callable must give the same found bytes and types, and the same error messages, as
    // lookup_asset in both tables.
    AssetLookup baseline = predecoded_lookup(*table);
    for (std::string_view path :
         {"/", "/assets/index-CopS0g3w.js", "/logo.svg", "/deep/data.json", "/nothing/here"}) {
      SCOPED_TRACE(path);
      auto want = lookup_asset(*table, path);
      auto got = baseline(path);
      ASSERT_EQ(got.has_value(), want.has_value());
      if (want) {
        EXPECT_EQ(got->bytes, want->bytes);
        EXPECT_EQ(got->content_type, want->content_type);
      } else {
        EXPECT_EQ(got.error().message, want.error().message);
      }
    }
  }
}

// request_path keeps only the path: a missing path is /, and the text is cut at whichever of ? or
// # comes first, so a#b?c gives /a.
TEST(AssetPath, RequestPathAndKeys) {
  const std::pair<std::string_view, std::string_view> paths[] = {
      {"velmar://localhost", "/"},
      {"velmar://localhost/", "/"},
      {"velmar://localhost?x=1", "/"},
      {"velmar://localhost/assets/a.js?x=1#top", "/assets/a.js"},
      {"velmar://localhost/a#b?c", "/a"},
      {"http://velmar.localhost/settings", "/settings"},
  };
  for (const auto& [uri, path] : paths) EXPECT_EQ(request_path(uri), path) << uri;

  const std::pair<std::string_view, std::string_view> keys[] = {
      {"", "/"}, {"a/b", "/a/b"}, {"a//b/", "/a/b"}, {"a\\b", "/a/b"}, {"../x/./y", "/../x/./y"},
  };
  // asset_key adds a leading slash, turns backslashes into slashes, collapses repeated slashes and
  // drops a trailing one, but keeps . and .. segments.
  for (const auto& [text, key] : keys) EXPECT_EQ(asset_key(text), key) << text;
}

}  // namespace
}  // namespace qm::assets
