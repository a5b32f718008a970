#pragma once
// The WebView2 loader beside the executable, and the options the runtime starts with.
#include <expected>
#include <string>

#include "shell/win32/webview2_com.hpp"

namespace qm::shell::win32 {

using CreateEnvironment = decltype(&CreateCoreWebView2EnvironmentWithOptions);

// WebView2Loader.dll from the executable's own folder, by its full path (never from the search
// path), kept loaded for the life of the process. Its failure is this program's own text, so a
// missing file never ends the process before the shell can report it.
std::expected<CreateEnvironment, std::string> load_webview_loader();

// Our own ICoreWebView2EnvironmentOptions (the SDK's helper needs WRL, which mingw lacks).
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    const std::string& browser_arguments);

}  // namespace qm::shell::win32
