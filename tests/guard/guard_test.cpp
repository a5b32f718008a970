// allow_navigation against a recording opener: which addresses stay, which are handed out (and
// with what text), which are left alone, and the line written when the OS refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "guard/external_link_guard.hpp"
#include "guard/navigation_decision.hpp"

namespace qm::guard {
namespace {

// Stands in for the OS opener. It records each address given to open_address and fails with
// fail_with when that is set. It fails the test if open_target is called or a program is named.
struct RecordingOpener : platform::SystemOpener {
  std::vector<std::string> targets;
  std::optional<platform::IoError> fail_with;

  std::expected<void, platform::IoError> open_target(std::string_view target,
                                                     std::optional<std::string_view>) override {
    ADD_FAILURE() << "the guard hands out addresses, never paths: " << target;
    return {};
  }
  std::expected<void, platform::IoError> open_address(
      std::string_view address, std::optional<std::string_view> program) override {
    EXPECT_FALSE(program) << "the guard names no program";
    targets.emplace_back(address);
    // The address is recorded before the failure is returned, so a refused open still shows what
    // was handed out.
    if (fail_with) return std::unexpected(*fail_with);
    return {};
  }
};

constexpr std::string_view kWorkbench = "quillmere.com";

// An empty handed_out means nothing may reach the opener for that row.
struct Row {
  std::string_view input;
  bool allowed;
  std::optional<std::string_view> handed_out;  // the exact text given to the OS
};

class GuardTable : public ::testing::TestWithParam<Row> {};

// Each row checks three things: the value allow_navigation returns, that the opener got exactly
// handed_out or nothing, and an empty log, since this opener never fails.
TEST_P(GuardTable, DecidesAndHandsOutTheSerialisedUrl) {
  const Row& row = GetParam();
  RecordingOpener opener;
  std::ostringstream log;
  ExternalLinkGuard guard(std::string(kWorkbench), opener, log);
  // The guard receives the parsed URL, so anything handed out is the parser's serialisation, not
  // the raw input.
  const auto url = web::parse_url(row.input);
  ASSERT_TRUE(url) << row.input;

  EXPECT_EQ(guard.allow_navigation({"main", "main"}, *url), row.allowed);
  std::vector<std::string> expected;
  if (row.handed_out) expected.emplace_back(*row.handed_out);
  EXPECT_EQ(opener.targets, expected);
  EXPECT_EQ(log.str(), "");
}

INSTANTIATE_TEST_SUITE_P(OwnHosts, GuardTable,
                         ::testing::Values(Row{"http://localhost/", true, {}},
                                           Row{"https://localhost/x", true, {}},
                                           Row{"http://localhost:5173/", true, {}},
                                           Row{"http://127.0.0.1:8080/p", true, {}},
                                           Row{"http://127.1/", true, {}},
                                           Row{"https://quillmere.com/?desktop=1", true, {}},
                                           Row{"https://quillmere.com:8443/", true, {}},
                                           Row{"http://quillmere.com/", true, {}},
                                           Row{"https://QUILLMERE.COM/", true, {}},
                                           Row{"http://user:pw@localhost/", true, {}}));

// These outside hosts are matched by exact host name. Scheme case, path and port do not affect the
// match.
INSTANTIATE_TEST_SUITE_P(AllowedOutsideHosts, GuardTable,
                         ::testing::Values(Row{"https://www.quillmere.com/", true, {}},
                                           Row{"https://klingai.com/app", true, {}},
                                           Row{"https://www.doubao.com/chat/", true, {}},
                                           Row{"https://mp.weixin.qq.com/", true, {}},
                                           Row{"https://tongyi.aliyun.com/", true, {}},
                                           Row{"https://www.midjourney.com/", true, {}},
                                           Row{"https://jimeng.jianying.com/", true, {}},
                                           Row{"https://creator.xiaohongshu.com/", true, {}},
                                           Row{"http://klingai.com/", true, {}},
                                           Row{"HTTPS://KLINGAI.COM/Path", true, {}},
                                           Row{"https://www.midjourney.com:444/", true, {}}));

INSTANTIATE_TEST_SUITE_P(
    HandedOut, GuardTable,
    ::testing::Values(
        Row{"https://example.com/", false, "https://example.com/"},
        Row{"http://[::1]:5173/", false, "http://[::1]:5173/"},
        Row{"http://[0:0::1]/", false, "http://[::1]/"},
        Row{"http://127.0.0.2/", false, "http://127.0.0.2/"},
        Row{"https://app.klingai.com/", false, "https://app.klingai.com/"},
        Row{"https://doubao.com/", false, "https://doubao.com/"},
        Row{"https://midjourney.com/", false, "https://midjourney.com/"},
        Row{"https://quillmere.com.evil.test/", false, "https://quillmere.com.evil.test/"},
        Row{"https://klingai.com./", false, "https://klingai.com./"},
        Row{"http://localhost./", false, "http://localhost./"},
        Row{"http://velmar.localhost/index.html", false, "http://velmar.localhost/index.html"},
        Row{"mailto:team@example.com?subject=Hi", false, "mailto:team@example.com?subject=Hi"},
        Row{"MAILTO:Team@Example.com", false, "mailto:Team@Example.com"},
        Row{"tel:+86-10-1234", false, "tel:+86-10-1234"},
        // The full serialisation: credentials, port, path, query and fragment, as parsed.
        Row{"HTTPS://u:p@Example.COM:8443/a b/../c?q=1 2#F g", false,
            "https://u:p@example.com:8443/c?q=1%202#F%20g"},
        Row{"https://xn--fiqs8s.example/", false, "https://xn--fiqs8s.example/"},
        Row{"https://中国.example/", false, "https://xn--fiqs8s.example/"}));

// Other schemes pass: they are allowed and nothing is handed out.
INSTANTIATE_TEST_SUITE_P(
    LeftAlone, GuardTable,
    ::testing::Values(Row{"about:blank", true, {}}, Row{"data:text/html,hi", true, {}},
                      Row{"blob:https://quillmere.com/0b1c", true, {}},
                      Row{"javascript:void(0)", true, {}}, Row{"file:///etc/hosts", true, {}},
                      Row{"ftp://example.com/file", true, {}}, Row{"ws://example.com/", true, {}},
                      Row{"sms:+123", true, {}}, Row{"weixin://dl/chat", true, {}}));

// The built-in scheme's pages cannot be opened by another program; refused without a hand-out.
INSTANTIATE_TEST_SUITE_P(BuiltinScheme, GuardTable,
                         ::testing::Values(Row{"velmar://localhost/index.html", false, {}},
                                           Row{"VELMAR://localhost/", false, {}}));

// When the opener fails, allow_navigation still returns false. It writes one log line with the OS
// message and, if present, the error code. It also passes a notice to the callback for the view's
// window_label. When the third IoError field is set, the notice says no app is set up for the
// scheme; otherwise it says the app could not be started and repeats the error.
TEST(Guard, RefusedOpenWritesOneLogLineTellsTheWindowAndStillCancels) {
  struct Case {
    platform::IoError error;
    std::string line;
    std::string notice;
  };
  const Case cases[] = {
      {{"Application not found", 1155},
       "[Corvane Desktop] failed to open external URL: Application not found (os error 1155)\n",
       "The app for tel: links could not be started: Application not found (os error 1155)"},
      {{"Operation not supported", std::nullopt, true},
       "[Corvane Desktop] failed to open external URL: Operation not supported\n",
       "No app is set up to open tel: links"},
  };
  for (const auto& c : cases) {
    RecordingOpener opener;
    opener.fail_with = c.error;
    std::ostringstream log;
    std::vector<std::pair<std::string, std::string>> told;
    ExternalLinkGuard guard(std::string(kWorkbench), opener, log,
                            [&](const shell::WebviewRef& view, std::string text) {
                              told.emplace_back(view.window_label, std::move(text));
                            });
    EXPECT_FALSE(guard.allow_navigation({"side", "side"}, *web::parse_url("TEL:123")));
    // The recorded text is tel:123, not TEL:123, because the scheme is lowercased before the
    // address reaches the opener.
    EXPECT_EQ(opener.targets, std::vector<std::string>{"tel:123"});
    EXPECT_EQ(log.str(), c.line);
    EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{"side", c.notice}}));
  }
  // An address the OS took is no news.
  RecordingOpener opener;
  std::ostringstream log;
  bool told = false;
  ExternalLinkGuard guard(std::string(kWorkbench), opener, log,
                          [&](const shell::WebviewRef&, std::string) { told = true; });
  // A hand-out the OS accepts also returns false, but it never calls the callback.
  EXPECT_FALSE(guard.allow_navigation({"main", "main"}, *web::parse_url("mailto:a@b.c")));
  EXPECT_FALSE(told);
}

