#pragma once
// The user's cache folder, where the webview keeps its cache and the updater its downloads.
#include <expected>
#include <filesystem>

#include "platform/io_error.hpp"

namespace qm::platform {

// $XDG_CACHE_HOME when it is absolute, else ~/.cache.
std::filesystem::path user_cache_folder();

// Creates folder and its missing parents, each readable by the user only; folders that exist
// are left as they are.
std::expected<void, IoError> create_private_folder(const std::filesystem::path& folder);

}  // namespace qm::platform
