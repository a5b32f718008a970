#pragma once
// The shell's own pages (src/shell/pages/), embedded at build time like the start page but in
// a table of their own: the built-in origin never serves them.
#include "assets/asset_table.hpp"

namespace qm::shell {

const assets::AssetTable& shell_pages();

}  // namespace qm::shell
