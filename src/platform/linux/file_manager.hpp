#pragma once
// The file manager's standard D-Bus interface (org.freedesktop.FileManager1) on the session bus.
#include <string>
#include <vector>

namespace qm::platform::linux_os {

// Asks the file manager to show a folder (a file URI). False when no file manager answered.
bool show_folder(const std::string& folder_uri);

// Asks the file manager to show items (file URIs) selected in their folder. False when no file
// manager answered.
bool show_items(const std::vector<std::string>& item_uris);

}  // namespace qm::platform::linux_os
