/*
 * Staging-folder helpers built on the platform layer. They provide a random name suffix, folder
 * creation that redraws the name when it is taken, a new-file writer, UTF-8 conversions for paths,
 * and the installer's staged name. Platform errors are returned as their display text.
 */
#include "update/stage_folder.hpp"

#include <string>

#include "platform/new_files.hpp"
#include "platform/random_text.hpp"

namespace qm::update {

std::expected<std::string, std::string> random_folder_suffix() {
  auto suffix = platform::random_alphanumeric(6);
  if (!suffix) return std::unexpected(suffix.error().display());
  return *suffix;
}

std::expected<std::filesystem::path, std::string> create_staging_folder(
    const std::filesystem::path& temp_dir, std::string_view product, std::string_view version) {
  // The name is drawn up to 8 times, and only a name-taken error leads to another draw. Any other
  // error stops at once, and after eight taken names the last error is returned.
  constexpr int kAttempts = 8;
  platform::IoError error;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto suffix = random_folder_suffix();
    if (!suffix) return std::unexpected(suffix.error());
    const auto folder = temp_dir / path_from_utf8(std::string(product) + "-" +
                                                  std::string(version) + "-updater-" + *suffix);
    auto made = platform::create_new_folder(folder);
    if (made) return folder;
    error = std::move(made.error());
    if (!platform::is_name_taken(error)) break;
  }
  return std::unexpected(error.display());
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes) {
  if (auto written = platform::write_new_file(path, bytes); !written)
    return std::unexpected(written.error().display());
  return {};
}

std::filesystem::path path_from_utf8(std::string_view text) {
  // Building the path from a u8string makes its bytes read as UTF-8 rather than as the narrow
  // native encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  // The char8_t units are copied byte for byte into a plain string, with no conversion.
  return std::string(text.begin(), text.end());
}

std::string staged_installer_name(std::string_view product, std::string_view version,
                                  std::string_view extension) {
  return std::string(product) + "-" + std::string(version) + "-installer." + std::string(extension);
}

}  // namespace qm::update
