#pragma once
// Compiled-in identity of the shell. Every place that names the workbench host, the built-in
// origin or the product uses these constants, so they always agree.
#include <string_view>

namespace qm::config {

inline constexpr std::string_view kProductName = "Quillmere";
// Generated from QM_VERSION (the top CMakeLists.txt), in one file of its own.
extern const std::string_view kVersion;
inline constexpr std::string_view kIdentifier = "com.corvane.tamsel.quenlow";
inline constexpr std::string_view kMainWindowLabel = "main";

// The workbench host serves the workbench page and the update endpoint.
inline constexpr std::string_view kWorkbenchHost = "quillmere.com";
inline constexpr std::string_view kWorkbenchOrigin = "https://quillmere.com";
inline constexpr std::string_view kWorkbenchPath = "/?desktop=1";
inline constexpr std::string_view kUpdateEndpointPath = "/desktop/latest.json";

// Built-in origin of the start page: a custom scheme on Linux, an http host on Windows.
inline constexpr std::string_view kBuiltinScheme = "velmar";
inline constexpr std::string_view kBuiltinWindowsOrigin = "http://velmar.localhost";

// Prefix of the shell's own diagnostic lines on standard error.
inline constexpr std::string_view kLogPrefix = "[Corvane Desktop]";

}  // namespace qm::config
