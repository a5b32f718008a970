// The well-known directories from the real known folders of Wine's prefix, through the same
// process environment and table the shell uses on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/windows/win32/known_folders.hpp"
#include "platform/windows/win32/text.hpp"
#include "shell/core/base_directory.hpp"
#include "shell/core/windows_directories.hpp"

namespace qm::windows_test {
namespace {

using platform::windows::to_wide;
using platform::windows::WindowsFolder;
using shell::core::BaseDirectory;

bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(BaseDirectories, EveryKnownFolderIsAnExistingFolderWrittenTheWindowsWay) {
  for (int f = 0; f <= static_cast<int>(WindowsFolder::Temp); ++f) {
    const auto path = platform::windows::windows_folder_path(static_cast<WindowsFolder>(f));
    ASSERT_TRUE(path.has_value()) << f << ": " << path.error().display();
    EXPECT_EQ(path->find('/'), std::string::npos) << *path;
    EXPECT_FALSE(path->ends_with('\\')) << *path;
    EXPECT_TRUE(is_folder(*path)) << *path;
  }
}

TEST(BaseDirectories, EveryDirectoryResolvesFromTheProcess) {
  const auto env = shell::core::process_environment();
  ASSERT_EQ(env.style, shell::core::PathStyle::windows);
  const shell::core::AppNames app{"com.corvane.tamsel.quenlow", "Quillmere"};
  const auto home = platform::windows::windows_folder_path(WindowsFolder::Profile);
  ASSERT_TRUE(home.has_value());
  for (int n = 1; n <= static_cast<int>(BaseDirectory::Template); ++n) {
    const auto dir = static_cast<BaseDirectory>(n);
    const auto path = shell::core::resolve_windows_directory(dir, env, app);
    if (dir == BaseDirectory::Executable || dir == BaseDirectory::Runtime) {
      ASSERT_FALSE(path.has_value()) << n << ": " << *path;
      EXPECT_TRUE(path.error().ends_with(" folder is not known: this platform has none"))
          << path.error();
      continue;
    }
    ASSERT_TRUE(path.has_value()) << n << ": " << path.error();
    EXPECT_TRUE(shell::core::is_absolute_path(*path, shell::core::PathStyle::windows)) << *path;
    EXPECT_EQ(path->find('/'), std::string::npos) << *path;
    // The app's own folders are made when first written; the rest exist in a fresh prefix.
    const bool per_app = path->find(app.identifier) != std::string::npos;
    if (!per_app) {
      EXPECT_TRUE(is_folder(*path)) << n << ": " << *path;
    }
  }
  // Home is the user's profile; the resources are beside this program, without a \\?\ prefix.
  EXPECT_EQ(shell::core::resolve_windows_directory(BaseDirectory::Home, env, app), *home);
  const auto resource = shell::core::resolve_windows_directory(BaseDirectory::Resource, env, app);
  ASSERT_TRUE(resource.has_value());
  EXPECT_FALSE(resource->starts_with("\\\\?\\")) << *resource;
  EXPECT_NE(GetFileAttributesW(to_wide(*resource + "\\qm_windows_test.exe").c_str()),
            INVALID_FILE_ATTRIBUTES)
      << *resource;
}

}  // namespace
}  // namespace qm::windows_test
