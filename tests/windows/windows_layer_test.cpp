// The Windows layer against real Win32 (Wine here): process start, installer launch, the open
// operation, reveal, the executable's resources and the profile folder. Programs started by the
// layer are the recorder, which writes back the command line it got.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <iostream>
#include <thread>
#include <vector>

#include "box_closer.hpp"
#include "installer_cases.hpp"
#include "platform/item_revealer.hpp"
#include "platform/relaunch.hpp"
#include "platform/windows/win32/installer_launch.hpp"
#include "platform/windows/win32/known_folders.hpp"
#include "platform/windows/win32/shell_calls.hpp"
#include "platform/windows/win32/text.hpp"
#include "test_support.hpp"
#include "update/launch_parameters.hpp"

namespace qm::windows_test {
namespace {

using platform::windows::to_wide;

// The recorder's path in UTF-8, the form the platform calls take.
std::string recorder_path() {
  return utf8(sibling_program(L"qm_recorder.exe"));
}

// A copy of the recorder at folder\name.
std::wstring recorder_copy(const std::wstring& folder, const std::wstring& name) {
  const std::wstring path = folder + L"\\" + name;
  // FALSE lets the copy replace an existing file of that name.
  EXPECT_TRUE(CopyFileW(sibling_program(L"qm_recorder.exe").c_str(), path.c_str(), FALSE));
  return path;
}

// Drops argv[0], so the result compares directly with the arguments that were passed.
Args arguments_after_program(const Recording& r) {
  return {r.argv.begin() + 1, r.argv.end()};
}

TEST(Relaunch, CurrentExecutableIsTheCanonicalVerbatimPath) {
  const auto path = platform::current_executable();
  ASSERT_TRUE(path.has_value()) << path.error().display();
  EXPECT_TRUE(path->starts_with("\\\\?\\")) << *path;
  EXPECT_TRUE(path->ends_with("\\qm_windows_test.exe")) << *path;
}

// Each case gets a fresh recording file; start_detached must quote so that the recorder's
// CommandLineToArgvW split gives back args exactly, including no arguments, empty ones, tabs, runs
// of spaces, quotes, backslashes before quotes and at the end of quoted text, and UTF-8 text.
TEST(Relaunch, NewProcessReadsBackExactlyTheOriginalArguments) {
  const std::vector<Args> cases = {
      {},
      {""},
      {"--a", "x y", ""},
      {"\tleading and trailing tab\t", "two  spaces"},
      {"say \"hi\"", "\"", "a\\\"b"},
      {"C:\\dir\\", "C:\\dir with space\\", "\\\\server\\share\\", "a\\\\b"},
      // The documented examples' arguments.
      {R"(a\\\b)", R"(\)", "de fg", R"(a\"b)", R"(a\\b c)", R"(ab"c)"},
      {"caf\xc3\xa9 \xe2\x9c\x93"},
  };
  // The path as the shell captures it at start: the \\?\ form.
  const std::string program = "\\\\?\\" + recorder_path();
  for (const Args& args : cases) {
    const auto recording = expect_recording(scratch_folder(L"relaunch"));
    const auto started = platform::start_detached(program, args);
    ASSERT_TRUE(started.has_value()) << started.error().display();
    const auto got = wait_for_recording(recording);
    ASSERT_TRUE(got.has_value()) << "the new process wrote nothing";
    EXPECT_EQ(arguments_after_program(*got), args) << got->command_line;
  }
}

TEST(Relaunch, ArgumentsReadAtStartPassOnExactlyOutsideTheAnsiCodePage) {
  // The program reads its arguments as the shell does and restarts into the recorder.
  struct Case {
    std::wstring command_line;  // after the program's name
    Args expected;
  };
  const std::vector<Case> cases = {
      {L"--dir \"C:\\caf\u00e9 \u2713\"", {"--dir", "C:\\caf\xc3\xa9 \xe2\x9c\x93"}},
      {L"\u65e5\u672c \"\U0001F600 x\" \"\"",
       {"\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80 x", ""}},
      {L"\"\u0394\\\"q\" C:\\\u00fc\\", {"\xce\x94\"q", "C:\\\xc3\xbc\\"}},
  };
  const std::wstring program = sibling_program(L"qm_restarter.exe");
  for (const Case& c : cases) {
    const auto recording = expect_recording(scratch_folder(L"restart"));
    std::wstring command = L"\"" + program + L"\" " + c.command_line;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // bInheritHandles is FALSE: the restarter needs only its command line and the inherited
    // environment that names the recording file.
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 30000);
    // code starts at 1, so if GetExitCodeProcess fails the restart still reads as failed.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u) << "the restart failed";
    const auto got = wait_for_recording(recording);
    ASSERT_TRUE(got.has_value()) << "the restarted process wrote nothing";
    EXPECT_EQ(arguments_after_program(*got), c.expected) << got->command_line;
  }
}

// A path that cannot exist must fail with a system error code, and display() must end with " (os
// error N)" for that same code.
TEST(Relaunch, MissingExecutableIsAnIoErrorWithTheSystemCode) {
  const auto started = platform::start_detached("C:\\qm-nowhere\\missing.exe", Args{"x"});
  ASSERT_FALSE(started.has_value());
  ASSERT_TRUE(started.error().os_code.has_value());
  EXPECT_TRUE(started.error().display().ends_with(" (os error " +
                                                  std::to_string(*started.error().os_code) + ")"))
      << started.error().display();
}

// For each setup case, the recorder, copied as the installer into a folder named like the
// updater's, must receive the joined parameters verbatim at the end of its command line, and
// reads_back checks its split against the case.
TEST(InstallerLaunch, SetupExecutableGetsExactlyTheEscapedSetupArguments) {
  for (const SetupCase& c : kSetupCases) {
    const std::wstring folder = scratch_folder(L"Quillmere-0.1.8-updater");
    const std::wstring installer = recorder_copy(folder, L"Quillmere-0.1.8-installer.exe");
    const auto recording = expect_recording(folder);
    const Args parameters = update::setup_parameters(c.mode, c.startup, c.installer_args);
    const std::string joined = update::join_parameters(parameters);
    // The joined text is checked first, so a failure here lies in building the parameters, not in
    // the launch.
    ASSERT_EQ(joined, c.parameters);
    const auto launched = platform::windows::launch_installer(utf8(installer), joined);
    ASSERT_TRUE(launched.has_value()) << launched.error().display();
    const auto got = wait_for_recording(recording);
    ASSERT_TRUE(got.has_value()) << "the installer did not start";
    EXPECT_TRUE(got->command_line.ends_with(" " + c.parameters)) << got->command_line;
    EXPECT_TRUE(reads_back(c, got->argv)) << got->command_line;
  }
}

TEST(InstallerLaunch, MsiexecFromSystemRootGetsExactlyTheEscapedMsiProperty) {
  // A stand-in system folder whose msiexec is the recorder.
  const std::wstring system_root = scratch_folder(L"system root");
  // A scratch root whose System32 holds the recorder as msiexec.exe; msiexec_program builds its
  // path from this root, and the recording proves which program started.
  CreateDirectoryW((system_root + L"\\System32").c_str(), nullptr);
  recorder_copy(system_root + L"\\System32", L"msiexec.exe");
  const std::string program = update::msiexec_program(utf8(system_root));
  for (const MsiCase& c : kMsiCases) {
    const std::wstring folder = scratch_folder(L"Quillmere-0.1.8-updater");
    const std::string package = utf8(folder) + "\\Quillmere-0.1.8-installer.msi";
    const auto recording = expect_recording(folder);
    const std::string joined = update::join_parameters(
        update::msi_parameters(package, c.mode, c.startup, c.installer_args));
    // The package path comes first after /i, always quoted, followed by the case's remaining text.
    ASSERT_EQ(joined, "/i \"" + package + "\" " + c.after_package);
    const auto launched = platform::windows::launch_installer(program, joined);
    ASSERT_TRUE(launched.has_value()) << launched.error().display();
    const auto got = wait_for_recording(recording);
    ASSERT_TRUE(got.has_value()) << "msiexec did not start";
    EXPECT_TRUE(got->command_line.ends_with(" " + joined)) << got->command_line;
    // The split must show /i and then the package path without its quotes.
    EXPECT_EQ(got->argv.at(1), "/i");
    EXPECT_EQ(got->argv.at(2), package);
  }
}

// The real calls, with a note of which way a folder was opened.
class ObservedCalls : public platform::windows::Win32ShellCalls {
 public:
  // Set only when the namespace call is reached; stays empty when an earlier step gives up.
  std::optional<std::int32_t> namespace_result;
  // Every record passed to shell_execute_ex, in order, kept before the real call runs.
  std::vector<platform::windows::ShellExecuteRecord> executed;

