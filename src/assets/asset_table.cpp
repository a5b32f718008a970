/*
 * Finds an embedded file by exact key with a binary search, so the table must stay sorted by key.
 */
#include "assets/asset_table.hpp"

#include <algorithm>

namespace qm::assets {

const AssetEntry* AssetTable::find(std::string_view key) const noexcept {
  auto it = std::ranges::lower_bound(files, key, {}, &AssetEntry::key);
  return it != files.end() && it->key == key ? &*it : nullptr;
}

}  // namespace qm::assets
