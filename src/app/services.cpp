#include <iostream>

#include "app/fatal.hpp"
#include "app/opener_deps.hpp"
#include "app/process_host.hpp"
#include "app/run.hpp"
#include "guard/external_link_guard.hpp"
#include "platform/system_opener.hpp"
#include "process/process_service.hpp"
#include "update/native_install_host.hpp"
#include "update/updater_service.hpp"
#ifdef QUILLMERE_TEST_BUILD
#include "app/test_services.hpp"
#endif

namespace qm::app {

namespace {

// The installation borrows the process service's host: the same clean-up and end as an exit.
std::shared_ptr<update::InstallHost> install_host() {
  AppProcessHost& host = app_process_host();
  return update::native_install_host(
      {
          .startup_arguments = [&host] { return host.starting_arguments(); },
          .pre_exit_cleanup = [&host] { host.pre_exit_cleanup(); },
          .show_windows_again = [&host] { host.show_windows_again(); },
          .exit = [&host](int code) { host.end_process_on_window_thread(code); },
      },
      platform::native_opener());
}

}  // namespace

std::shared_ptr<shell::ServiceRegistry> register_services() {
  auto registry = std::make_shared<shell::ServiceRegistry>();
  auto add = [&](shell::ServiceRegistration s) {
    if (auto r = registry->add(std::move(s)); !r) fatal(r.error());
  };
  add(guard::guard_service(platform::native_opener(), std::cerr));
  add(opener::opener_service(native_opener_deps()));
  add(process::process_service(app_lifecycle()));
  // The updater is fourth, after opener and process; its settings are the compiled
  // configuration's `updater` section, which its setup hook checks when the application is built.
  auto updater = update::shipped_updater_environment();
  updater.install_host = install_host();
  add(update::updater_service(std::move(updater)));
#ifdef QUILLMERE_TEST_BUILD
  for (auto& s : test_services()) add(std::move(s));
#endif
  return registry;
}

}  // namespace qm::app
