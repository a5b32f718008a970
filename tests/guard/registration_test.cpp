// The guard is the first service the application registers, so its answer comes before any
// other navigation hook's.
#include <gtest/gtest.h>

#include "app/run.hpp"

namespace {

TEST(GuardRegistration, TheGuardIsRegisteredFirstAndRefusesUnlistedHosts) {
  const auto registry = qm::app::register_services();
  const auto names = registry->names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "corvane-external-link-guard");
  const auto* guard = registry->find("corvane-external-link-guard");
  ASSERT_NE(guard, nullptr);
  ASSERT_TRUE(guard->navigation_hook);
  // velmar: refused without opening anything, so the test starts no program.
  EXPECT_FALSE(registry->allow_navigation({"main", "main"}, "velmar://localhost/index.html"));
  EXPECT_TRUE(registry->allow_navigation({"main", "main"}, "about:blank"));
}

}  // namespace
