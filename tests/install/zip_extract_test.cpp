/*
 * Tests extract_zip and find_top_level_installer on archives built by make_zip. Entries that
 * escape with either separator, absolute paths, drive-letter paths and symbolic links are refused
 * with an error naming the entry, and nothing is written. A good archive is extracted as a tree,
 * and the installer search accepts only a file directly in the folder whose extension exactly
 * equals one of the given names. Damaged archives and duplicate targets fail without overwriting
 * anything.
 */
#include "update/zip_extract.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

#include "temp_folder.hpp"
#include "test_zip.hpp"

namespace qm::update {
namespace {

using testing::make_zip;
using testing::TempFolder;
using testing::ZipItem;

constexpr std::array<std::string_view, 2> kWindowsExtensions{"exe", "msi"};

// Lists every path below root recursively, so a test can see anything written inside or beside the
// staging folder.
std::vector<std::filesystem::path> everything_under(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    found.push_back(entry.path());
  return found;
}

struct UnsafeCase {
  std::vector<ZipItem> items;
  std::string error;
};

// The staging folder sits inside a sandbox, so anything that escaped it would show up there.
TEST(ZipExtract, UnsafeEntriesAreRefusedAndNothingIsWritten) {
  // The first case puts a safe entry before the bad one, yet the folder must stay empty, so every
  // entry is checked before any is written. A link is refused both when a later entry would pass
  // through it and when it bears an installer's name.
  const std::vector<UnsafeCase> cases{
      {{{"setup.exe", "MZ"}, {"../evil.exe", "MZ"}},
       "invalid Zip archive: entry `../evil.exe` leaves the extraction folder"},
      {{{"a/../../evil.exe", "MZ"}},
       "invalid Zip archive: entry `a/../../evil.exe` leaves the extraction folder"},
      {{{"..\\evil.exe", "MZ"}},
       "invalid Zip archive: entry `..\\evil.exe` leaves the extraction folder"},
      {{{"/tmp/evil.exe", "MZ"}},
       "invalid Zip archive: entry `/tmp/evil.exe` has an absolute path"},
      {{{"\\evil.exe", "MZ"}}, "invalid Zip archive: entry `\\evil.exe` has an absolute path"},
      {{{"C:evil.exe", "MZ"}}, "invalid Zip archive: entry `C:evil.exe` has a drive in its path"},
      {{{"link", "..", true}, {"link/evil.exe", "MZ"}},
       "unsupported Zip archive: entry `link` is a symbolic link"},
      {{{"setup.exe", "/etc/passwd", true}},
       "unsupported Zip archive: entry `setup.exe` is a symbolic link"},
  };
  for (const UnsafeCase& c : cases) {
    TempFolder sandbox;
    const auto staging = sandbox.path() / "staging";
    std::filesystem::create_directory(staging);
    auto result = extract_zip(make_zip(c.items), staging);
    ASSERT_FALSE(result) << c.items.back().name;
    EXPECT_EQ(result.error(), c.error);
    // The sandbox must hold exactly the empty staging folder: nothing inside it and nothing beside
    // it.
    EXPECT_EQ(everything_under(sandbox.path()), std::vector{staging}) << c.items.back().name;
  }
}

TEST(ZipExtract, ExtractsTreeAndPicksTopLevelInstaller) {
  TempFolder temp;
  // docs/ is a bare directory entry, and tools/app.msi is nested, so only Quillmere-setup.exe can
  // be the installer.
  const auto bytes = make_zip({{"docs/", ""},
                               {"docs/readme.txt", "hello"},
                               {"tools/app.msi", "nested"},
                               {"Quillmere-setup.exe", "MZsetup"}});
  ASSERT_TRUE(extract_zip(bytes, temp.path()));
  std::ifstream readme(temp.path() / "docs/readme.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(readme), {}), "hello");
  auto installer = find_top_level_installer(temp.path(), kWindowsExtensions);
  ASSERT_TRUE(installer) << installer.error();
  EXPECT_EQ(*installer, temp.path() / "Quillmere-setup.exe");
}

TEST(ZipExtract, InstallerMustBeTopLevelWithExactExtension) {
  TempFolder temp;
  // No entry qualifies: setup.EXE differs in case, tools/app.msi is nested, and the file named exe
  // has no extension at all.
  const auto bytes =
      make_zip({{"readme.txt", "r"}, {"setup.EXE", "MZ"}, {"tools/app.msi", "m"}, {"exe", "MZ"}});
  ASSERT_TRUE(extract_zip(bytes, temp.path()));
  auto installer = find_top_level_installer(temp.path(), kWindowsExtensions);
  ASSERT_FALSE(installer);
  EXPECT_EQ(installer.error(), "binary for the current target not found in the archive");
}

TEST(ZipExtract, DamagedArchiveGivesArchiveText) {
  TempFolder temp;
  // Cutting the bytes of an archive holding a 1000-byte entry in half damages it; the error
  // carries the archive prefix, and the folder stays empty.
  auto bytes = make_zip({{"setup.exe", std::string(1000, 'x')}});
  bytes.resize(bytes.size() / 2);
  auto result = extract_zip(bytes, temp.path());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("invalid Zip archive: ")) << result.error();
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(ZipExtract, DuplicateEntryDoesNotOverwrite) {
  TempFolder temp;
  // libzip refuses a second entry of the same name, so the duplicate differs only by separator.
  auto result = extract_zip(
      make_zip({{"dir/setup.exe", "MZfirst"}, {"dir\\setup.exe", "MZsecond"}}), temp.path());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "File exists (os error 17)");
  std::ifstream in(temp.path() / "dir/setup.exe");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "MZfirst");
}

}  // namespace
}  // namespace qm::update
