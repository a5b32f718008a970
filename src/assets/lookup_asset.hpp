#pragma once
// Answers a built-in request path from an asset table.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"

namespace qm::assets {

struct Asset {
  std::string bytes;
  std::string_view content_type;  // bare, without parameters
};

struct AssetError {
  std::string message;  // "asset not found: " + P
};

// The entry that answers a request path, and the name P it was asked by (whose extension
// decides the content type, not the key that answered).
struct ResolvedAsset {
  const AssetEntry* entry;
  std::string name;
};

// Path rules and fallbacks: the first of P, P.html, P/index.html, /index.html in the table.
std::expected<ResolvedAsset, AssetError> resolve_asset(const AssetTable& table,
                                                       std::string_view path);

// resolve_asset, then the entry decoded into a fresh buffer and its content type. No
// content-security policy is configured, so pages are served as they are.
std::expected<Asset, AssetError> lookup_asset(const AssetTable& table, std::string_view path);

// What the built-in origin's handler serves a request path with.
using AssetLookup = std::function<std::expected<Asset, AssetError>(std::string_view path)>;

}  // namespace qm::assets
