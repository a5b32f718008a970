#include <iostream>

#include "app/fatal.hpp"
#include "app/opener_deps.hpp"
#include "app/process_host.hpp"
#include "app/run.hpp"
#include "guard/external_link_guard.hpp"
#include "platform/system_opener.hpp"
#include "process/process_service.hpp"
#include "update/updater_service.hpp"
#ifdef QUILLMERE_TEST_BUILD
#include "app/test_services.hpp"
#endif

namespace qm::app {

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
  add(update::updater_service(update::shipped_updater_environment()));
#ifdef QUILLMERE_TEST_BUILD
  for (auto& s : test_services()) add(std::move(s));
#endif
  return registry;
}

}  // namespace qm::app
