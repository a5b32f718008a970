#pragma once
// An accelerator as a Windows menu shows it after the item's text: "Ctrl+Shift+S", modifiers in
// the order Ctrl, Alt, Shift, Win, then the key's printed name.
#include <string>

#include "shell/core/menu_model.hpp"

namespace qm::shell::core {

std::string accelerator_text(const Accelerator& accelerator);

// A Windows menu item's label: the text, then a tab and the accelerator when there is one.
std::string menu_label(std::string_view text, const std::optional<Accelerator>& accelerator);

}  // namespace qm::shell::core
