// reveal_item_in_dir: all paths are checked before anything is shown, items are grouped by
// folder in one pass, and the first failure to show a group ends the command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "opener/opener_error.hpp"
#include "opener/reveal.hpp"

namespace qm::opener {
namespace {

namespace fs = std::filesystem;

// Records each folder and item list passed in and can be made to fail one chosen call.
class RecordingRevealer final : public platform::ItemRevealer {
 public:
  std::expected<void, platform::IoError> show_items(std::string_view folder,
                                                    std::span<const std::string> items) override {
    calls.push_back({std::string(folder), {items.begin(), items.end()}});
    // Calls are counted from 1, so `fail_at` 1 fails the first. The failing call is still
    // recorded.
    if (calls.size() == fail_at) return std::unexpected(platform::IoError{"no handler", 95});
    return {};
  }
  std::vector<RevealGroup> calls;
  std::size_t fail_at = 0;  // 1-based call that fails; 0: none
};

class RevealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-reveal-XXXXXX";
    // `canonical` resolves any link in the temp path, so the expected strings match the resolved
    // forms.
    root_ = fs::canonical(mkdtemp(tmpl));
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
    for (const char* name : {"a/one", "a/two", "a/four", "b/three"}) std::ofstream(root_ / name);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string at(std::string_view rest) const { return root_.string() + std::string(rest); }

  fs::path root_;
};

TEST_F(RevealTest, GroupsByFolderInOnePassKeepingTheOrderOfItems) {
  struct Row {
    std::vector<std::string> paths;
    std::vector<RevealGroup> groups;
  };
  // No paths give no groups. Folders appear in first-seen order, with items in input order. `.`
  // and `..` are folded and a doubled slash counts as one. A trailing slash is dropped, so a
  // folder is grouped under its parent.
  const Row rows[] = {
      {{}, {}},
      {{at("/a/one"), at("/b/three"), at("/a/two"), at("/a/four")},
       {{at("/a"), {at("/a/one"), at("/a/two"), at("/a/four")}}, {at("/b"), {at("/b/three")}}}},
      {{at("/a/./one"), at("/b/../a/two"), at("//a")},
       {{at("/a"), {at("/a/one"), at("/a/two")}}, {root_.string(), {at("/a")}}}},
      {{at("/a/"), at("/b")}, {{root_.string(), {at("/a"), at("/b")}}}},
  };
  for (const Row& row : rows) {
    auto groups = prepare_reveal(row.paths);
    ASSERT_TRUE(groups) << groups.error();
    EXPECT_EQ(*groups, row.groups);
  }
  // A relative path is taken from the working folder.
  const fs::path cwd = fs::current_path();
  // The working folder is restored right after the call and before any assertion, so a failure
  // cannot leave it changed.
  fs::current_path(root_);
  auto relative = prepare_reveal({"a/one"});
  fs::current_path(cwd);
  ASSERT_TRUE(relative) << relative.error();
  EXPECT_EQ(*relative, (std::vector<RevealGroup>{{at("/a"), {at("/a/one")}}}));
}

TEST_F(RevealTest, ChecksEveryPathBeforeShowingAnything) {
  // In each row the first path would be fine, yet one bad path fails the whole call with no show
  // attempt. A NUL byte makes the path not exist, and `/` has no parent even when it is written as
  // `/..`.
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{at("/a/one"), at("/a/missing")}, std::string(kPathDoesNotExist)},
      {{at("/a/one"), ""}, std::string(kEmptyPathNotAbsolute)},
      {{at("/a/one") + std::string(1, '\0')}, std::string(kPathDoesNotExist)},
      {{at("/a/one"), "/"}, "Path doesn't have a parent: /"},
      {{"/.."}, "Path doesn't have a parent: /"},
  };
  for (const auto& [paths, text] : rows) {
    RecordingRevealer revealer;
    auto shown = reveal_items(paths, revealer);
    ASSERT_FALSE(shown) << text;
    EXPECT_EQ(shown.error(), text);
    EXPECT_TRUE(revealer.calls.empty()) << text;
  }
}

TEST_F(RevealTest, ShowsEachGroupAndStopsAtTheFirstFailure) {
  const std::vector<std::string> paths = {at("/a/one"), at("/b/three"), at("/a/two")};
  RecordingRevealer ok;
  ASSERT_TRUE(reveal_items(paths, ok));
  EXPECT_EQ(ok.calls, (std::vector<RevealGroup>{{at("/a"), {at("/a/one"), at("/a/two")}},
                                                {at("/b"), {at("/b/three")}}}));

  RecordingRevealer failing;
  // The `/a` group fails first, so `/b` is never tried. The error puts the os error code in
  // parentheses.
  failing.fail_at = 1;
  auto shown = reveal_items(paths, failing);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "no handler (os error 95)");
  EXPECT_EQ(failing.calls.size(), 1u);
}

}  // namespace
}  // namespace qm::opener
