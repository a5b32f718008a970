// The `window` and `webview` commands against a fake backend: which window they ask about,
// the JSON shapes of their answers, and the toggles' rules.
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "shell/core/window_commands.hpp"

namespace qm::shell::core {
namespace {

using nlohmann::json;

// Monitor fields run name, size, position, work-area size, work-area position, scale, as kLeftJson
// shows. kLeft loses a 40-pixel band at its top to the work area, while kRight has no name, a
// scale of 2 and starts where kLeft ends, at x 1920.
const MonitorInfo kLeft{"left", {1920, 1080}, {0, 0}, {1920, 1040}, {0, 40}, 1};
const MonitorInfo kRight{std::nullopt, {2560, 1440}, {1920, 0}, {2560, 1440}, {1920, 0}, 2};

// Answers every query from the windows and views members and only records set_maximized and
// toggle_devtools, so tests can read back which calls the commands made; the std::less<> map lets
// window() look up a string_view without building a string.
struct FakeWindows : WindowQueries {
  std::map<std::string, WindowFacts, std::less<>> windows;
  std::vector<WebviewFacts> views;
  std::vector<std::pair<std::string, bool>> maximize_calls;
  std::vector<std::string> devtools_calls;

  // Labels come out in the map's key order, which is why get_all_windows answers main before
  // other.
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> out;
    for (const auto& [label, _] : windows) out.push_back(label);
    return out;
  }
  std::optional<WindowFacts> window(std::string_view label) const override {
    auto it = windows.find(label);
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }
  // Fixed answers whatever window is asked about: kLeft as primary and the cursor at (12.5, 40).
  std::vector<MonitorInfo> monitors() const override { return {kLeft, kRight}; }
  std::optional<MonitorInfo> primary_monitor() const override { return kLeft; }
  std::pair<double, double> cursor_position() const override { return {12.5, 40}; }
  // Only records the call; the fake's maximized flag stays as it was, so a test that wants the
  // other state sets it by hand.
  void set_maximized(std::string_view label, bool m) override {
    maximize_calls.emplace_back(std::string(label), m);
  }
  std::vector<WebviewFacts> webviews() const override { return views; }
  void toggle_devtools(std::string_view label) override { devtools_calls.emplace_back(label); }
};

// main is focused, dark, on kLeft and not maximizable; other is hidden, not resizable and has no
// monitor or theme set, which the commands answer as null and light. The last field of each
// webview is false for main and true for other, the difference the devtools test relies on.
std::shared_ptr<FakeWindows> two_windows() {
  auto fake = std::make_shared<FakeWindows>();
  WindowFacts main;
  main.title = "Quillmere";
  main.inner_position = {320, 130};
  main.outer_position = {310, 100};
  main.inner_size = {1280, 820};
  main.outer_size = {1300, 860};
  main.theme = Theme::Dark;
  main.monitor = kLeft;
  main.focused = true;
  main.maximizable = false;
  fake->windows["main"] = main;
  WindowFacts other;
  other.title = "Other";
  other.visible = false;
  other.resizable = false;
  fake->windows["other"] = other;
  fake->views = {{"main", "main", {0, 0}, {1280, 820}, false},
                 {"other", "other", {0, 30}, {640, 450}, true}};
  return fake;
}

// The JSON a monitor becomes: the work area nests its own position and size, and the scale is a
// float.
const json kLeftJson = {
    {"name", "left"},
    {"size", {{"width", 1920}, {"height", 1080}}},
    {"position", {{"x", 0}, {"y", 0}}},
    {"workArea",
     {{"position", {{"x", 0}, {"y", 40}}}, {"size", {{"width", 1920}, {"height", 1040}}}}},
    {"scaleFactor", 1.0}};

// An absent or null label answers for main, a given label for that window. The monitor_from_point
// cases pin the edges: a monitor holds its left and top edges but not its right and bottom, so x
// 1919.5 is still kLeft and x 1920 is kRight, while (100, 1080) lies below kLeft and left of
// kRight and gives null, as does x -1.
TEST(WindowCommands, AnswerForTheCallersWindowOrTheNamedOne) {
  auto family = window_commands(two_windows());
  struct Case {
    std::string command;
    json args;
    json result;
  };
  const Case cases[] = {
      {"title", json::object(), "Quillmere"},
      {"title", {{"label", "other"}}, "Other"},
      {"title", {{"label", nullptr}}, "Quillmere"},
      {"inner_size", json::object(), {{"width", 1280}, {"height", 820}}},
      {"outer_size", json::object(), {{"width", 1300}, {"height", 860}}},
      {"inner_position", json::object(), {{"x", 320}, {"y", 130}}},
      {"outer_position", json::object(), {{"x", 310}, {"y", 100}}},
      {"scale_factor", json::object(), 1.0},
      {"theme", json::object(), "dark"},
      {"theme", {{"label", "other"}}, "light"},
      {"current_monitor", json::object(), kLeftJson},
      {"current_monitor", {{"label", "other"}}, nullptr},
      {"activity_name", json::object(), nullptr},
      {"scene_identifier", json::object(), nullptr},
      {"is_focused", json::object(), true},
      {"is_maximizable", json::object(), false},
      {"is_visible", {{"label", "other"}}, false},
      {"is_resizable", {{"label", "other"}}, false},
      {"is_closable", json::object(), true},
      {"is_minimized", json::object(), false},
      {"get_all_windows", json::object(), {"main", "other"}},
      {"primary_monitor", json::object(), kLeftJson},
      {"cursor_position", json::object(), {{"x", 12.5}, {"y", 40.0}}},
      {"monitor_from_point", {{"x", 1919.5}, {"y", 0}}, kLeftJson},
      {"monitor_from_point",
       {{"x", 1920}, {"y", 1439}},
       {{"name", nullptr},
        {"size", {{"width", 2560}, {"height", 1440}}},
        {"position", {{"x", 1920}, {"y", 0}}},
        {"workArea",
         {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1440}}}}},
        {"scaleFactor", 2.0}}},
      {"monitor_from_point", {{"x", 100}, {"y", 1080}}, nullptr},
      {"monitor_from_point", {{"x", -1}, {"y", 0}}, nullptr},
  };
  for (const auto& c : cases) {
    auto r = test::run(family, c.command, c.args);
    ASSERT_TRUE(r) << c.command << " " << c.args << ": " << r.error();
    EXPECT_EQ(*r, c.result) << c.command << " " << c.args;
  }
  // Every getter a window answers shares the label rules.
  EXPECT_EQ(test::run(family, "is_decorated", {{"label", "gone"}}).error(),
            "window `gone` not found");
  // Argument errors name the key and the command, then the value found and the type expected; a
  // label must be a string, and an x given as the string "1" is not converted.
  EXPECT_EQ(test::run(family, "inner_size", {{"label", 5}}).error(),
            "invalid args `label` for command `inner_size`: invalid type: integer `5`, expected a "
            "string");
  EXPECT_EQ(test::run(family, "monitor_from_point", {{"x", "1"}, {"y", 2}}).error(),
            "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", "
            "expected f64");
  // A missing key gets its own wording, which repeats the command name.
  EXPECT_EQ(test::run(family, "monitor_from_point", {{"x", 1}}).error(),
            "invalid args `y` for command `monitor_from_point`: command monitor_from_point "
            "missing required key y");
}