  std::int32_t open_folder_and_select_items(platform::windows::ItemIdList folder,
                                            std::span<const platform::windows::ItemIdList> items,
                                            std::uint32_t flags) override {
    namespace_result = Win32ShellCalls::open_folder_and_select_items(folder, items, flags);
    return *namespace_result;
  }
  bool shell_execute_ex(const platform::windows::ShellExecuteRecord& record) override {
    executed.push_back(record);
    return Win32ShellCalls::shell_execute_ex(record);
  }
};

// Wine answers SHOpenFolderAndSelectItems with S_OK or S_FALSE from run to run, so the test
// reads which way ran and holds the rest to it: no fallback after success, else exactly the
// "explore" record.
TEST(OpenTarget, FolderOpensThroughTheNamespaceOrElseTheExploreFallback) {
  const std::string folder = utf8(scratch_folder(L"open folder"));
  ObservedCalls calls;
  const auto opened = platform::windows::open_target(calls, folder, std::nullopt);
  ASSERT_TRUE(opened.has_value()) << opened.error().display();
  ASSERT_TRUE(calls.namespace_result.has_value()) << "the namespace attempt did not run";
  // Zero is S_OK; S_FALSE is 1, so it and any failure count as the explore path.
  const bool by_namespace = *calls.namespace_result == 0;
  std::cout << "folder opened by " << (by_namespace ? "the shell namespace" : "explore") << "\n";
  if (by_namespace) {
    EXPECT_TRUE(calls.executed.empty());
  } else {
    EXPECT_EQ(calls.executed, std::vector{platform::windows::explore_record(folder)});
  }
}

// The namespace attempt fails at ILCreateFromPathW: the real "explore" call opens the folder.
TEST(OpenTarget, FolderFallsBackToExploreWhenTheNamespaceFails) {
  // Returning null from il_create_from_path stops the namespace attempt before
  // open_folder_and_select_items, which is why namespace_result stays empty.
  class NoItemIdList : public ObservedCalls {
    platform::windows::ItemIdList il_create_from_path(const std::u16string&) override {
      return nullptr;
    }
  };
  const std::string folder = utf8(scratch_folder(L"explore folder"));
  NoItemIdList calls;
  const auto opened = platform::windows::open_target(calls, folder, std::nullopt);
  ASSERT_TRUE(opened.has_value()) << opened.error().display();
  EXPECT_FALSE(calls.namespace_result.has_value());
  EXPECT_EQ(calls.executed, std::vector{platform::windows::explore_record(folder)});
}

TEST(OpenTarget, NamedProgramReceivesTheTargetAsOneArgument) {
  const std::wstring folder = scratch_folder(L"named program");
  const auto recording = expect_recording(folder);
  // Spaces and quotes in the target must survive quoting as one single argument.
  const std::string target = "C:\\some folder\\a \"quoted\" name.txt";
  platform::windows::Win32ShellCalls calls;
  const auto opened = platform::windows::open_target(calls, target, recorder_path());
  ASSERT_TRUE(opened.has_value()) << opened.error().display();
  const auto got = wait_for_recording(recording);
  ASSERT_TRUE(got.has_value()) << "the program did not start";
  EXPECT_EQ(arguments_after_program(*got), Args{target}) << got->command_line;
}

TEST(OpenTarget, UnknownSchemeIsAnIoErrorWithTheSystemCode) {
  std::expected<void, platform::IoError> opened;
  {
    BoxCloser closer;  // with fMask 0 the shell reports the failure in a box first
    platform::windows::Win32ShellCalls calls;
    // The closer's scope ends right after open_target returns, so boxes are closed only during
    // this call.
    opened = platform::windows::open_target(calls, "qm-unknown-scheme:nothing", std::nullopt);
  }
  ASSERT_FALSE(opened.has_value());
  ASSERT_TRUE(opened.error().os_code.has_value());
  // A non-zero code and a non-empty message are required, and display() must end with that same
  // code.
  EXPECT_NE(*opened.error().os_code, 0);
  const std::string suffix = " (os error " + std::to_string(*opened.error().os_code) + ")";
  EXPECT_TRUE(opened.error().display().ends_with(suffix)) << opened.error().display();
  EXPECT_GT(opened.error().message.size(), 0u);
}

// Two empty files, one with a space in its name, in one folder; CREATE_NEW needs them absent,
// which the fresh scratch folder gives, and each handle is closed at once.
TEST(Reveal, ItemsOfOneFolderAreShownTogether) {
  const std::wstring folder = scratch_folder(L"reveal");
  std::vector<std::string> items;
  for (const wchar_t* name : {L"a.txt", L"b c.txt"}) {
    const std::wstring path = folder + L"\\" + name;
    CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    items.push_back(utf8(path));
  }
  const auto shown = platform::native_revealer().show_items(utf8(folder), items);
  EXPECT_TRUE(shown.has_value()) << shown.error().display();
}

// A path under a missing folder has no identifier list; the error names the full path in quotes.
TEST(Reveal, ItemWithoutAnIdentifierListNamesThatItem) {
  const std::string folder = utf8(scratch_folder(L"reveal missing"));
  const std::string missing = folder + "\\not here\\gone.txt";
  const auto shown = platform::native_revealer().show_items(folder, std::vector{missing});
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error().display(), "Failed to convert path '" + missing + "' to ITEMIDLIST");
}

