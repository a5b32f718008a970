#pragma once
// Helpers shared by the asset tests: the files as they are on disk, and the fixture table.
#include <fstream>
#include <iterator>
#include <string>

#include "assets/asset_table.hpp"

namespace qm::assets::testing {

const AssetTable& fixture_assets();  // tests/assets/fixture, embedded at build time

inline std::string dist_file(const std::string& name) {
  std::ifstream in(std::string(QM_DIST_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline const std::string kScript = "assets/index-CopS0g3w.js";

}  // namespace qm::assets::testing
