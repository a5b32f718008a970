/*
 * Maps a request path to an embedded entry and serves it: resolve_asset tries the candidate keys
 * in order and keeps the name that was asked for, and lookup_asset decodes the matching entry and
 * picks its content type from the decoded bytes and that name.
 */
#include "assets/lookup_asset.hpp"

#include "assets/asset_path.hpp"
#include "assets/brotli_decode.hpp"
#include "assets/content_type.hpp"

namespace qm::assets {

std::expected<ResolvedAsset, AssetError> resolve_asset(const AssetTable& table,
                                                       std::string_view path) {
  std::string name = requested_name(path);
  for (const std::string& key : candidate_keys(name)) {
    // The first candidate present in the table wins; the name returned is the requested one, not
    // this key.
    if (const AssetEntry* entry = table.find(key)) return ResolvedAsset{entry, std::move(name)};
  }
  return std::unexpected(AssetError{"asset not found: " + name});
}

std::expected<Asset, AssetError> lookup_asset(const AssetTable& table, std::string_view path) {
  auto resolved = resolve_asset(table, path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto bytes = decode_entry(*resolved->entry);
  if (!bytes) return std::unexpected(AssetError{std::move(bytes.error())});
  std::string_view type = content_type(*bytes, resolved->name);
  return Asset{std::move(*bytes), type};
}

}  // namespace qm::assets
