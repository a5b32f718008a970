/*
 * Builds a lookup that decodes every table entry once, keyed by entry key, then answers each
 * request by resolving the path as lookup_asset does and copying the stored bytes.
 */
#include "assets/predecoded.hpp"

#include <map>
#include <memory>

#include "assets/brotli_decode.hpp"
#include "assets/content_type.hpp"

namespace qm::assets {

AssetLookup predecoded_lookup(const AssetTable& table) {
  auto decoded = std::make_shared<std::map<std::string_view, std::string>>();
  // An entry that fails to decode is stored as an empty string.
  for (const auto& e : table.files) (*decoded)[e.key] = decode_entry(e).value_or("");
  return [&table, decoded](std::string_view path) -> std::expected<Asset, AssetError> {
    auto resolved = resolve_asset(table, path);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    std::string bytes = decoded->at(resolved->entry->key);
    std::string_view type = content_type(bytes, resolved->name);
    return Asset{std::move(bytes), type};
  };
}

}  // namespace qm::assets
