#pragma once
// Everything the shell needs at run time, built once at start-up and read-only afterwards.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "access/access_policy.hpp"

#include "config/package_descriptor.hpp"
#include "config/shell_config.hpp"

namespace qm::config {

struct Icon {
  static constexpr int kSize = 16;
  std::array<std::uint8_t, kSize * kSize * 4> rgba;  // rows top to bottom, 4 bytes a pixel
};

struct ShellContext {
  ShellConfig config;
  PackageDescriptor package;
  Icon default_icon;
  std::shared_ptr<const access::AccessPolicy> policy;
};

// The default window icon: a ring in the product colour on a transparent ground.
Icon default_window_icon();

// Builds the context from the compiled constants; fails only if a constant does not parse.
std::expected<ShellContext, std::string> build_shell_context();

}  // namespace qm::config
