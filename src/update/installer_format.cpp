/*
 * Identifies downloaded installer bytes by matching fixed leading signatures, and maps each
 * recognised format to the extension its staged copy gets.
 */
#include "update/installer_format.hpp"

#include <algorithm>
#include <array>

namespace qm::update {

namespace {

// A span shorter than the prefix never matches; characters are compared as unsigned bytes, so
// prefixes holding high bytes match too.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char p, std::uint8_t b) { return static_cast<std::uint8_t>(p) == b; });
}

bool is_zip(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  // Local file header, empty archive, spanned archive, and a spanned archive's marker.
  constexpr std::array kHeads{"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv};
  return std::ranges::any_of(kHeads, [&](std::string_view h) { return starts_with(bytes, h); }) ||
         starts_with(bytes, "PK00PK\x03\x04"sv);
}

// An ar archive whose first member is debian-binary, as dpkg writes it.
bool is_deb(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  // Requiring the member name right after the ar magic rejects other ar archives.
  return starts_with(bytes, "!<arch>\ndebian-binary"sv);
}

}  // namespace

std::expected<InstallerFormat, std::string> recognise_installer(
    std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (is_zip(bytes)) return InstallerFormat::zip;
  if (starts_with(bytes, "MZ"sv)) return InstallerFormat::nsis;
  if (starts_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return InstallerFormat::msi;
  if (is_deb(bytes)) return InstallerFormat::deb;
  // Empty or too-short input matches no signature and ends here.
  return std::unexpected(std::string(kInvalidBinaryFormat));
}

std::string_view installer_extension(InstallerFormat format) noexcept {
  switch (format) {
    case InstallerFormat::nsis:
      return "exe";
    case InstallerFormat::msi:
      return "msi";
    case InstallerFormat::deb:
      return "deb";
    case InstallerFormat::zip:
      break;
  }
  // Zip, and any value outside the enumeration, yields an empty extension, since an archive is
  // read where it lies rather than staged under an extension.
  return "";
}

}  // namespace qm::update
