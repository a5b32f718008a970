#pragma once
#include <memory>
#include <vector>

#include "bridge/command.hpp"
#include "shell/core/event_bus.hpp"

namespace qm::shell::core {

// The `event` family: page listeners and emitting, on the shell's one event bus.
std::vector<bridge::Command> event_commands(std::shared_ptr<EventBus> bus);

}  // namespace qm::shell::core
