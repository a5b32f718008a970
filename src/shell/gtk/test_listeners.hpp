#pragma once
#include <memory>

#include "shell/core/event_bus.hpp"

namespace qm::shell::gtk {

// Test build only: a native listener that logs "[test] native event <name> <id>: <payload>"
// for every event named qm-test://ping, so end-to-end tests see page events reach native code.
void install_test_listeners(const std::shared_ptr<core::EventBus>& bus);

}  // namespace qm::shell::gtk
