#pragma once
#include <memory>

#include "shell/core/event_bus.hpp"

namespace qm::shell::core {

// Test build only: a native listener that logs "[test] native event <name> <id>: <payload>"
// for qm-test://ping, so end-to-end tests see page events reach native code, and for the close
// request and destruction of windows, which no page lives to hear.
void install_test_listeners(const std::shared_ptr<EventBus>& bus);

}  // namespace qm::shell::core
