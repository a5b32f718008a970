#pragma once
// What a window's settings ask of the Windows webview's runtime: its browser arguments and the
// folder that keeps its profile. Pure rules, so that they are tested everywhere.
#include <optional>
#include <string>
#include <string_view>

#include "config/window_settings.hpp"

namespace qm::shell::core {

inline constexpr std::string_view kDefaultBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";

// The window's own arguments replace the default whole.
std::string browser_arguments(const config::WindowSettings& w);

// The local application-data folder joined with the identifier, or the window's own data folder:
// as it is when absolute (a drive, a root or a share), else joined to the local application-data
// folder.
std::string webview_data_folder(std::string_view local_app_data, std::string_view identifier,
                                const std::optional<std::string>& own_folder);

}  // namespace qm::shell::core
