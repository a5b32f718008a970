#pragma once
// The user's cache folder, where the webview keeps its cache and the updater its downloads.
#include <expected>
#include <filesystem>

#include "platform/io_error.hpp"

namespace qm::platform {

// $XDG_CACHE_HOME when it is absolute, else ~/.cache.
std::filesystem::path user_cache_folder();

// Creates folder and its missing parents, each for the user only; parents that exist are left
// as they are, and folder itself, when it is the user's, is closed to others.
std::expected<void, IoError> create_private_folder(const std::filesystem::path& folder);

}  // namespace qm::platform
