// The application registers the guard, the opener (with the only initialisation script of the
// real services) and the process service, in that order.
#include <gtest/gtest.h>

#include "app/run.hpp"

namespace {

TEST(ServiceOrder, GuardThenOpenerThenProcess) {
  const auto registry = qm::app::register_services();
  const auto names = registry->names();
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "corvane-external-link-guard");
  EXPECT_EQ(names[1], "opener");
  EXPECT_EQ(names[2], "process");
  const auto* opener = registry->find("opener");
  ASSERT_TRUE(opener && opener->init_script);
  EXPECT_NE(opener->init_script->source.find("plugin:opener|open_url"), std::string::npos);
  EXPECT_FALSE(opener->navigation_hook);
  EXPECT_FALSE(registry->find("process")->init_script);
}

}  // namespace
