/*
 * Builds the texts that opener commands are rejected with; the url and path refusals share one
 * "Not allowed to open" wording.
 */
#include "opener/opener_error.hpp"

#include <cstdio>

namespace qm::opener {

namespace {

std::string forbidden(std::string_view what, std::string_view target,
                      std::optional<std::string_view> program) {
  std::string text = "Not allowed to open " + std::string(what) + " " + std::string(target);
  if (program) text += " with " + std::string(*program);
  return text;
}

}  // namespace

std::string forbidden_url(std::string_view url, std::optional<std::string_view> program) {
  return forbidden("url", url, program);
}

std::string forbidden_path(std::string_view path, std::optional<std::string_view> program) {
  return forbidden("path", path, program);
}

std::string no_parent(std::string_view path) {
  return "Path doesn't have a parent: " + std::string(path);
}

std::string failed_to_convert_path(std::string_view path) {
  return "Failed to convert path '" + std::string(path) + "' to ITEMIDLIST";
}

std::string win32_error(std::string_view message, std::uint32_t code) {
  char hex[16];
  // The code is printed as eight upper-case hex digits: 2 becomes "0x00000002". "0x", eight digits
  // and the NUL fit in the 16-byte buffer.
  std::snprintf(hex, sizeof hex, "0x%08X", code);
  return std::string(message) + " (" + hex + ")";
}

}  // namespace qm::opener
