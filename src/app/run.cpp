#include "app/run.hpp"

#include "app/fatal.hpp"

namespace qm::app {

void run(RunDeps deps) {
  auto shell = deps.make_shell();
  auto services = register_services();

  auto ctx = construct_context(deps.build_context, deps.spawn);
  if (!ctx) fatal(ctx.error());
  auto context = std::make_shared<const config::ShellContext>(std::move(*ctx));

  if (auto built = shell->build(services, context); !built) {
    fatal("error while running corvane desktop app: " + built.error());
  }

  int code = shell->run([&] {
    for (const auto& w : context->config.windows) {
      if (!w.create) continue;
      if (auto made = shell->create_window(w); !made) fatal("Failed to setup app: " + made.error());
    }
  });
  exit_now(code);
}

}  // namespace qm::app
