#pragma once
#include "shell/shell_pages.hpp"

namespace qm::shell::gtk {

using shell::shell_pages;

}  // namespace qm::shell::gtk
