/*
 * Tests launch_update and run_install against a recording InstallHost. The step recognises the
 * downloaded bytes, stages them in a new per-attempt folder under the host's temporary directory,
 * and hands the resulting InstallerLaunch to the host. The recorded calls give the order the step
 * must keep: cleanup, launch, then exit 0 on success, or show after a refused launch. A refusal of
 * the bytes or of a resource id must come before any host call and leave the temporary directory
 * empty. Helpers build unnamed files like those a download leaves and read staged files back.
 */
#include "update/launch.hpp"

#include <gtest/gtest.h>

#include "update/download.hpp"
#include "update/install_command.hpp"

#include <array>
#include <fstream>
#include <iterator>

#include "temp_folder.hpp"
#include "test_zip.hpp"

namespace qm::update {
namespace {

using testing::make_zip;
using testing::TempFolder;

// Records what the step asks of the application, in order.
class RecordingHost final : public InstallHost {
 public:
  // Only the formats given here are reported as launchable, which is how a test picks a
  // Windows-like or a Linux-like target.
  RecordingHost(std::filesystem::path temp, std::vector<InstallerFormat> formats)
      : temp_(std::move(temp)), formats_(std::move(formats)) {}

  std::span<const InstallerFormat> launchable_formats() const override { return formats_; }
  std::filesystem::path temp_directory() const override { return temp_; }
  // The startup arguments and the system root come from public fields that a test sets before
  // running the step.
  std::vector<std::string> startup_arguments() const override { return arguments; }
  std::optional<std::string> system_root() const override { return root; }
  void pre_exit_cleanup() override { calls.push_back("cleanup"); }
  // Records the call and the launch description before failing, so a test can inspect what would
  // have started even when launch_error makes the launch fail.
  std::expected<void, std::string> launch(const InstallerLaunch& l) override {
    calls.push_back("launch");
    launched = l;
    if (launch_error) return std::unexpected(*launch_error);
    return {};
  }
  void show_windows_again() override { calls.push_back("show"); }
  void exit(int code) override { calls.push_back("exit " + std::to_string(code)); }

  std::vector<std::string> arguments;
  std::optional<std::string> root;
  std::optional<std::string> launch_error;
  // Every host call in order, as "cleanup", "launch", "show" or "exit <code>".
  std::vector<std::string> calls;
  std::optional<InstallerLaunch> launched;

 private:
  std::filesystem::path temp_;
  std::vector<InstallerFormat> formats_;
};

// The formats each target can launch; deb appears only for Linux and nsis and msi only for
// Windows.
const std::vector<InstallerFormat> kWindows{InstallerFormat::zip, InstallerFormat::nsis,
                                            InstallerFormat::msi};
const std::vector<InstallerFormat> kLinux{InstallerFormat::zip, InstallerFormat::deb};

// The product name and version here make up every staged name checked below, such as
// Quillmere-0.1.8-installer.exe.
InstallRequest shipped_request() {
  return {"Quillmere", "0.1.8", UpdateSettings{}};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// A downloaded installer as the download leaves it: a file with no name, here in folder.
platform::UnnamedFile file_in(const std::filesystem::path& folder,
                              std::span<const std::uint8_t> bytes) {
  auto file = platform::UnnamedFile::create(folder);
  EXPECT_TRUE(file) << file.error().display();
  EXPECT_TRUE(file->append(bytes));
  return std::move(*file);
}

// The file goes in the system temporary directory, outside the TempFolder the host stages into, so
// the checks that the host's folder is empty see only what the step itself left.
platform::UnnamedFile file_of(std::span<const std::uint8_t> bytes) {
  return file_in(std::filesystem::temp_directory_path(), bytes);
}

platform::UnnamedFile file_of(std::string_view text) {
  return file_of(bytes_of(text));
}

// Reads the whole file in binary mode, so the bytes compare exactly with what was downloaded.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(InstallStep, ShippedSetupExecutable) {
  TempFolder temp;
  RecordingHost host(temp.path(), kWindows);
  ASSERT_TRUE(launch_update(shipped_request(), file_of("MZ"), host));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"cleanup", "launch", "exit 0"}));
  ASSERT_TRUE(host.launched);
  const auto& l = *host.launched;
  EXPECT_EQ(l.format, InstallerFormat::nsis);
  EXPECT_EQ(l.installer.filename(), "Quillmere-0.1.8-installer.exe");
  EXPECT_EQ(l.installer.parent_path().parent_path(), temp.path());
  EXPECT_TRUE(
      l.installer.parent_path().filename().string().starts_with("Quillmere-0.1.8-updater-"));
  EXPECT_EQ(l.program, l.installer.string());
  EXPECT_EQ(l.parameters, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS"}));
  EXPECT_EQ(read_file(l.installer), "MZ");
}

