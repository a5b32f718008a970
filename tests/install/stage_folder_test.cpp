/*
 * Tests the staging helpers. create_staging_folder makes a new directory named from product,
 * version and six random letters or digits, and reports failure as system error text.
 * write_new_file writes a file only if none exists at its path.
 */
#include "update/stage_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "temp_folder.hpp"

namespace qm::update {
namespace {

using testing::TempFolder;

// Twenty calls must give twenty distinct matching names, each a directory directly under the given
// parent.
TEST(Staging, FolderIsNewAndNamedWithSixRandomCharacters) {
  TempFolder temp;
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    auto folder = create_staging_folder(temp.path(), "Quillmere", "0.1.8");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->parent_path(), temp.path());
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    const std::string name = folder->filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("Quillmere-0\\.1\\.8-updater-[A-Za-z0-9]{6}")))
        << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);  // each attempt gets its own folder
}

// A missing parent is not created; the error is the OS text with its code, here 2.
TEST(Staging, MissingTemporaryDirectoryGivesSystemText) {
  TempFolder temp;
  auto folder = create_staging_folder(temp.path() / "absent", "Quillmere", "0.1.8");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "No such file or directory (os error 2)");
}

TEST(Staging, FileIsCreatedExclusivelyAndWrittenInFull) {
  TempFolder temp;
  const auto path = temp.path() / staged_installer_name("Quillmere", "0.1.8", "exe");
  EXPECT_EQ(path.filename(), "Quillmere-0.1.8-installer.exe");
  // Writes 300000 bytes and reads them back, so a partial write would show as a mismatch.
  const std::vector<std::uint8_t> bytes(300000, 0x4D);
  ASSERT_TRUE(write_new_file(path, bytes));
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> back((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(back, bytes);

  // A second write to the same path fails with code 17 and leaves the first file's size unchanged,
  // so an existing file is never truncated or overwritten.
  auto again = write_new_file(path, std::vector<std::uint8_t>{1});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "File exists (os error 17)");
  EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
}

}  // namespace
}  // namespace qm::update
