/*
 * Stages a verified installer so the operating system can launch it. stage_installer reads the
 * file's first bytes to recognise its format and rejects formats the host does not list as
 * launchable, before any folder exists. It then creates a fresh staging folder and either extracts
 * a zip archive and finds its installer there, or saves the file under a staged name. build_launch
 * fills in the program and parameters for the format that will actually run. Every failure after
 * the folder is made removes that folder before returning. On success, the folder's path travels
 * in the launch.
 */
#include "update/stage.hpp"

#include <algorithm>
#include <array>

#include "update/launch_parameters.hpp"
#include "update/stage_folder.hpp"
#include "update/zip_extract.hpp"

namespace qm::update {

namespace {

bool launchable(const InstallHost& host, InstallerFormat format) {
  // A format is launchable only if the host lists it; that includes zip.
  return std::ranges::find(host.launchable_formats(), format) != host.launchable_formats().end();
}

// The archive's installer: the first top-level file with an extension this platform launches.
std::expected<std::filesystem::path, std::string> stage_from_archive(
    const platform::UnnamedFile& archive, const std::filesystem::path& folder,
    const InstallHost& host) {
  auto mapped = archive.map();
  if (!mapped) return std::unexpected(mapped.error().display());
  if (auto extracted = extract_zip(mapped->bytes(), folder); !extracted)
    return std::unexpected(extracted.error());
  std::vector<std::string_view> extensions;
  // Zip is left out of the extensions, so an archive inside the archive is never picked as the
  // installer.
  for (InstallerFormat format : host.launchable_formats())
    if (format != InstallerFormat::zip) extensions.push_back(installer_extension(format));
  return find_top_level_installer(folder, extensions);
}

InstallerFormat format_of(const std::filesystem::path& installer) {
  // The comparison is exact and includes the dot: anything other than ".msi" or ".deb", such as
  // ".exe", is treated as nsis.
  const std::string extension = installer.extension().string();
  if (extension == ".msi") return InstallerFormat::msi;
  if (extension == ".deb") return InstallerFormat::deb;
  return InstallerFormat::nsis;
}

InstallerLaunch build_launch(InstallerFormat format, std::filesystem::path installer,
                             const InstallRequest& request, const InstallHost& host) {
  const std::vector<std::string> arguments = host.startup_arguments();
  const std::vector<std::string> no_args;
  // Without windows settings, an empty list is used, so installer_args never refers to a missing
  // object.
  const std::vector<std::string>& installer_args =
      request.settings.windows ? request.settings.windows->installer_args : no_args;
  const InstallMode mode = request.settings.install_mode();
  // The program defaults to the installer itself. Only msi replaces it with msiexec under the
  // host's system root; deb gets no parameters.
  InstallerLaunch launch{format, installer, utf8_from_path(installer), {}, {}};
  switch (format) {
    case InstallerFormat::nsis:
      launch.parameters = setup_parameters(mode, arguments, installer_args);
      break;
    case InstallerFormat::msi:
      launch.program = msiexec_program(host.system_root());
      launch.parameters =
          msi_parameters(utf8_from_path(installer), mode, arguments, installer_args);
      break;
    case InstallerFormat::deb:
    case InstallerFormat::zip:
      break;
  }
  return launch;
}

}  // namespace

void remove_staging_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  // The error_code overload turns a failed removal into a silently ignored result instead of an
  // exception.
  std::filesystem::remove_all(folder, ignored);
}

std::expected<InstallerLaunch, std::string> stage_installer(const InstallRequest& request,
                                                            const platform::UnnamedFile& installer,
                                                            const InstallHost& host) {
  // The buffer is zero-filled, and only the bytes actually read are passed on, so a file shorter
  // than kInstallerHeadSize is judged by what it holds.
  std::array<std::uint8_t, kInstallerHeadSize> head{};
  auto head_size = installer.read_at(0, head);
  if (!head_size) return std::unexpected(head_size.error().display());
  auto format = recognise_installer(std::span(head.data(), *head_size));
  if (!format) return std::unexpected(format.error());
  // A recognised format that this host cannot launch fails here, while there is still no folder to
  // clean up.
  if (!launchable(host, *format)) return std::unexpected(std::string(kInvalidBinaryFormat));

  auto folder = create_staging_folder(host.temp_directory(), request.product_name, request.version);
  if (!folder) return std::unexpected(folder.error());

  std::filesystem::path staged;
  if (*format == InstallerFormat::zip) {
    auto found = stage_from_archive(installer, *folder, host);
    if (!found) {
      // The partly extracted folder is removed so a failed archive leaves nothing behind.
      remove_staging_folder(*folder);
      return std::unexpected(found.error());
    }
    staged = std::move(*found);
  } else {
    // The name is built as UTF-8 and converted with path_from_utf8, so a non-ASCII product name
    // keeps its characters in the path.
    staged = *folder / path_from_utf8(staged_installer_name(request.product_name, request.version,
                                                            installer_extension(*format)));
    if (auto saved = installer.save_as(staged); !saved) {
      remove_staging_folder(*folder);
      return std::unexpected(saved.error().display());
    }
  }
  // For an archive, the launch format comes from the extracted file's extension. Other files keep
  // the format recognised from their bytes.
  const InstallerFormat launched = *format == InstallerFormat::zip ? format_of(staged) : *format;
  InstallerLaunch launch = build_launch(launched, std::move(staged), request, host);
  // The folder is attached after build_launch, so whoever runs the launch knows which folder to
  // remove.
  launch.folder = std::move(*folder);
  return launch;
}

}  // namespace qm::update
