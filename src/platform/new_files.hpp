#pragma once
// Folders and files made fresh for the user, where a name that is already taken is never reused:
// the installer staging folder and what goes in it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

#include "platform/io_error.hpp"

namespace qm::platform {

// The user's temporary folder.
std::filesystem::path temporary_folder();

// Makes folder, for the user only, in a parent that exists; the name must not be taken.
std::expected<void, IoError> create_new_folder(const std::filesystem::path& folder);

// Whether a failure of create_new_folder or write_new_file means the name is taken.
bool is_name_taken(const IoError& error);

// Writes bytes to a new file at path, which must not exist, and flushes it completely.
std::expected<void, IoError> write_new_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes);

#ifndef _WIN32
// The user's Downloads folder: the XDG download folder, else $HOME/Downloads.
std::filesystem::path downloads_folder();

// Copies file into folder (made when missing) under its own name, or the first free one of
// "name (1).ext", "name (2).ext", ...; never over an existing file. Returns the new path.
std::expected<std::filesystem::path, IoError> copy_to_free_name(
    const std::filesystem::path& file, const std::filesystem::path& folder);
#endif

// A failure of the standard library's file-system calls, in the system's words.
IoError io_error_from(const std::error_code& code);

}  // namespace qm::platform
