/*
 * In test builds, logs each native event of three names, for any target, as its name and JSON
 * payload on stderr, flushed at once; otherwise does nothing.
 */
#include "shell/gtk/test_listeners.hpp"

#include <cstdio>

namespace qm::shell::gtk {

void install_test_listeners([[maybe_unused]] const std::shared_ptr<core::EventBus>& bus) {
#ifdef QUILLMERE_TEST_BUILD
  for (const char* name : {"qm-test://ping", "velmar://close-requested", "velmar://destroyed"}) {
    bus->listen_native(name, core::EventTarget::any(), [](const core::Event& e) {
      std::fprintf(stderr, "[test] native event %s: %s\n", e.name.c_str(),
                   e.payload.dump().c_str());
      std::fflush(stderr);
    });
  }
#endif
}

}  // namespace qm::shell::gtk
