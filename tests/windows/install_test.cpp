// The update installation on Windows, end to end through the running application's host: the
// downloaded bytes in the unnamed file, staging in the user's temporary folder, the command line
// of the setup executable or of msiexec, the launch, and the exit with 0. The installer, and
// msiexec in a stand-in system folder, are the recorder.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#ifdef QM_WINDOWS_HAS_ZIP
#include <zip.h>
#endif

#include "box_closer.hpp"
#include "installer_cases.hpp"
#include "platform/cache_folder.hpp"
#include "platform/unnamed_file.hpp"
#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"
#include "test_support.hpp"
#include "update/launch.hpp"
#include "update/native_install_host.hpp"
#include "update/stage_folder.hpp"

namespace qm::windows_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads a whole file as bytes. If the path cannot be opened, the two stream iterators meet at once
// and the result is empty.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes as the download leaves them: in an unnamed file of the cache folder.
platform::UnnamedFile downloaded(const fs::path& folder, const Bytes& bytes) {
  // The text after << is built only when a check fails, so error() is read only when create
  // returned no file.
  auto file = platform::UnnamedFile::create(folder);
  EXPECT_TRUE(file.has_value()) << file.error().display();
  EXPECT_TRUE(file->append(bytes).has_value());
  // Moving out of the expected leaves the caller holding the file's handle. The tests scope this
  // value to decide when the unnamed file is gone.
  return std::move(*file);
}

// What the application's hooks saw.
struct HookLog {
  // exits keeps every code in order, so a test can tell one exit with 0 apart from no exit or
  // several exits.
  int cleanups = 0;
  int shown_again = 0;
  std::vector<int> exits;
  std::vector<std::string> told;
};

// The hooks capture log by reference, so the log must outlive the host. Each test declares its log
// in a scope wider than the launch. startup is captured by copy and returned on every call.
std::shared_ptr<update::InstallHost> host_for(HookLog& log, Args startup) {
  return update::native_install_host(
      {
          .startup_arguments = [startup] { return startup; },
          .pre_exit_cleanup = [&log] { ++log.cleanups; },
          .show_windows_again = [&log] { ++log.shown_again; },
          .exit = [&log](int code) { log.exits.push_back(code); },
          .tell_user = [&log](const std::string& text) { log.told.push_back(text); },
      },
      platform::native_opener());
}

// Only the Windows settings are filled in. mode and installer_args are what the case tables vary
// between runs.
update::InstallRequest request(std::string version, update::InstallMode mode, Args installer_args) {
  update::UpdateSettings settings;
  settings.windows = update::WindowsInstallSettings{mode, std::move(installer_args)};
  return {"Quillmere", std::move(version), std::move(settings)};
}

// GetTempPathW reads TMP first, so the tests' ScopedVariable on TMP steers this. Its result ends
// in a backslash, and parent_path drops only that: "C:\t\x\" becomes "C:\t\x".
fs::path temp_folder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  return fs::path(std::wstring(temp, length)).parent_path();  // without the closing separator
}

// Staging folders of a version in the temporary folder.
std::vector<fs::path> staging_folders(const std::string& version) {
  // Only the top level of the current temporary folder is scanned, by name prefix. Each test uses
  // its own version ("0.1.9-refused", "0.1.9-unknown"), so other tests' folders don't match.
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(temp_folder())) {
    if (update::utf8_from_path(entry.path().filename())
            .starts_with("Quillmere-" + version + "-updater-"))
      found.push_back(entry.path());
  }
  return found;
}

// Sets an environment variable for the life of a test, then restores it.
class ScopedVariable {
 public:
  // The buffer holds the longest value an environment variable can have. A length of 0 leaves old_
  // empty, and the destructor then deletes the variable instead of restoring it.
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t old[32768];
    const DWORD length = GetEnvironmentVariableW(name, old, 32768);
    if (length > 0) old_ = std::wstring(old, length);
    SetEnvironmentVariableW(name, value.c_str());
  }
  // A null value removes the variable.
  ~ScopedVariable() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  // Only the pointer is kept; every caller here passes a string literal, which lives for the whole
  // run.
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// A temporary folder whose name is not ASCII, as a user's often is: the staged path must reach
// the installer intact.
std::wstring non_ascii_temp() {
  // The closing backslash gives TMP the same form as GetTempPathW's result, so temp_folder strips
  // exactly that one separator.
  return scratch_folder(L"temp caf\u00e9 \u2713") + L"\\";
}

