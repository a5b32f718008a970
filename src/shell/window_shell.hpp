#pragma once
// The window shell: what the application needs from a windowing + webview backend.
// Backends (GTK/WebKitGTK here, WebView2 on Windows) implement it; nothing above this
// interface includes a backend header.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "config/shell_context.hpp"
#include "shell/builtin_origin.hpp"
#include "shell/service_registry.hpp"

namespace qm::shell {

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // Sets up the shell's core services, then each registered service (setup hooks in
  // registration order). Fails with a description when the application cannot be built.
  virtual std::expected<void, std::string> build(
      std::shared_ptr<ServiceRegistry> services,
      std::shared_ptr<const config::ShellContext> ctx) = 0;

  // Answers requests to the built-in origin (the `velmar` scheme here). Set before build().
  virtual void set_builtin_handler(BuiltinHandler handler) = 0;

  // Creates a window and its webview, which starts loading the window's address.
  virtual std::expected<void, std::string> create_window(const config::WindowSettings& w) = 0;

  // Runs the event loop on the calling thread. on_ready runs once when the loop is ready.
  // Returns the exit code: 0 when the last window closed, else the requested one.
  virtual int run(std::function<void()> on_ready) = 0;

  // Ends the event loop with the given code (may be called from any thread).
  virtual void request_exit(int code) = 0;

  // Asks the running event loop to end with code; false when no loop runs (not yet, or any
  // more), so that the caller ends the process itself.
  virtual bool post_exit(int code) {
    request_exit(code);
    return true;
  }

  // Before every orderly end: releases the objects every page still holds and hides every
  // window. Runs on the window thread.
  virtual void pre_exit_cleanup() {}

  // Removes what the shell made in shared places (its private socket folder). Runs right
  // before the process ends, on any thread; the shell is not used after it.
  virtual void remove_shared_files() {}

  // Shows every window hidden by pre_exit_cleanup, after an end that did not happen (an
  // installer the system would not start). Runs on the window thread.
  virtual void show_windows() {}

  // Runs task on the window thread and returns when it has run: directly when called there,
  // else through the running event loop. False (task not run) when no loop runs to take it.
  // Every backend waits with WindowThreadCalls.
  virtual bool run_on_window_thread(const std::function<void()>& task) = 0;
};

}  // namespace qm::shell
