#pragma once
// The baseline that lookup_asset is measured against: the same path rules and content types
// over files decoded once up front. Used by the test build and bench/run assets only; the
// shell itself keeps no decoded copy.
#include "assets/lookup_asset.hpp"

namespace qm::assets {

AssetLookup predecoded_lookup(const AssetTable& table);

}  // namespace qm::assets