class ShellExecutable : public testing::Test {
 protected:
  // The shipped program, built next to the test executable.
  std::wstring path_ = sibling_program(L"quillmere.exe");
};

// Reads the version resource twice over: the fixed block under "\" and the named strings under the
// string table in key.
TEST_F(ShellExecutable, VersionBlockReadsBack) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<std::byte> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each version is two 32-bit halves holding two 16-bit parts: MS 0x00000001 reads 0.1 and LS
  // 0x00070000 reads 7.0, so both versions read 0.1.7.0.
  for (const auto& [ms, ls] : {std::pair{fixed->dwFileVersionMS, fixed->dwFileVersionLS},
                               std::pair{fixed->dwProductVersionMS, fixed->dwProductVersionLS}}) {
    EXPECT_EQ(ms, 0x00000001u);  // 0.1
    EXPECT_EQ(ls, 0x00070000u);  // 7.0
  }

  const std::pair<const wchar_t*, const char*> strings[] = {
      {L"CompanyName", "corvane"},   {L"FileDescription", "Quillmere"}, {L"FileVersion", "0.1.7"},
      {L"ProductName", "Quillmere"}, {L"ProductVersion", "0.1.7"},
  };
  for (const auto& [name, expected] : strings) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    wchar_t* value = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
        << utf8(name);
    EXPECT_EQ(utf8(value), expected) << utf8(name);
  }
}

