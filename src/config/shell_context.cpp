#include "config/shell_context.hpp"

#include <utility>

#include "access/shipped_policy.hpp"
#include "config/constants.hpp"
#include "config/test_policy.hpp"
#include "config/workbench.hpp"

namespace qm::config {

// The application icon's drawing (packaging/icons/quillmere.svg) at 16 px, the same the
// desktop's menu shows; icons/make_icon.py writes the bytes from the rendered PNG.
Icon default_window_icon() {
  return Icon{{{
#include "config/default_icon_rgba.inc"
  }}};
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
