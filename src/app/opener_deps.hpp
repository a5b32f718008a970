#pragma once
#include "opener/opener_service.hpp"

namespace qm::app {

// The opener on this machine: the native open operation and file manager, the user's
// well-known folders for path patterns, and the compiled configuration's `opener` section.
opener::OpenerDeps native_opener_deps();

}  // namespace qm::app