TEST_F(ShellExecutable, CarriesIconGroup32512AndTheCommonControlsManifest) {
  const HMODULE module = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const WORD*>(LockResource(LoadResource(module, group)));
  // idReserved, idType, idCount, then 14-byte entries whose first byte is the width (0: 256).
  const auto* entries = reinterpret_cast<const BYTE*>(directory + 3);
  std::vector<int> widths;
  // Entry i starts 14 * i bytes in, its first byte the width; a zero byte stands for 256, the last
  // expected size.
  for (WORD i = 0; i < directory[2]; ++i) widths.push_back(entries[i * 14] ? entries[i * 14] : 256);
  EXPECT_EQ(widths, (std::vector<int>{16, 24, 32, 48, 64, 256})) << "the icon file's sizes";

  const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  // The manifest is taken as SizeofResource bytes of text, and its common-controls dependency is
  // checked through three substrings.
  const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                         SizeofResource(module, manifest));
  for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                           "processorArchitecture=\"*\""}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  FreeLibrary(module);
}

// The local application data folder must exist as a directory, and the profile folder must be that
// path plus a backslash and the identifier.
TEST(KnownFolders, ProfileFolderIsUnderLocalApplicationData) {
  const auto local = platform::windows::local_app_data_folder();
  ASSERT_TRUE(local.has_value()) << local.error().display();
  const DWORD attributes = GetFileAttributesW(to_wide(*local).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << *local;
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(platform::windows::profile_folder("com.corvane.tamsel.quenlow"),
            *local + "\\com.corvane.tamsel.quenlow");
}

}  // namespace
}  // namespace qm::windows_test
