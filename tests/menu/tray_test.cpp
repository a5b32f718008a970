/*
 * Drives the `tray_commands` family against a platform that keeps the icons currently shown in a
 * map keyed by icon id. `new` shows an icon and answers with its resource id and icon id. Later
 * commands address the icon by either id. Closing the resource, or removing the icon by id,
 * deletes both the platform icon and the resource, which frees the id for reuse. Menus for tray
 * icons are resources from the menu family, held in the same `test::Page` resource table.
 */
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "shell/core/menu_commands.hpp"
#include "shell/core/tray_commands.hpp"

namespace qm::shell::core {
namespace {

// The desktop's side, recorded: the icons it shows now, by id.
struct RecordingTrays : TrayPlatform {
  // Serves both creation and updates: each call overwrites the stored state for that id.
  std::expected<void, std::string> show(const TrayState& s) override {
    shown[s.id] = s;
    return {};
  }
  void remove(std::string_view id) override { shown.erase(std::string(id)); }
  std::map<std::string, TrayState> shown;
};

class TrayCommands : public ::testing::Test {
 protected:
  bridge::CommandResult run(const std::string& cmd, nlohmann::json args) {
    return test::run(family, cmd, std::move(args), page);
  }

  std::shared_ptr<RecordingTrays> trays = std::make_shared<RecordingTrays>();
  std::vector<bridge::Command> family = tray_commands(trays);
  test::Page page;
};

TEST_F(TrayCommands, AnIconLivesAsLongAsItsResourceAndItsIdIsUnique) {
  auto made = run("new", {{"options", {{"id", "t"}, {"tooltip", "Tip"}}}});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ((*made)[1], "t");
  EXPECT_EQ(trays->shown.at("t").tooltip, "Tip");
  // A second icon with a live id is refused.
  EXPECT_EQ(run("new", {{"options", {{"id", "t"}}}}).error(),
            "a tray icon with the id `t` already exists");
  ASSERT_TRUE(run("set_visible", {{"rid", (*made)[0]}, {"visible", false}}));
  EXPECT_FALSE(trays->shown.at("t").visible);
  EXPECT_EQ(*run("get_by_id", {{"id", "t"}}), (*made)[0]);

  // Closing the resource directly through the page's table, with no tray command, is enough to
  // remove the icon and free its id.
  ASSERT_TRUE(page.resources->close((*made)[0].get<std::uint32_t>()));
  EXPECT_TRUE(trays->shown.empty());
  EXPECT_EQ(*run("get_by_id", {{"id", "t"}}), nullptr);
  EXPECT_TRUE(run("new", {{"options", {{"id", "t"}}}}));
}

TEST_F(TrayCommands, RemovedByIdTheIconAndItsResourceAreGone) {
  auto made = run("new", {{"options", {{"id", "t"}}}});
  ASSERT_TRUE(made);
  ASSERT_TRUE(run("remove_by_id", {{"id", "t"}}));
  EXPECT_TRUE(trays->shown.empty());
  // Removal by id also closes the resource, so its rid is no longer valid.
  EXPECT_EQ(run("set_title", {{"rid", (*made)[0]}, {"title", "x"}}).error(),
            "The resource id " + std::to_string((*made)[0].get<std::uint32_t>()) + " is invalid.");
  // Removing an id that is not present answers null instead of failing.
  EXPECT_EQ(*run("remove_by_id", {{"id", "t"}}), nullptr);
}

TEST_F(TrayCommands, AMenuMustBeAMenu) {
  // The MenuItem is created in the same page, so its rid is valid there but of a kind that cannot
  // serve as a tray menu.
  auto item = test::run(menu_commands(nullptr, "Q"), "new",
                        {{"kind", "MenuItem"}, {"options", {{"text", "x"}}}}, page);
  ASSERT_TRUE(item);
  EXPECT_EQ(run("new", {{"options", {{"menu", (*item)[0]}}}}).error(),
            "invalid args `menu` for command `new`: expected a Menu or Submenu");
}

}  // namespace
}  // namespace qm::shell::core
