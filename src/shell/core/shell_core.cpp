/*
 * Builds the shell's command surface. core_families makes the core command families on the
 * backend's parts, and ShellCore::build adds them to its dispatcher ahead of the backend's extra
 * families and the registered services' commands, then runs the setup hooks. The event bus is made
 * along with the core, gets the test listeners at once, and is handed to the event family.
 */
#include "shell/core/shell_core.hpp"

#include "shell/core/absent_parts.hpp"
#include "shell/core/app_commands.hpp"
#include "shell/core/base_directory.hpp"
#include "shell/core/event_commands.hpp"
#include "shell/core/image_commands.hpp"
#include "shell/core/menu_commands.hpp"
#include "shell/core/path_commands.hpp"
#include "shell/core/test_listeners.hpp"
#include "shell/core/tray_commands.hpp"
#include "shell/core/window_commands.hpp"

namespace qm::shell::core {

std::vector<CommandFamily> core_families(const std::shared_ptr<const config::ShellContext>& ctx,
                                         const std::shared_ptr<EventBus>& events,
                                         const BackendParts& parts) {
  std::vector<CommandFamily> families;
  families.push_back({"app", app_commands(ctx)});
  families.push_back({"resources", resources_commands()});
  families.push_back({"event", event_commands(events)});
  families.push_back({"window", window_commands(parts.windows)});
  families.push_back({"webview", webview_commands(parts.windows)});
  // The environment is read once here, at build time, so `resolve` uses the working folder the
  // process had then. AppNames is made from the config identifier and the package name.
  families.push_back(
      {"path", path_commands(std::make_shared<const DirectoryEnvironment>(process_environment()),
                             {ctx->config.identifier, ctx->package.name})});
  families.push_back({"image", image_commands(parts.images)});
  families.push_back({"menu", menu_commands(parts.menus, ctx->package.name)});
  families.push_back({"tray", tray_commands(parts.trays)});
  return families;
}

ShellCore::ShellCore(std::shared_ptr<const config::ShellContext> ctx,
                     std::string_view builtin_origin, bridge::MainPoster post_to_main)
    : ctx_(std::move(ctx)),
      dispatcher_(ctx_->policy, access::BuiltinOrigin(builtin_origin), std::move(post_to_main)),
      events_(std::make_shared<EventBus>()) {
  // Installed at construction, before any backend part or family exists, so these listeners are on
  // the bus before any event can be reported.
  install_test_listeners(events_);
}

std::expected<void, std::string> ShellCore::build(const ServiceRegistry& services,
                                                  BackendParts parts) {
  // The absent parts are filled in first, so every family is built on the parts that
  // with_absent_parts gives back.
  parts = with_absent_parts(std::move(parts));
  for (auto& family : core_families(ctx_, events_, parts)) {
    dispatcher_.add_service(family.name, std::move(family.commands));
  }
  for (auto& family : parts.extra) dispatcher_.add_service(family.name, std::move(family.commands));
  // Services are visited in the order that names() gives. Their commands are copied, since the
  // registry is const, and a service with no commands is not offered at all.
  for (const auto& name : services.names()) {
    const ServiceRegistration* s = services.find(name);
    if (!s->commands.empty()) dispatcher_.add_service(s->name, s->commands);
  }
  // The hooks run only after every family and service command has been added to the dispatcher.
  return services.run_setup_hooks();
}

}  // namespace qm::shell::core
