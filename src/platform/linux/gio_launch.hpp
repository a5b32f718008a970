#pragma once
// GIO's default handlers: the application the user registered for a URI scheme or file type.
#include <expected>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace qm::platform::linux_os {

// Starts the default handler for uri; fails when none is registered or it cannot be started.
std::expected<void, IoError> launch_default_handler(const std::string& uri);

// Whether text starts with a URI scheme and a colon.
bool has_uri_scheme(const std::string& text);

// The file URI of a path; a relative path is taken from the working folder.
std::string file_uri(std::string_view path);

}  // namespace qm::platform::linux_os
