/*
 * Tests the generated asset tables. Each entry holds a key, brotli bytes and the original size,
 * and decode_entry must reproduce the file exactly or fail. The tables also carry sha256 source
 * expressions, script_hashes for script files and page_hashes for each page's inline scripts.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include "assets/brotli_decode.hpp"
#include "assets/embedded_assets.hpp"
#include "assets_fixture.hpp"

namespace qm::assets {
namespace {

// Builds the 'sha256-<base64>' form used for hash sources, with standard padded base64, so it
// compares directly with the table's strings.
std::string source_expression(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

std::vector<std::string_view> keys(const AssetTable& t) {
  std::vector<std::string_view> out;
  for (const auto& e : t.files) out.push_back(e.key);
  return out;
}

TEST(EmbeddedTable, FollowsTheFilesOnDisk) {
  const AssetTable& t = embedded_assets();
  // Lookups need the full key: neither a path prefix nor a key without its leading slash finds an
  // entry.
  EXPECT_EQ(keys(t), (std::vector<std::string_view>{"/assets/index-CopS0g3w.js", "/index.html"}));
  for (const auto& e : t.files) {
    SCOPED_TRACE(e.key);
    const std::string file = testing::dist_file(std::string(e.key.substr(1)));
    EXPECT_EQ(e.size, file.size());
    // Each embedded file must shrink under compression.
    EXPECT_LT(e.brotli.size(), file.size());
    EXPECT_EQ(decode_entry(e), file);
  }
  const std::string script = testing::dist_file(testing::kScript);
  EXPECT_EQ(std::vector<std::string_view>(t.script_hashes.begin(), t.script_hashes.end()),
            std::vector<std::string_view>{source_expression(script)});
  EXPECT_TRUE(t.page_hashes.empty());  // the page has no inline script
  EXPECT_EQ(t.find("/assets"), nullptr);
  EXPECT_EQ(t.find("assets/index-CopS0g3w.js"), nullptr);
}

TEST(EmbeddedTable, PagesWithInlineScriptsGetTheirHashes) {
  const AssetTable& t = testing::fixture_assets();
  EXPECT_EQ(keys(t), (std::vector<std::string_view>{"/app.html", "/deep/data.json", "/logo.svg"}));
  EXPECT_TRUE(t.script_hashes.empty());
  ASSERT_EQ(t.page_hashes.size(), 1u);
  EXPECT_EQ(t.page_hashes[0].key, "/app.html");
  // The inline script only; the one with a src attribute is the file's business.
  EXPECT_EQ(
      std::vector<std::string_view>(t.page_hashes[0].hashes.begin(), t.page_hashes[0].hashes.end()),
      std::vector<std::string_view>{source_expression("console.log(1)")});
}

TEST(EmbeddedTable, ACorruptStreamIsAnErrorNotGarbage) {
  // files[1] is /index.html, per the key order checked in the first test.
  const AssetEntry& real = embedded_assets().files[1];
  std::string cut(real.brotli.substr(0, real.brotli.size() / 2));
  // The decoded length must equal the recorded size exactly: a cut stream, or a size one too small
  // or one too large, is an error.
  const AssetEntry entries[] = {
      {real.key, cut, real.size},
      {real.key, real.brotli, real.size - 1},  // decodes to more than the table says
      {real.key, real.brotli, real.size + 1},
  };
  for (const auto& e : entries) EXPECT_FALSE(decode_entry(e));
}

}  // namespace
}  // namespace qm::assets
