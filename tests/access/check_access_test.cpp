// check_access on the shipped policy: who may call what, and the refusal text otherwise.
#include <gtest/gtest.h>

#include <optional>

#include "access/grant_json.hpp"
#include "access/shipped_policy.hpp"

namespace qm::access {
namespace {

// A function-local static builds the shipped policy once for every row; value() makes a failed
// build surface at the first call instead of yielding an empty policy.
const AccessPolicy& shipped() {
  static const AccessPolicy policy(build_access_policy().value());
  return policy;
}

// Rows hold this marker instead of an address when the call comes from a built-in page, and the
// test turns it into a LocalOrigin.
constexpr std::string_view kLocal = "<local>";
// Via records which grant context should admit a row: the local grant, the remote workbench grant,
// or neither.
enum class Via { Local, Remote, Refused };

struct Row {
  std::string_view key;
  std::string_view window;
  std::string_view page;  // kLocal, or the remote page address
  Via via;
};

// The remote rows show that port 443, any path, query, fragment and upper-case scheme or host
// still match the workbench pattern, while another scheme, port, subdomain or longer host does
// not.
const Row kRows[] = {
    // The workbench, at any path, with any query and fragment.
    {"plugin:app|version", "main", "https://quillmere.com/", Via::Remote},
    {"plugin:app|version", "main", "https://quillmere.com", Via::Remote},
    {"plugin:app|version", "main", "https://quillmere.com/?desktop=1", Via::Remote},
    {"plugin:app|version", "main", "https://quillmere.com/a/b/c.html?x=1&y=%20#frag", Via::Remote},
    {"plugin:opener|open_url", "main", "https://quillmere.com:443/editor", Via::Remote},
    {"plugin:updater|download_and_install", "main", "HTTPS://QuillMere.COM/x", Via::Remote},
    {"plugin:window|close", "main", "https://quillmere.com/", Via::Refused},
    {"plugin:window|no_such_command", "main", "https://quillmere.com/", Via::Refused},
    {"plugin:updater|no_such_command", "main", kLocal, Via::Refused},
    {"plugin:no_such_service|check", "main", "https://quillmere.com/", Via::Refused},
    {"updater|check", "main", "https://quillmere.com/", Via::Refused},
    // Not the workbench: another scheme, port or host, a subdomain, a look-alike.
    {"plugin:app|version", "main", "http://quillmere.com/", Via::Refused},
    {"plugin:app|version", "main", "https://quillmere.com:8443/", Via::Refused},
    {"plugin:app|version", "main", "https://www.quillmere.com/", Via::Refused},
    {"plugin:app|version", "main", "https://app.quillmere.com/", Via::Refused},
    {"plugin:app|version", "main", "https://quillmere.com.example.net/", Via::Refused},
    {"plugin:app|version", "main", "https://evilquillmere.com/", Via::Refused},
    {"plugin:app|version", "main", "wss://quillmere.com/", Via::Refused},
    {"plugin:app|version", "main", "not a url", Via::Refused},
    // Sites the navigation guard keeps in the window are still not granted anything.
    {"plugin:opener|open_url", "main", "https://www.midjourney.com/imagine", Via::Refused},
    {"plugin:opener|open_url", "main", "https://mp.weixin.qq.com/", Via::Refused},
    {"plugin:opener|open_url", "main", "http://localhost:5173/", Via::Refused},
    {"plugin:opener|open_url", "main", "http://127.0.0.1/", Via::Refused},
    // The built-in pages, whatever their path.
    {"plugin:updater|check", "main", kLocal, Via::Local},
    {"plugin:process|restart", "main", kLocal, Via::Local},
    {"plugin:resources|close", "main", kLocal, Via::Local},
    {"plugin:window|set_title", "main", kLocal, Via::Refused},
    // open_path is refused from everywhere.
    {"plugin:opener|open_path", "main", kLocal, Via::Refused},
    {"plugin:opener|open_path", "main", "https://quillmere.com/", Via::Refused},
    // Only the window labelled exactly "main".
    {"plugin:app|version", "settings", "https://quillmere.com/", Via::Refused},
    {"plugin:updater|check", "settings", kLocal, Via::Refused},
    {"plugin:app|version", "Main", "https://quillmere.com/", Via::Refused},
    {"plugin:app|version", "main2", "https://quillmere.com/", Via::Refused},
    {"plugin:app|version", "", "https://quillmere.com/", Via::Refused},
};

// gtest calls this overload to print a Row in failure messages, instead of dumping its raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.key << " from window " << row.window << " on " << row.page;
}

class CheckAccess : public ::testing::TestWithParam<Row> {};

// Each row runs the same call, and every kind of refusal must give the same message: an ungranted
// command, an unknown command or service, a key without the "plugin:" prefix, or a wrong window.
TEST_P(CheckAccess, AdmitsThroughTheExpectedGrantOrRefusesWithTheAclText) {
  const Row& row = GetParam();
  // The marker selects the local origin; any other text, even "not a url", is passed on as a
  // remote page address.
  const Origin origin =
      row.page == kLocal ? Origin{LocalOrigin{}} : Origin{RemoteOrigin{std::string(row.page)}};
  // The webview's label does not widen a grant that names only windows.
  auto result = shipped().check_access(row.key, row.window, "main", origin);
  if (row.via == Via::Refused) {
    ASSERT_FALSE(result);
    // The refusal text names only the key, so it does not reveal which part of the check failed.
    EXPECT_EQ(result.error(), "Command " + std::string(row.key) + " not allowed by ACL");
    return;
  }
  ASSERT_TRUE(result) << result.error();
  // The shipped table gives every key one local and one remote grant, and an origin can match only
  // one of them, so an admitted call returns exactly one grant.
  ASSERT_EQ(result->size(), 1u);
  const GrantContext& context = result->front().context;
  // A local origin must be admitted by the local grant, and a remote one by the remote grant.
  EXPECT_EQ(std::holds_alternative<LocalContext>(context), row.via == Via::Local);
}

// Rows are named by their index because the keys contain characters such as ':' and '|' that gtest
// does not accept in test names.
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
  return "row" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(ShippedPolicy, CheckAccess, ::testing::ValuesIn(kRows), row_name);

// Shipped grants carry no scope number, so the admitted call's scope is only the opener's
// service-wide list: four allowed URL patterns and an empty deny list.
TEST(OpenerScope, AdmittedOpenUrlCarriesTheServiceWideUrlsOnly) {
  auto grants = shipped().check_access("plugin:opener|open_url", "main", "main",
                                       RemoteOrigin{"https://quillmere.com/"});
  ASSERT_TRUE(grants);
  const ScopeLists scope = shipped().scope_for("opener", *grants);
  const ScopeLists expected{
      {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}},
      {}};
  EXPECT_EQ(scope, expected);
}

TEST(GrantJson, ShowsTheAdmittingGrant) {
  auto remote = shipped().check_access("plugin:updater|check", "main", "main",
                                       RemoteOrigin{"https://quillmere.com/"});
  auto local = shipped().check_access("plugin:updater|check", "main", "main", LocalOrigin{});
  ASSERT_TRUE(remote && local);
  // A remote grant is written with its URL pattern, and a local one without a urlPattern field;
  // both show a null scopeId when no command scope applies.
  EXPECT_EQ(grants_to_json(*remote).dump(),
            R"([{"context":"remote","urlPattern":"https://quillmere.com/*","windows":["main"],)"
            R"("webviews":[],"scopeId":null}])");
  EXPECT_EQ(grants_to_json(*local).dump(),
            R"([{"context":"local","windows":["main"],"webviews":[],"scopeId":null}])");
}

}  // namespace
}  // namespace qm::access