// With startup arguments and a system root, the package runs through System32 msiexec, with the
// staged path quoted after /i and the arguments escaped into LAUNCHAPPARGS.
TEST(InstallStep, MsiPackageOpensMsiexecWithArguments) {
  TempFolder temp;
  RecordingHost host(temp.path(), kWindows);
  host.arguments = {"--a", "x y"};
  host.root = R"(C:\Windows)";
  const std::string compound = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1package";
  ASSERT_TRUE(launch_update(shipped_request(), file_of(compound), host));
  const auto& l = *host.launched;
  EXPECT_EQ(l.installer.filename(), "Quillmere-0.1.8-installer.msi");
  EXPECT_EQ(l.program, R"(C:\Windows\System32\msiexec.exe)");
  EXPECT_EQ(l.parameters,
            (std::vector<std::string>{"/i", "\"" + l.installer.string() + "\"", "/passive",
                                      "/promptrestart", "AUTOLAUNCHAPP=True",
                                      R"(LAUNCHAPPARGS="--a ""x y""")"}));
}

TEST(InstallStep, ArchiveInstallerIsLaunchedFromTheExtractedTree) {
  TempFolder temp;
  RecordingHost host(temp.path(), kWindows);
  const auto zip = make_zip({{"notes.txt", "n"}, {"b.msi", "\xD0\xCF"}});
  ASSERT_TRUE(launch_update(shipped_request(), file_of(zip), host));
  EXPECT_EQ(host.launched->format, InstallerFormat::msi);
  EXPECT_EQ(host.launched->installer.filename(), "b.msi");
  EXPECT_EQ(host.launched->program, "msiexec.exe");
}

// On a Linux target, the deb is staged under a .deb name and launched directly with no parameters
// and with its bytes unchanged.
TEST(InstallStep, DebianPackageOnLinux) {
  TempFolder temp;
  RecordingHost host(temp.path(), kLinux);
  const std::string deb = "!<arch>\ndebian-binary   0 0 0 100644 4 `\n2.0\n";
  ASSERT_TRUE(launch_update(shipped_request(), file_of(deb), host));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"cleanup", "launch", "exit 0"}));
  EXPECT_EQ(host.launched->format, InstallerFormat::deb);
  EXPECT_EQ(host.launched->installer.filename(), "Quillmere-0.1.8-installer.deb");
  EXPECT_EQ(host.launched->program, host.launched->installer.string());
  EXPECT_TRUE(host.launched->parameters.empty());
  EXPECT_EQ(read_file(host.launched->installer), deb);
}

// The staged file is a link to the downloaded one on the same file system, a copy made by the
// kernel across file systems (/dev/shm is a tmpfs); both hold the downloaded bytes, and the
// download's own file stays usable for another attempt.
TEST(InstallStep, StagingLinksOrCopiesTheDownloadedFile) {
  // 3u << 20 adds 3,145,728 filler bytes after the deb header, so the comparison covers a
  // multi-megabyte file and not just its header.
  std::vector<std::uint8_t> deb = bytes_of("!<arch>\ndebian-binary   0 0 0 100644 4 `\n2.0\n");
  for (std::uint32_t i = 0; i < 3u << 20; ++i)
    deb.push_back(static_cast<std::uint8_t>(i * 7919 >> 3));
  const std::string expected(deb.begin(), deb.end());
  TempFolder temp;
  const std::filesystem::path shm = "/dev/shm";
  // A folder that does not exist is skipped. For each folder, one downloaded file is launched
  // twice with fresh hosts, and the second attempt must still stage the full bytes, so staging
  // must leave the download's file intact.
  for (const auto& folder : {temp.path(), shm}) {
    if (!std::filesystem::is_directory(folder)) continue;
    SCOPED_TRACE(folder.string());
    auto downloaded = file_in(folder, deb);
    for (int attempt = 0; attempt < 2; ++attempt) {
      RecordingHost host(temp.path(), kLinux);
      ASSERT_TRUE(launch_update(shipped_request(), downloaded, host));
      EXPECT_EQ(read_file(host.launched->installer), expected);
    }
  }
}

// Nothing stays staged and the application is not touched when the bytes are refused, also
// when the refusal comes after the staging folder was made (archives).
TEST(InstallStep, RefusalsComeBeforeTheCleanUp) {
  struct Case {
    std::vector<InstallerFormat> formats;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  // The cases are: bytes too short, bytes of a format the target cannot launch, a deb header cut
  // short, a zip with no installer for the target, and a zip entry that escapes its folder. The
  // last two fail only after the staging folder exists, so they also test its removal.
  const std::vector<Case> cases{
      {kWindows, bytes_of("M"), "invalid updater binary format"},
      {kLinux, bytes_of("MZ"), "invalid updater binary format"},
      {kWindows, bytes_of("!<arch>\ndebian-binary"), "invalid updater binary format"},
      {kLinux, make_zip({{"setup.exe", "MZ"}}),
       "binary for the current target not found in the archive"},
      {kWindows, make_zip({{"../x.exe", "MZ"}}),
       "invalid Zip archive: entry `../x.exe` leaves the extraction folder"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    RecordingHost host(temp.path(), c.formats);
    auto result = launch_update(shipped_request(), file_of(c.bytes), host);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // No host call means cleanup never ran, and the empty temporary directory shows that any
    // staging folder made was removed.
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << c.error;
  }
}

// When the host's launch fails, its text is returned unchanged, the windows are shown again
// instead of exiting, and the staging folder, which is the installer's parent, is removed.
TEST(InstallStep, RefusedLaunchKeepsTheShellAndRemovesTheStagingFolder) {
  TempFolder temp;
  RecordingHost host(temp.path(), kLinux);
  host.launch_error = "No application is registered as handling this file";
  const std::string deb = "!<arch>\ndebian-binary   ";
  auto result = launch_update(shipped_request(), file_of(deb), host);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No application is registered as handling this file");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"cleanup", "launch", "show"}));
  EXPECT_EQ(host.launched->folder, host.launched->installer.parent_path());
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

// `install` as a page calls it: both handles are looked up first, and a refusal leaves both
// stored objects where they were.
TEST(InstallCommand, HandlesAndRefusals) {
  TempFolder temp;
  // One table holds both objects: update names the PendingUpdate and bytes names the
  // DownloadedInstaller.
  auto table = std::make_shared<bridge::ResourceTable>();
  auto pending = std::make_shared<PendingUpdate>();
  pending->product_name = "Quillmere";
  pending->version = "0.1.8";
  const std::uint32_t update = table->add(pending);
  auto stored = std::make_shared<DownloadedInstaller>(file_of("not an installer"));
  const std::uint32_t bytes = table->add(stored);
  struct Case {
    std::uint32_t update_rid, bytes_rid;
    std::string error;
  };
  // An unknown id, or an id naming the wrong kind of object in either position, gives the
  // invalid-id text for that id. With correct ids, the stored bytes themselves are refused.
  const Case cases[] = {
      {update + 100, bytes, "The resource id " + std::to_string(update + 100) + " is invalid."},
      {bytes, bytes, "The resource id " + std::to_string(bytes) + " is invalid."},
      {update, update, "The resource id " + std::to_string(update) + " is invalid."},
      {update, bytes, "invalid updater binary format"},
  };
  for (const auto& c : cases) {
    RecordingHost host(temp.path(), kLinux);
    bridge::CommandContext context(
        bridge::Caller{.window_label = "main", .origin = "https://quillmere.com"},
        bridge::Args("install", {{"updateRid", c.update_rid}, {"bytesRid", c.bytes_rid}}), {},
        nullptr, table, nullptr);
    auto result = run_install(context, host);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(host.calls.empty());
    // After each refusal the table still holds both entries, so a failed install removes neither.
    EXPECT_EQ(table->size(), 2u);
  }

  RecordingHost host(temp.path(), kLinux);
  // Replacing the file through the shared pointer makes the same bytes id refer to a deb, so the
  // same ids now succeed.
  stored->file = file_of("!<arch>\ndebian-binary   ");
  bridge::CommandContext context(
      bridge::Caller{.window_label = "main", .origin = "https://quillmere.com"},
      bridge::Args("install", {{"updateRid", update}, {"bytesRid", bytes}}), {}, nullptr, table,
      nullptr);
  ASSERT_TRUE(run_install(context, host));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"cleanup", "launch", "exit 0"}));
  EXPECT_EQ(host.launched->installer.filename(), "Quillmere-0.1.8-installer.deb");
}

}  // namespace
}  // namespace qm::update
