// The choice among the WebView2 Runtime's "pv" registry values.
#include "platform/windows/webview_runtime.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qm::platform::windows {
namespace {

using S = RuntimeScope;

TEST(WebviewRuntime, FirstInstalledValueInAskingOrderWins) {
  struct Case {
    const char* name;
    std::vector<RuntimeVersionReading> readings;
    std::optional<RuntimeFound> expected;
  };
  const std::vector<Case> cases = {
      {"nothing anywhere",
       {{S::Machine32, std::nullopt}, {S::Machine, std::nullopt}, {S::User, std::nullopt}},
       std::nullopt},
      {"empty and uninstalled values are not a runtime",
       {{S::Machine32, ""}, {S::Machine, "0.0.0.0"}, {S::User, std::nullopt}},
       std::nullopt},
      {"per-user only",
       {{S::Machine32, "0.0.0.0"}, {S::Machine, ""}, {S::User, "120.0.2210.91"}},
       RuntimeFound{S::User, "120.0.2210.91"}},
      {"per-machine before per-user, even when older",
       {{S::Machine32, std::nullopt}, {S::Machine, "110.0.1.2"}, {S::User, "120.0.2210.91"}},
       RuntimeFound{S::Machine, "110.0.1.2"}},
      {"32-bit view first",
       {{S::Machine32, "119.0.0.1"}, {S::Machine, "121.0.0.1"}},
       RuntimeFound{S::Machine32, "119.0.0.1"}},
      {"no readings", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = choose_runtime(c.readings);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
    // The assert above has already matched presence, so expected is dereferenced below only when a
    // runtime was found.
    if (!found) continue;
    EXPECT_EQ(found->scope, c.expected->scope) << c.name;
    EXPECT_EQ(found->version, c.expected->version) << c.name;
  }
}

}  // namespace
}  // namespace qm::platform::windows
