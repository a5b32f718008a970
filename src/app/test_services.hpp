#pragma once
// Services compiled only into the test build.
#include <vector>

#include "shell/service.hpp"

namespace qm::app {

std::vector<shell::ServiceRegistration> test_services();

}  // namespace qm::app
