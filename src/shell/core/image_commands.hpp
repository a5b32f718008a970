#pragma once
#include <memory>
#include <vector>

#include "bridge/command.hpp"
#include "shell/core/image.hpp"

namespace qm::shell::core {

// The `image` family: images kept in the page's resource table, read back as size and RGBA.
std::vector<bridge::Command> image_commands(std::shared_ptr<const ImageDecoder> decoder);

}  // namespace qm::shell::core
