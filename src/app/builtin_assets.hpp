#pragma once
// The built-in origin's handler: answers every request from the embedded asset table.
#include "config/shell_context.hpp"
#include "shell/builtin_origin.hpp"

namespace qm::app {

// Responses name the main window's webview origin. The test build serves the start page with
// QUILLMERE_TEST_WORKBENCH in place of the shipped workbench origin, and serves the same files
// decoded once at start-up on the host "predecoded" (the baseline of bench/run assets).
shell::BuiltinHandler builtin_assets_handler(const config::ShellContext& ctx);

}  // namespace qm::app