// guard_service wraps the guard in a registration that has only a navigation hook. The hook takes
// raw text. Text that fails to parse as a URL is allowed without asking the opener. Parsed text is
// decided as allow_navigation decides it.
TEST(Guard, RegistrationIsOnlyANavigationHookThatParsesFirst) {
  RecordingOpener opener;
  std::ostringstream log;
  const shell::ServiceRegistration service = guard_service(opener, log);
  EXPECT_EQ(service.name, "corvane-external-link-guard");
  EXPECT_FALSE(service.init_script);
  EXPECT_FALSE(service.setup);
  ASSERT_TRUE(service.navigation_hook);

  const shell::WebviewRef view{"main", "main"};
  // Text the URL parser rejects proceeds unasked.
  EXPECT_TRUE(service.navigation_hook(view, "http://exa mple.com/"));
  EXPECT_TRUE(service.navigation_hook(view, "not a url"));
  EXPECT_TRUE(opener.targets.empty());
  // Parsed text goes through the decision.
  EXPECT_FALSE(service.navigation_hook(view, "https://Example.com/a?b#c"));
  EXPECT_EQ(opener.targets, std::vector<std::string>{"https://example.com/a?b#c"});
  EXPECT_TRUE(service.navigation_hook(view, "http://localhost:1/"));
}

// decide_navigation is the decision alone, given kWorkbench and no opener. It returns stay for own
// and listed hosts, hand_out for outside addresses and tel, refuse for the built-in scheme, and
// pass for schemes left alone.
TEST(Guard, DecisionNamesEachOutcome) {
  const std::pair<std::string_view, NavigationDecision> rows[] = {
      {"https://quillmere.com/", NavigationDecision::stay},
      {"https://klingai.com/", NavigationDecision::stay},
      {"https://example.com/", NavigationDecision::hand_out},
      {"tel:1", NavigationDecision::hand_out},
      {"velmar://localhost/", NavigationDecision::refuse},
      {"about:blank", NavigationDecision::pass},
  };
  for (const auto& [input, decision] : rows) {
    EXPECT_EQ(decide_navigation(*web::parse_url(input), kWorkbench), decision) << input;
  }
}

}  // namespace
}  // namespace qm::guard
