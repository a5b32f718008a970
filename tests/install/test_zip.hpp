#pragma once
// Small ZIP archives built in memory for the tests.
#include <cstdint>
#include <string>
#include <vector>

namespace qm::update::testing {

struct ZipItem {
  std::string name;
  std::string content;
  bool symlink = false;  // stored with Unix symbolic-link attributes, content is the target
};

std::vector<std::uint8_t> make_zip(const std::vector<ZipItem>& items);

}  // namespace qm::update::testing
