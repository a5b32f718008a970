#pragma once
// The shell's core as every backend wires it: one bridge dispatcher, one event bus, the core
// command families on the backend's window system, then the registered services' commands and
// setup hooks. A backend supplies only what its platform alone can (windows, images, menus, tray)
// behind the core's interfaces; the order of registration and setup lives here, once.
//
// A backend's build():
//   core_ = std::make_unique<core::ShellCore>(ctx, builtin_origin, post_to_main);
//   ... make its WindowQueries, MenuPlatform and TrayPlatform, reporting to core_->events() ...
//   return core_->build(*services, {windows, images, menus, trays, extra_families});
// and hands core_->dispatcher() to each webview's end of the bridge.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "config/shell_context.hpp"
#include "shell/core/event_bus.hpp"
#include "shell/core/image.hpp"
#include "shell/core/menu_platform.hpp"
#include "shell/core/tray_platform.hpp"
#include "shell/core/window_queries.hpp"
#include "shell/service_registry.hpp"

namespace qm::shell::core {

// Commands offered under one service name, as "plugin:<name>|<command>".
struct CommandFamily {
  std::string name;
  std::vector<bridge::Command> commands;
};

// What only the backend can supply.
struct BackendParts {
  std::shared_ptr<WindowQueries> windows;      // the `window` and `webview` families
  std::shared_ptr<const ImageDecoder> images;  // the `image` family
  std::shared_ptr<MenuPlatform> menus;         // the `menu` family
  std::shared_ptr<TrayPlatform> trays;         // the `tray` family
  std::vector<CommandFamily> extra;  // the backend's own (test-build probes), after the core's
};

// The core families in the order they are offered: app, resources, event, window, webview,
// path, image, menu, tray.
std::vector<CommandFamily> core_families(const std::shared_ptr<const config::ShellContext>& ctx,
                                         const std::shared_ptr<EventBus>& events,
                                         const BackendParts& parts);

class ShellCore {
 public:
  // `builtin_origin` is the origin the backend answers itself (kGtkBuiltinOrigin, ...): its
  // top-level pages are the policy's local context. `post_to_main` runs a task on the window
  // thread and may be called from any thread; the dispatcher answers pages through it. The test
  // build's native event listeners are installed on the new event bus here.
  ShellCore(std::shared_ptr<const config::ShellContext> ctx, std::string_view builtin_origin,
            bridge::MainPoster post_to_main);

  // Offers the core families on the backend's parts, then its extra families, then each
  // registered service's commands in registration order; then runs the services' setup hooks,
  // whose first failure is the result.
  std::expected<void, std::string> build(const ServiceRegistry& services, BackendParts parts);

  bridge::Dispatcher& dispatcher() { return dispatcher_; }
  // The bus that the backend's windows, menus and tray icons report their events to.
  const std::shared_ptr<EventBus>& events() const { return events_; }

 private:
  std::shared_ptr<const config::ShellContext> ctx_;
  bridge::Dispatcher dispatcher_;
  std::shared_ptr<EventBus> events_;
};

}  // namespace qm::shell::core
