#include "config/shell_context.hpp"

#include <cmath>
#include <utility>

#include "access/shipped_policy.hpp"
#include "config/constants.hpp"
#include "config/test_policy.hpp"
#include "config/workbench.hpp"

namespace qm::config {

Icon default_window_icon() {
  Icon icon{};
  constexpr double c = (Icon::kSize - 1) / 2.0;
  for (int y = 0; y < Icon::kSize; ++y) {
    for (int x = 0; x < Icon::kSize; ++x) {
      const double d = std::hypot(x - c, y - c);
      std::uint8_t* px = &icon.rgba[static_cast<std::size_t>((y * Icon::kSize + x) * 4)];
      const bool ring = d <= 7.5 && d >= 4.0;
      const bool tail = x >= 10 && y >= 10 && x - y >= -1 && x - y <= 1;  // the Q's stroke
      if (ring || tail) {
        px[0] = 0x2b, px[1] = 0x6c, px[2] = 0xd8, px[3] = 0xff;
      }
    }
  }
  return icon;
}

std::expected<ShellContext, std::string> build_shell_context() {
  ShellContext ctx;
  ctx.config = shipped_config();
  ctx.package = PackageDescriptor{
      .name = ctx.config.product_name.value_or(""),
      .version = ctx.config.version.value_or(""),
      .authors = "Quillmere E-commerce",
      .description = "Quillmere E-commerce Matrix Workstation desktop shell",
      .crate_name = "corvane_tamsel_desktop",
  };
  ctx.default_icon = default_window_icon();
  auto policy = build_policy(workbench_origin());
  if (!policy) return std::unexpected(policy.error());
  ctx.policy = std::make_shared<const access::AccessPolicy>(std::move(*policy));
  return ctx;
}

}  // namespace qm::config
