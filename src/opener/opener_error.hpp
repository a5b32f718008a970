#pragma once
// The texts with which opener commands fail; the page's promise is rejected with one of them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::opener {

// "Not allowed to open url <url>", then " with <program>" when one was named.
std::string forbidden_url(std::string_view url, std::optional<std::string_view> program);
// "Not allowed to open path <path>", then " with <program>" when one was named.
std::string forbidden_path(std::string_view path, std::optional<std::string_view> program);
// "Path doesn't have a parent: <path>"
std::string no_parent(std::string_view path);
// "Failed to convert path '<path>' to ITEMIDLIST"
std::string failed_to_convert_path(std::string_view path);
// The system's message, then the failure code in parentheses: "<message> (0x80070002)".
std::string win32_error(std::string_view message, std::uint32_t code);

// Input/output texts of the reveal command's path checks.
inline constexpr std::string_view kPathDoesNotExist = "path doesn't exist";
inline constexpr std::string_view kEmptyPathNotAbsolute = "cannot make an empty path absolute";
inline constexpr std::string_view kNulInPath = "strings passed to WinAPI cannot contain NULs";

}  // namespace qm::opener
