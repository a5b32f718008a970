/*
 * In test builds, registers one native listener for each of three event names, on any target. Each
 * listener prints the event's name and JSON payload to stderr and flushes at once; other builds
 * register nothing.
 */
#include "shell/core/test_listeners.hpp"

#include <cstdio>

namespace qm::shell::core {

void install_test_listeners([[maybe_unused]] const std::shared_ptr<EventBus>& bus) {
#ifdef QUILLMERE_TEST_BUILD
  for (const char* name : {"qm-test://ping", "velmar://close-requested", "velmar://destroyed"}) {
    bus->listen_native(name, EventTarget::any(), [](const Event& e) {
      std::fprintf(stderr, "[test] native event %s: %s\n", e.name.c_str(),
                   e.payload.dump().c_str());
      std::fflush(stderr);
    });
  }
#endif
}

}  // namespace qm::shell::core
