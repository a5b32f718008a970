#pragma once
// The start page's files (dist/), embedded at build time by qm-embed-assets.
#include "assets/asset_table.hpp"

namespace qm::assets {

const AssetTable& embedded_assets();

}  // namespace qm::assets