void expect_staged_in_temp(const std::string& staged_text, const std::string& version,
                           const std::string& extension, const Bytes& bytes) {
  // Checks where the staged file is and what it holds. Its folder must be
  // "Quillmere-<version>-updater-" plus six letters or digits, directly inside the temporary
  // folder. For "0.1.8" and "exe", a path like
  // ...\Quillmere-0.1.8-updater-aB3xY9\Quillmere-0.1.8-installer.exe passes.
  const fs::path staged = update::path_from_utf8(staged_text);
  const std::string folder = update::utf8_from_path(staged.parent_path().filename());
  EXPECT_TRUE(
      std::regex_match(folder, std::regex("Quillmere-" + version + "-updater-[A-Za-z0-9]{6}")))
      << folder;
  EXPECT_EQ(staged.parent_path().parent_path(), temp_folder());
  EXPECT_EQ(update::utf8_from_path(staged.filename()),
            "Quillmere-" + version + "-installer." + extension);
  // The staged bytes must equal the download, so staging copied the whole unnamed file.
  EXPECT_EQ(read_file(staged), bytes);
}

TEST(Install, SetupExecutableIsStagedLaunchedWithEscapedSetupArgumentsAndTheShellEndsWithZero) {
  // The recorder's own image serves as the setup bytes, so the launched "installer" writes a
  // record. An executable image starts with 'M'.
  const Bytes setup = read_file(sibling_program(L"qm_recorder.exe"));
  ASSERT_EQ(setup.at(0), 'M');
  // TMP stays non-ASCII for every case, so each staged path crosses the command line with a
  // non-ASCII folder in it.
  const ScopedVariable tmp(L"TMP", non_ascii_temp());
  for (const SetupCase& c : kSetupCases) {
    const std::wstring scratch = scratch_folder(L"install setup");
    // The recording is set up before the launch, so wait_for_recording reads what this case's
    // installer wrote.
    const auto recording = expect_recording(scratch);
    HookLog log;
    {
      // The block closes the file's handle before the scratch folder's entries are counted below.
      const platform::UnnamedFile file = downloaded(scratch, setup);
      // host_for's shared_ptr is a temporary that lives to the end of the full expression, which
      // covers the whole launch.
      const auto installed = update::launch_update(request("0.1.8", c.mode, c.installer_args), file,
                                                   *host_for(log, c.startup));
      ASSERT_TRUE(installed.has_value()) << installed.error();
    }
    // Seen from the hooks, a successful launch is one cleanup, one exit with 0 and no showing of
    // windows again.
    EXPECT_EQ(log.cleanups, 1);
    EXPECT_EQ(log.exits, std::vector{0});
    EXPECT_EQ(log.shown_again, 0);
    // The installer is a separate process, so its record is waited for.
    const auto got = wait_for_recording(recording);
    ASSERT_TRUE(got.has_value()) << "the installer did not start";
    EXPECT_TRUE(got->command_line.ends_with(" " + c.parameters)) << got->command_line;
    EXPECT_TRUE(reads_back(c, got->argv)) << got->command_line;
    // argv[0] is the path the installer was started by, which is the staged file.
    expect_staged_in_temp(got->argv.at(0), "0.1.8", "exe", setup);
    // The unnamed file went with its handle; only the recording is left in the scratch folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch), fs::directory_iterator()), 1);
  }
}

