#pragma once
// File and password helpers shared by the keygen, sign and verify subcommands.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qm::tool {

std::expected<std::string, std::string> read_file(const std::string& path);
// Writes through a temporary file in the same folder and renames it over the target, so a
// reader never sees half a file. With exclusive, an existing target is refused.
std::expected<void, std::string> write_file_atomically(const std::string& path,
                                                       std::string_view data, bool exclusive,
                                                       unsigned mode = 0644);
// Reads a password from the terminal without echo, or one line of standard input.
std::expected<std::string, std::string> read_password(std::string_view prompt);
// A new password: asked twice on a terminal, read once from standard input otherwise.
std::expected<std::string, std::string> read_new_password();

}  // namespace qm::tool
