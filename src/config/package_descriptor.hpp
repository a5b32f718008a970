#pragma once
#include <string>

namespace qm::config {

struct PackageDescriptor {
  std::string name;
  std::string version;  // canonical form of the parsed version
  std::string authors;
  std::string description;
  std::string crate_name;
};

}  // namespace qm::config
