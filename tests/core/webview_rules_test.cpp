// The rules a window's webview follows on every backend: reloads after failed web processes, the
// document a bridge call comes from, and the Windows runtime's profile folder and arguments.
#include <gtest/gtest.h>

#include "shell/core/crash_page.hpp"
#include "shell/core/frame_documents.hpp"
#include "shell/core/reload_budget.hpp"
#include "shell/core/webview_profile.hpp"

namespace qm::shell::core {
namespace {

using namespace std::chrono_literals;
using Action = ReloadBudget::Action;

TEST(ReloadBudget, ReloadsThreeTimesAMinuteThenShowsThePageAndStartsAfresh) {
  ReloadBudget budget;
  const auto t0 = ReloadBudget::Clock::time_point{} + 1h;
  const struct {
    std::chrono::seconds at;
    Action expected;
  } failures[] = {
      {0s, Action::Reload},          {10s, Action::Reload},         {20s, Action::Reload},
      {30s, Action::ShowCrashPage},  // the fourth within a minute: no loop
      {31s, Action::Reload},         // the user's Reload from the page gets its own three
      {32s, Action::Reload},         {33s, Action::Reload},
      {34s, Action::ShowCrashPage},
      {200s, Action::Reload},         {210s, Action::Reload},        {220s, Action::Reload},
      {261s, Action::Reload},  // the reload at 200 s is more than a minute old
      {262s, Action::ShowCrashPage},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(budget.on_failure(t0 + f.at), f.expected) << "failure at " << f.at.count() << " s";
  }
}

TEST(ReloadBudget, ReloadsSpreadOverMoreThanAMinuteNeverShowThePage) {
  ReloadBudget budget;
  auto t = ReloadBudget::Clock::time_point{} + 1h;
  for (int i = 0; i < 20; ++i, t += 21s) EXPECT_EQ(budget.on_failure(t), Action::Reload) << i;
}

TEST(CrashPage, NamesTheAddressItReloadsAsTextNeverAsMarkup) {
  const std::string html = crash_page_html("https://example.test/?q=\"><script>x()</script>&a");
  EXPECT_NE(html.find("This page stopped working"), std::string::npos);
  EXPECT_NE(html.find(">Reload</button>"), std::string::npos);
  EXPECT_EQ(html.find("{{address}}"), std::string::npos);
  EXPECT_EQ(html.find("<script>x()"), std::string::npos);
  EXPECT_NE(html.find("q=&quot;&gt;&lt;script&gt;x()&lt;/script&gt;&amp;a"), std::string::npos);
}

struct Documents : ::testing::Test {
  int made = 0;
  FrameDocuments docs{[this] { return "token" + std::to_string(++made); }};
  static constexpr std::uint64_t kTop = FrameDocuments::kTopFrame;
};

TEST_F(Documents, ACallIsTheCurrentDocumentsOnlyWithThatDocumentsToken) {
  const std::string top = docs.greet(kTop, false);
  docs.added(7);
  const std::string child = docs.greet(7, false);
  ASSERT_FALSE(top.empty());
  ASSERT_NE(top, child);
  EXPECT_EQ(docs.greet(kTop, false), top);  // a second greeting of the same document

  const auto from_top = docs.check(kTop, top);
  ASSERT_TRUE(from_top);
  EXPECT_TRUE(docs.is_current(*from_top));
  EXPECT_FALSE(docs.check(kTop, child));  // a sibling's token names the sibling only
  EXPECT_FALSE(docs.check(7, top));
  EXPECT_FALSE(docs.check(kTop, ""));
  EXPECT_FALSE(docs.check(99, top));  // a frame the engine never reported

  // The child frame shows another document: its old token, and what its calls started, are gone.
  const auto old_child = docs.check(7, child);
  ASSERT_TRUE(old_child);
  docs.committed(7);
  EXPECT_FALSE(docs.check(7, child));
  EXPECT_FALSE(docs.is_current(*old_child));
  EXPECT_TRUE(docs.is_current(*from_top));
  const std::string next_child = docs.greet(7, false);
  EXPECT_NE(next_child, child);
  EXPECT_TRUE(docs.check(7, next_child));
}

TEST_F(Documents, ANewTopLevelDocumentEndsEveryDocumentOfThePageBefore) {
  const std::string top = docs.greet(kTop, false);
  docs.added(3);
  const std::string child = docs.greet(3, false);
  const auto old_top = docs.check(kTop, top);
  docs.committed(kTop);
  EXPECT_FALSE(docs.check(kTop, top));
  EXPECT_FALSE(docs.check(3, child));
  EXPECT_FALSE(docs.is_current(*old_top));
  EXPECT_TRUE(docs.greet(3, false).empty());  // the old page's frame cannot greet again
  docs.committed(3);                          // nor come back through a late event
  EXPECT_TRUE(docs.greet(3, false).empty());
  docs.removed(3);
  docs.removed(kTop);  // the top frame stays whatever the engine says
  EXPECT_FALSE(docs.greet(kTop, false).empty());
}

TEST_F(Documents, AGreetingCanMakeADocumentOpaqueButNeverUndoIt) {
  docs.added(5);
  const std::string token = docs.greet(5, true);  // a sandboxed frame's own object
  EXPECT_EQ(docs.greet(5, false), token);         // a later greeting claiming more is ignored
  const auto doc = docs.check(5, token);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->opaque);
  const std::string top = docs.greet(kTop, false);
  docs.greet(kTop, true);
  EXPECT_TRUE(docs.check(kTop, top)->opaque);
  docs.committed(kTop);  // the next document starts with its own origin
  EXPECT_FALSE(docs.check(kTop, docs.greet(kTop, false))->opaque);
}

TEST(WebviewProfile, BrowserArgumentsAreTheDefaultOrTheWindowsOwnWhole) {
  config::WindowSettings w;
  EXPECT_EQ(browser_arguments(w),
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");
  w.additional_browser_args = "--lang=fr";
  EXPECT_EQ(browser_arguments(w), "--lang=fr");
  w.additional_browser_args = "";
  EXPECT_EQ(browser_arguments(w), "");
}

TEST(WebviewProfile, DataFolderIsTheIdentifierOrTheWindowsOwnFolder) {
  const std::string local = "C:\\Users\\Zoë\\AppData\\Local";
  const struct {
    std::optional<std::string> own;
    std::string expected;
  } cases[] = {
      {std::nullopt, local + "\\com.corvane.tamsel.quenlow"},
      {"Profiles\\work", local + "\\Profiles\\work"},
      {"D:\\profiles", "D:\\profiles"},
      {"d:/profiles", "d:/profiles"},
      {"C:relative-to-drive", "C:relative-to-drive"},
      {"\\\\server\\share\\p", "\\\\server\\share\\p"},
      {"\\rooted", "\\rooted"},
      {"/rooted", "/rooted"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webview_data_folder(local, "com.corvane.tamsel.quenlow", c.own), c.expected)
        << c.own.value_or("(none)");
  }
  EXPECT_EQ(webview_data_folder(local + "\\", "id", std::nullopt), local + "\\id");
}

}  // namespace
}  // namespace qm::shell::core
