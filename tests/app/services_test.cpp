// The services the application registers, in order, with what each brings: the guard first, so
// its answer comes before any other navigation hook's; the opener with the only initialisation
// script of the real services.
#include <gtest/gtest.h>

#include "app/run.hpp"

namespace {

TEST(Services, RegisteredInOrderWithTheirHooks) {
  struct Row {
    std::string name;
    bool navigation_hook;
    bool init_script;
  };
  const Row rows[] = {
      {"corvane-external-link-guard", true, false},
      {"opener", false, true},
      {"process", false, false},
      {"updater", false, false},
  };
  const auto registry = qm::app::register_services();
  const auto names = registry->names();
  ASSERT_GE(names.size(), std::size(rows));  // a test build adds its own after these
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(names[i], row.name);
    const auto* service = registry->find(row.name);
    ASSERT_NE(service, nullptr) << row.name;
    EXPECT_EQ(static_cast<bool>(service->navigation_hook), row.navigation_hook) << row.name;
    EXPECT_EQ(static_cast<bool>(service->init_script), row.init_script) << row.name;
  }
  EXPECT_NE(registry->find("opener")->init_script->source.find("plugin:opener|open_url"),
            std::string::npos);

  // The guard's hook answers first: velmar is refused without opening anything, so the test
  // starts no program.
  EXPECT_FALSE(registry->allow_navigation({"main", "main"}, "velmar://localhost/index.html"));
  EXPECT_TRUE(registry->allow_navigation({"main", "main"}, "about:blank"));
}

}  // namespace
