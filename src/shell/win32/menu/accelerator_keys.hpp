#pragma once
// Accelerators as rows of a Win32 accelerator table.
#include <windows.h>

#include <optional>

#include "shell/core/menu_model.hpp"

namespace qm::shell::win32 {

// The row that sends `command` for the accelerator's keys; none for a key with no virtual-key
// code, or with the Super modifier, which an accelerator table cannot express.
std::optional<ACCEL> accelerator_row(const core::Accelerator& accelerator, WORD command);

}  // namespace qm::shell::win32
