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
  app_lifecycle()->finish(code);
  shell->remove_shared_files();
  exit_now(code);
}

}  // namespace qm::app
