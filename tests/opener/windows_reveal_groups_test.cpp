// The Windows parent rule of reveal_item_in_dir and the grouping it drives.
#include <gtest/gtest.h>

#include "platform/windows/reveal_groups.hpp"

namespace qm::platform::windows {
namespace {

// Copies each UTF-16 unit into one char, which keeps only ASCII text intact; it exists so gtest
// can print the paths.
std::string narrow(std::u16string_view s) {
  return std::string(s.begin(), s.end());  // the test paths are ASCII
}

TEST(RevealParent, FollowsTheWindowsRootRules) {
  // nullopt means no parent can be found. "." and ".." are treated as plain components, so
  // "C:\Users\.." gives "C:\Users". Verbatim (\\?\) roots and device paths have no parent.
  const std::pair<std::u16string_view, std::optional<std::u16string_view>> rows[] = {
      {u"C:\\Users\\ann\\a.txt", u"C:\\Users\\ann"},
      {u"C:\\Users\\ann\\dir\\", u"C:\\Users\\ann"},
      {u"C:\\a.txt", u"C:\\"},
      {u"C:/Users/ann/a.txt", u"C:/Users/ann"},
      {u"C:\\Users\\..", u"C:\\Users"},
      {u"C:\\Users\\.", u"C:\\Users"},
      {u"C:\\", u""},  // the parent of a drive root is the empty path
      {u"\\\\server\\share\\dir\\a.txt", u"\\\\server\\share\\dir"},
      {u"\\\\server\\share\\a.txt", u"\\\\server\\share\\"},
      {u"\\\\server\\share\\", u"\\\\server"},  // a share's root: the server path
      {u"\\\\server\\share", u"\\\\server"},
      {u"\\\\?\\C:\\Users\\a.txt", u"\\\\?\\C:\\Users"},
      {u"\\\\?\\C:\\a/b", u"\\\\?\\C:\\"},  // "/" is no separator in a verbatim path
      {u"\\\\?\\C:\\", std::nullopt},
      {u"\\\\?\\UNC\\server\\share\\", std::nullopt},
      {u"\\\\?\\UNC\\server\\share\\a.txt", u"\\\\?\\UNC\\server\\share\\"},
      {u"\\\\.\\COM1", std::nullopt},
  };
  for (const auto& [path, parent] : rows) {
    const auto got = reveal_parent(path);
    // Checks presence first, so a missing parent fails here before *got is read.
    ASSERT_EQ(got.has_value(), parent.has_value()) << narrow(path);
    if (parent) {
      EXPECT_EQ(narrow(*got), narrow(*parent)) << narrow(path);
    }
  }
}

TEST(GroupByParent, OnePassByEqualParentsItemsInTheirOrder) {
  // "C:\a\\three" and "C:/a/./four" have the same parent as "C:\a\one" once doubled separators,
  // "/" and "." are handled.
  const std::vector<std::u16string> paths = {u"C:\\a\\one",  u"D:\\two", u"C:\\a\\\\three",
                                             u"C:/a/./four", u"C:\\",    u"C:\\b"};
  auto groups = group_by_parent(paths);
  ASSERT_TRUE(groups);
  // Groups come in the order their parent first appears, and items keep their input order. "C:\"
  // has the empty path as its parent, so it forms its own group ahead of "C:\b".
  const std::vector<RevealGroup> expected = {
      {u"C:\\a", {u"C:\\a\\one", u"C:\\a\\\\three", u"C:/a/./four"}},
      {u"D:\\", {u"D:\\two"}},
      {u"", {u"C:\\"}},
      {u"C:\\", {u"C:\\b"}},
  };
  EXPECT_EQ(*groups, expected);

  const std::vector<std::u16string> rootless = {u"C:\\a\\one", u"\\\\?\\UNC\\srv\\share\\"};
  // A single path with no parent makes the whole grouping fail, even though the first path is
  // fine, and the error holds that path.
  auto failed = group_by_parent(rootless);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), u"\\\\?\\UNC\\srv\\share\\");
}

}  // namespace
}  // namespace qm::platform::windows