// main is made maximizable and maximized, so the first toggle asks to unmaximize; other, which is
// not resizable, answers null and adds no call.
TEST(WindowCommands, ToggleMaximizeOnlyWhereTheUserCouldMaximize) {
  auto fake = two_windows();
  fake->windows["main"].maximizable = true;
  fake->windows["main"].maximized = true;
  auto family = window_commands(fake);
  EXPECT_EQ(test::run(family, "internal_toggle_maximize", json::object()), json(nullptr));
  EXPECT_EQ(test::run(family, "internal_toggle_maximize", {{"label", "other"}}), json(nullptr));
  // The fake does not track the first call, so flipping the flag by hand makes the next toggle ask
  // to maximize.
  fake->windows["main"].maximized = false;
  test::run(family, "internal_toggle_maximize", json::object());
  using Call = std::pair<std::string, bool>;
  EXPECT_EQ(fake->maximize_calls, (std::vector<Call>{{"main", false}, {"main", true}}));
  EXPECT_EQ(test::run(family, "internal_toggle_maximize", {{"label", "x"}}).error(),
            "window `x` not found");
}

// get_all_webviews lists only each webview's window label and own label; position and size come
// from the fake's facts, and an unknown label gets a webview-specific message.
TEST(WebviewCommands, PlaceSizeAndDevtoolsSetting) {
  auto fake = two_windows();
  auto family = webview_commands(fake);
  EXPECT_EQ(*test::run(family, "get_all_webviews", json::object()),
            json::parse(R"([{"windowLabel":"main","label":"main"},
                            {"windowLabel":"other","label":"other"}])"));
  EXPECT_EQ(*test::run(family, "webview_position", {{"label", "other"}}),
            json({{"x", 0}, {"y", 30}}));
  EXPECT_EQ(*test::run(family, "webview_size", json::object()),
            json({{"width", 1280}, {"height", 820}}));
  EXPECT_EQ(test::run(family, "webview_size", {{"label", "nope"}}).error(),
            "webview `nope` not found");

  // The main webview's settings keep developer tools off: the toggle does nothing there.
  EXPECT_EQ(test::run(family, "internal_toggle_devtools", json::object()), json(nullptr));
  EXPECT_TRUE(fake->devtools_calls.empty());
  test::run(family, "internal_toggle_devtools", {{"label", "other"}});
  EXPECT_EQ(fake->devtools_calls, std::vector<std::string>{"other"});
}

}  // namespace
}  // namespace qm::shell::core
