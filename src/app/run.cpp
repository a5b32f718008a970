#include "app/run.hpp"

#include "app/builtin_assets.hpp"
#include "app/fatal.hpp"
#include "app/process_host.hpp"

namespace qm::app {

void run(RunDeps deps) {
  auto shell = deps.make_shell();
  app_process_host().attach(shell.get());
  auto services = register_services();

  auto ctx = construct_context(deps.build_context, deps.spawn);
  if (!ctx) fatal(ctx.error());
  auto context = std::make_shared<const config::ShellContext>(std::move(*ctx));
  // A second start raises the first one's window and ends here, as a finished start would.
  if (shell->hand_over_to_running_shell(*context)) exit_now(0);
  shell->set_builtin_handler(builtin_assets_handler(*context));

  if (auto built = shell->build(services, context); !built) {
    shell->remove_shared_files();
    fatal("error while running corvane desktop app: " + built.error());
  }

  int code = shell->run([&] {
    for (const auto& w : context->config.windows) {
      if (!w.create) continue;
      if (auto made = shell->create_window(w); !made) fatal("Failed to setup app: " + made.error());
    }
  });
  // Every orderly end: the pre-exit clean-up, then the relaunch or the loop's code.
  // A signal's end is the same clean-up as the close box's, then the signal's own status.
  if (const int signal = shell->ending_signal()) {
    app_lifecycle()->host().pre_exit_cleanup();
    shell->remove_shared_files();
    end_by_signal(signal);
  }
  app_lifecycle()->finish(code);
  shell->remove_shared_files();
  exit_now(code);
}

}  // namespace qm::app
