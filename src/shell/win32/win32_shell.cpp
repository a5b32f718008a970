/*
 * Builds the Win32 shell on the thread that will run its message loop. build opens the loop, sets
 * up OLE, and makes the shell core. It then fills the state shared by every webview, the window
 * set, the menus and the trays, and hands those parts to the core's own build. create_window needs
 * build to have succeeded first. Other threads reach this thread only through post, post_exit or
 * run_on_window_thread. At exit the trays are removed, the pages' resources are released, and only
 * then are the windows hidden.
 */
#include "shell/win32/win32_shell.hpp"

#include <ole2.h>

#include <cstdio>
#include <optional>

#include "shell/builtin_origin.hpp"
#include "shell/core/shell_core.hpp"
#include "shell/win32/image/wic_decoder.hpp"
#include "shell/win32/menu/win32_menus.hpp"
#include "shell/win32/message_loop.hpp"
#include "shell/win32/tray/win32_trays.hpp"
#include "shell/win32/webview2_environment.hpp"
#include "shell/win32/webview2_host.hpp"
#include "shell/win32/win32_windows.hpp"
#include "shell/win32/window_events.hpp"
#include "shell/win32/window_set.hpp"

namespace qm::shell::win32 {

namespace {

class Win32Shell final : public WindowShell {
 public:
  std::expected<void, std::string> build(std::shared_ptr<ServiceRegistry> services,
                                         std::shared_ptr<const config::ShellContext> ctx) override;
  void set_builtin_handler(BuiltinHandler handler) override { builtin_ = std::move(handler); }
  std::expected<void, std::string> create_window(const config::WindowSettings& w) override;
  int run(std::function<void()> on_ready) override;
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
  std::unique_ptr<core::ShellCore> core_;
  WebviewShared shared_;
  std::optional<WindowSet> windows_;
  std::shared_ptr<Win32Trays> trays_;
};

std::expected<void, std::string> Win32Shell::build(
    std::shared_ptr<ServiceRegistry> services, std::shared_ptr<const config::ShellContext> ctx) {
  services_ = std::move(services);
  ctx_ = std::move(ctx);
  // A loop that cannot open ends build with the loop's own error, before COM is touched.
  if (auto opened = loop_.open(); !opened) return opened;
  // The webview's objects live in a single-threaded apartment: this thread's, which runs the loop.
  // OLE on top of it takes the files dropped onto windows.
  if (const HRESULT hr = OleInitialize(nullptr); FAILED(hr)) {
    return std::unexpected("cannot set up COM on the window thread: " + hresult_text(hr));
  }

  // The core's posting callback drops the result of post. The shared post below passes it on, so
  // webviews can tell whether the task was queued.
  core_ = std::make_unique<core::ShellCore>(
      ctx_, kWebView2BuiltinOrigin,
      [this](std::function<void()> task) { loop_.post(std::move(task)); });
  // Fields are filled in WebviewShared's order, ending with page_gone. accelerator is set later,
  // once the menus exist. &builtin_ points at the member, so a handler set later through
  // set_builtin_handler is still seen.
  shared_ = {
      services_,
      &core_->dispatcher(),
      &builtin_,
      ctx_->config.identifier,
      [this](std::function<void()> task) { return loop_.post(std::move(task)); },
      [events = core_->events()](const std::string& webview) { events->forget_webview(webview); }};
  // The runtime's client is the WebView2 loader beside the executable.
  auto load_client = [](const RuntimeFound&) -> std::expected<void, std::string> {
    // The found runtime is not looked at. Success only needs load_webview_loader to succeed, and
    // its error text becomes the NotLoaded description.
    if (auto create = load_webview_loader(); !create) return std::unexpected(create.error());
    return {};
  };
  // Closing the last window posts WM_QUIT with code 0, which ends run. The content maker reads
  // shared_ through this at each call, so it sees the accelerator assigned further down.
  windows_.emplace(
      WebviewLoader(load_client), ctx_->default_icon.rgba, config::Icon::kSize,
      [] { PostQuitMessage(0); },
      [this](HWND hwnd, const config::WindowSettings& w) {
        return make_webview(hwnd, w, shared_);
      });
  // The parts the backend has; the core answers for those it lacks (absent_parts).
  auto windows = std::make_shared<Win32Windows>(*windows_);
  // The menus reach windows by label, post tasks to the loop, and send editing commands to the
  // content of the given window. Quit goes through request_exit(0).
  auto menus = std::make_shared<Win32Menus>(
      MenuHost{[windows] { return windows->window_labels(); },
               [this](std::string_view label) { return windows_->find(label); },
               [this](std::function<void()> task) { return loop_.post(std::move(task)); },
               [this](HWND hwnd, std::string_view command) {
                 windows_->run_editing_command(hwnd, command);
               },
               [this] { request_exit(0); }, ctx_->package.name},
      core_->events());
  trays_ = std::make_shared<Win32Trays>(core_->events(), menus);
  // The same accelerator check runs for messages in the loop and for keys the webview hands back.
  // This lets menu shortcuts work whether or not the page has focus.
  loop_.set_message_filter([menus](MSG& msg) { return menus->translate_accelerator(msg); });
  shared_.accelerator = [menus](MSG& msg) { return menus->translate_accelerator(msg); };

  core::BackendParts parts;
  parts.windows = windows;
  parts.images = std::make_shared<WicDecoder>();
  parts.menus = menus;
  parts.trays = trays_;
  // build succeeds only if the core accepts the parts.
  return core_->build(*services_, std::move(parts));
}

int Win32Shell::run(std::function<void()> on_ready) {
  const int code = loop_.run(std::move(on_ready));
  if (trays_) trays_->remove_all();  // the notification area would show them until hovered
  return code;
}

std::expected<void, std::string> Win32Shell::create_window(const config::WindowSettings& w) {
  // Called before build, there is no window set yet.
  if (!windows_) return std::unexpected("the shell is not built");
  if (auto made = windows_->create(w); !made) return made;
  // Events are watched only after create succeeds, since create destroys any window whose webview
  // cannot be made. The handle is looked up by label, so the first window with that label is
  // watched.
  watch_window_events(windows_->find(w.label), w, core_->events());
  return {};
}

void Win32Shell::pre_exit_cleanup() {
  if (trays_) trays_->remove_all();
  if (!windows_) return;
  // Pages release their objects while their windows still exist. Hiding comes after, and the count
  // is printed only in test builds.
  const std::size_t released = windows_->release_resources();
  windows_->hide_all();
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] pre-exit clean-up: %zu resources released\n", released);
#else
  (void)released;
#endif
}

void Win32Shell::show_windows() {
  if (windows_) windows_->show_all();
}

}  // namespace

std::unique_ptr<WindowShell> make_win32_shell() {
  return std::make_unique<Win32Shell>();
}

}  // namespace qm::shell::win32