TEST(Install, MsiPackageGoesToMsiexecOfTheSystemRootWithEscapedMsiProperty) {
  // The compound-file signature, then filler: msiexec reads no further here.
  Bytes package = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  package.resize(4096, 0x5A);
  // The System32 folder under this root holds the recorder named msiexec.exe. SYSTEMROOT points
  // here, so the recorder runs in place of msiexec.
  const std::wstring system_root = scratch_folder(L"system root");
  CreateDirectoryW((system_root + L"\\System32").c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(sibling_program(L"qm_recorder.exe").c_str(),
                        (system_root + L"\\System32\\msiexec.exe").c_str(), FALSE));
  // Destruction runs in reverse, so TMP is restored before SYSTEMROOT.
  const ScopedVariable root(L"SYSTEMROOT", system_root);
  const ScopedVariable tmp(L"TMP", non_ascii_temp());
  for (const MsiCase& c : kMsiCases) {
    const std::wstring scratch = scratch_folder(L"install msi");
    const auto recording = expect_recording(scratch);
    HookLog log;
    {
      const platform::UnnamedFile file = downloaded(scratch, package);
      const auto installed = update::launch_update(request("0.1.8", c.mode, c.installer_args), file,
                                                   *host_for(log, c.startup));
      ASSERT_TRUE(installed.has_value()) << installed.error();
    }
    EXPECT_EQ(log.cleanups, 1);
    EXPECT_EQ(log.exits, std::vector{0});
    const auto got = wait_for_recording(recording);
    ASSERT_TRUE(got.has_value()) << "msiexec did not start";
    // argv[0] must be the copy under the redirected root, so msiexec is located through this
    // process's SYSTEMROOT.
    EXPECT_EQ(update::path_from_utf8(got->argv.at(0)),
              fs::path(system_root) / "System32" / "msiexec.exe");
    // Guards the reads of argv[1] and argv[2] below.
    ASSERT_GE(got->argv.size(), 3u);
    EXPECT_EQ(got->argv[1], "/i");
    const std::string staged = got->argv[2];
    expect_staged_in_temp(staged, "0.1.8", "msi", package);
    // The package path is taken from argv[2], so this checks that it was quoted and followed by
    // exactly the case's parameters. An example is LAUNCHAPPARGS="--a ""x y""", where inner quotes
    // are doubled.
    EXPECT_TRUE(got->command_line.ends_with(" /i \"" + staged + "\" " + c.after_package))
        << got->command_line;
  }
}

