#include "shell/win32/win32_shell.hpp"

#include <optional>

#include "bridge/dispatcher.hpp"
#include "shell/core/app_commands.hpp"
#include "shell/core/event_commands.hpp"
#include "shell/core/path_commands.hpp"
#include "shell/win32/message_loop.hpp"
#include "shell/win32/window_set.hpp"

namespace qm::shell::win32 {

namespace {

class Win32Shell final : public WindowShell {
 public:
  std::expected<void, std::string> build(std::shared_ptr<ServiceRegistry> services,
                                         std::shared_ptr<const config::ShellContext> ctx) override;
  void set_builtin_handler(BuiltinHandler handler) override { builtin_ = std::move(handler); }
  std::expected<void, std::string> create_window(const config::WindowSettings& w) override;
  int run(std::function<void()> on_ready) override { return loop_.run(std::move(on_ready)); }
  void request_exit(int code) override { loop_.post_exit(code); }
  bool post_exit(int code) override { return loop_.post_exit(code); }
  void pre_exit_cleanup() override;
  void show_windows() override;
  bool run_on_window_thread(const std::function<void()>& task) override {
    return loop_.run_on_window_thread(task);
  }

 private:
  MessageLoop loop_;  // made by make_win32_shell on the thread that runs it
  BuiltinHandler builtin_;
  std::shared_ptr<ServiceRegistry> services_;
  std::shared_ptr<const config::ShellContext> ctx_;
  std::unique_ptr<bridge::Dispatcher> dispatcher_;
  std::shared_ptr<core::EventBus> events_;
  std::optional<WindowSet> windows_;
};

std::expected<void, std::string> Win32Shell::build(
    std::shared_ptr<ServiceRegistry> services, std::shared_ptr<const config::ShellContext> ctx) {
  services_ = std::move(services);
  ctx_ = std::move(ctx);
  if (auto opened = loop_.open(); !opened) return opened;

  // Bridge commands: the shell's core families, then each service's. The families that stand on
  // a window system (window, webview, image, menu, tray) come with the webview.
  dispatcher_ = std::make_unique<bridge::Dispatcher>(
      ctx_->policy, [this](std::function<void()> task) { loop_.post(std::move(task)); });
  dispatcher_->add_service("app", core::app_commands(ctx_));
  dispatcher_->add_service("resources", core::resources_commands());
  events_ = std::make_shared<core::EventBus>();
  dispatcher_->add_service("event", core::event_commands(events_));
  dispatcher_->add_service(
      "path", core::path_commands(
                  std::make_shared<const core::DirectoryEnvironment>(core::process_environment()),
                  {ctx_->config.identifier, ctx_->package.name}));
  for (const auto& name : services_->names()) {
    const ServiceRegistration* s = services_->find(name);
    if (!s->commands.empty()) dispatcher_->add_service(s->name, s->commands);
  }

  windows_.emplace(WebviewLoader{}, ctx_->default_icon.rgba, config::Icon::kSize,
                   [] { PostQuitMessage(0); });
  return services_->run_setup_hooks();
}

std::expected<void, std::string> Win32Shell::create_window(const config::WindowSettings& w) {
  if (!windows_) return std::unexpected("the shell is not built");
  return windows_->create(w);
}

void Win32Shell::pre_exit_cleanup() {
  // No page holds objects yet: resource tables come with the webview's bridge.
  if (windows_) windows_->hide_all();
}

void Win32Shell::show_windows() {
  if (windows_) windows_->show_all();
}

}  // namespace

std::unique_ptr<WindowShell> make_win32_shell() {
  return std::make_unique<Win32Shell>();
}

}  // namespace qm::shell::win32
