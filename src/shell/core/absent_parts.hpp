#pragma once
// The window system's parts of a backend that does not have them (yet): each command that needs
// one fails where the part is used, with the text the GTK backend gives when the thing asked
// for is not there, never by reaching a part that does not exist.
#include <memory>

#include "shell/core/shell_core.hpp"

namespace qm::shell::core {

// parts with a stand-in for every part the backend left empty.
BackendParts with_absent_parts(BackendParts parts);

}  // namespace qm::shell::core
