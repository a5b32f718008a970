#pragma once
// What the shell's own menu items do to the window they were chosen in.
#include <functional>
#include <string>

#include "shell/core/menu_model.hpp"
#include "shell/gtk/gtk_windows.hpp"

namespace qm::shell::gtk {

struct PredefinedContext {
  WindowEntry* window = nullptr;  // may be null (a tray menu with no window left)
  std::string app_name;
  std::function<void()> quit;
};

void run_predefined(const core::MenuNode& item, const PredefinedContext& ctx);

}  // namespace qm::shell::gtk