#ifdef QM_WINDOWS_HAS_ZIP
// An archive of named files, built in memory.
Bytes make_zip(const std::vector<std::pair<std::string, Bytes>>& files) {
  // The buffer source is kept alive past zip_close by zip_source_keep, and afterwards holds the
  // written archive. It is then read back whole: seek to the end for the size, rewind, read.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, content] : files) {
    // The buffer is not copied or freed (freep 0), so content must live until zip_close. It does,
    // because files is borrowed for the whole call.
    zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
    // ZIP_FL_ENC_UTF_8 keeps the UTF-8 bytes of "setup caf\xc3\xa9.exe" as its name.
    EXPECT_GE(zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  EXPECT_EQ(zip_close(archive), 0);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  Bytes bytes(static_cast<std::size_t>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

// The archive is extracted into the staging folder and its top-level setup executable launched.
TEST(Install, ArchiveIsExtractedAndItsSetupExecutableLaunched) {
  const Bytes setup = read_file(sibling_program(L"qm_recorder.exe"));
  // A text file, a nested package and one top-level executable. Only the top-level executable is
  // to be launched.
  const Bytes archive = make_zip({{"readme.txt", Bytes{'h', 'i'}},
                                  {"tools/other.msi", Bytes{0xD0, 0xCF}},
                                  {"setup caf\xc3\xa9.exe", setup}});
  const ScopedVariable tmp(L"TMP", non_ascii_temp());
  const std::wstring scratch = scratch_folder(L"install archive");
  const auto recording = expect_recording(scratch);
  HookLog log;
  {
    const platform::UnnamedFile file = downloaded(scratch, archive);
    const auto installed = update::launch_update(request("0.1.8", update::InstallMode::passive, {}),
                                                 file, *host_for(log, {"--a", "x y"}));
    ASSERT_TRUE(installed.has_value()) << installed.error();
  }
  EXPECT_EQ(log.exits, std::vector{0});
  const auto got = wait_for_recording(recording);
  ASSERT_TRUE(got.has_value()) << "the installer did not start";
  EXPECT_EQ(Args(got->argv.begin() + 1, got->argv.end()),
            (Args{"/P", "/R", "/UPDATE", "/ARGS", "--a", "x y"}));
  const fs::path staged = update::path_from_utf8(got->argv.at(0));
  // The executable keeps its archive name, non-ASCII included, and is launched where it was
  // extracted.
  EXPECT_EQ(update::utf8_from_path(staged.filename()), "setup caf\xc3\xa9.exe");
  EXPECT_EQ(staged.parent_path().parent_path(), temp_folder());
  // Other entries are extracted beside it, in the same staging folder.
  EXPECT_EQ(read_file(staged.parent_path() / "readme.txt"), (Bytes{'h', 'i'}));
}
#endif

// The mended failure path: the launch is refused, so the shell stays, its windows come back, its
// staging folder goes and the page gets the system's text.
TEST(Install, RefusedLaunchReturnsTheSystemTextWithoutEndingTheShell) {
  // System32 exists but holds no msiexec, so the launch of the package is refused.
  const std::wstring empty_root = scratch_folder(L"system root without msiexec");
  CreateDirectoryW((empty_root + L"\\System32").c_str(), nullptr);
  const ScopedVariable root(L"SYSTEMROOT", empty_root);
  Bytes package = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  const std::wstring scratch = scratch_folder(L"install refused");
  HookLog log;
  const platform::UnnamedFile file = downloaded(scratch, package);
  // Declared outside the block so the result outlives closer.
  std::expected<void, std::string> installed;
  {
    BoxCloser closer;
    installed = update::launch_update(request("0.1.9-refused", update::InstallMode::passive, {}),
                                      file, *host_for(log, {}));
  }
  ASSERT_FALSE(installed.has_value());
  // The error is the system's text for ERROR_FILE_NOT_FOUND, code 2, passed through unchanged.
  EXPECT_EQ(installed.error(),
            platform::windows::io_error_from_code(ERROR_FILE_NOT_FOUND).display());
  EXPECT_TRUE(installed.error().ends_with(" (os error 2)")) << installed.error();
  // Cleanup ran before the launch, and the windows came back once after the refusal.
  EXPECT_EQ(log.cleanups, 1);
  EXPECT_EQ(log.shown_again, 1);
  EXPECT_TRUE(log.exits.empty());
  // The refused launch removed its staging folder.
  EXPECT_TRUE(staging_folders("0.1.9-refused").empty());
}

TEST(Install, UnknownBytesAreRefusedBeforeAnythingIsStaged) {
  const std::wstring scratch = scratch_folder(L"install unknown");
  HookLog log;
  // These two bytes are of no accepted installer format.
  const platform::UnnamedFile file = downloaded(scratch, Bytes{'P', 'K'});
  const auto installed = update::launch_update(
      request("0.1.9-unknown", update::InstallMode::passive, {}), file, *host_for(log, {}));
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), "invalid updater binary format");
  // The refusal comes before the pre-exit cleanup and before any staging.
  EXPECT_EQ(log.cleanups, 0);
  EXPECT_TRUE(staging_folders("0.1.9-unknown").empty());
}

// The download's file: gone with its handle, readable as a mapping, never saved over a file.
TEST(DownloadFile, HoldsTheBytesUntilItsHandleCloses) {
  const fs::path folder = fs::path(scratch_folder(L"download")) / "cache" / "com.example";
  // The unnamed file is made in a private folder two levels below the scratch folder.
  ASSERT_TRUE(platform::create_private_folder(folder).has_value());
  const Bytes bytes(300000, 0x4D);
  const fs::path saved = folder.parent_path() / "saved.exe";
  {
    const platform::UnnamedFile file = downloaded(folder, bytes);
    EXPECT_EQ(file.size(), bytes.size());
    // The mapping must show every appended byte, here 300000 bytes of 0x4D.
    auto mapped = file.map();
    ASSERT_TRUE(mapped.has_value()) << mapped.error().display();
    EXPECT_TRUE(std::ranges::equal(mapped->bytes(), bytes));
    ASSERT_TRUE(file.save_as(saved).has_value());
    // Saving again to the same path fails with ERROR_FILE_EXISTS, so save_as never replaces a
    // file.
    const auto again = file.save_as(saved);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), platform::windows::io_error_from_code(ERROR_FILE_EXISTS));
  }
  // The saved copy outlives the unnamed file's handle.
  EXPECT_EQ(read_file(saved), bytes);
  // Once the handle closes, the private folder is empty: the unnamed file left no entry.
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace qm::windows_test
