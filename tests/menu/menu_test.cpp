/*
 * Tests the menu layer from two sides. One side is the pure helpers that parse accelerator text
 * and turn accelerators and labels into display strings. The other is the `menu_commands` family,
 * run through `test::run` against a platform that records what it is asked. Command tests create
 * resources with `new` and pass the first element of each answer as `rid` to later commands. The
 * recorder keeps every bar set, popup and change notice, so a test can check what reached the
 * window system. Errors are compared as whole strings, so rewording any message in the commands or
 * the parser breaks these tests.
 */
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "shell/core/accelerator_text.hpp"
#include "shell/core/menu_commands.hpp"
#include "shell/core/menu_model.hpp"

namespace qm::shell::core {
namespace {

// Each row gives accelerator text, the modifier bits it must set and the key name it must map to.
// `CmdOrCtrl` counts as control. `KeyA` and `Digit1` lose their prefixes. A `+` right after the
// separator and the word `Plus` both become `plus`. Letters are stored lower-case.
TEST(Accelerator, ReadsModifiersAndOneKey) {
  struct Case {
    const char* text;
    unsigned modifiers;
    const char* key;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"CmdOrCtrl+Shift+S", kControl | kShift, "s"},
           {"Alt+F4", kAlt, "F4"},
           {"super+space", kSuper, "space"},
           {"Ctrl++", kControl, "plus"},
           {"Ctrl+Plus", kControl, "plus"},
           {"Shift+KeyA", kShift, "a"},
           {"Control+Digit1", kControl, "1"},
           {"F24", 0, "F24"},
           {"Ctrl+PageDown", kControl, "Page_Down"},
           {"Ctrl+,", kControl, "comma"},
       }) {
    // `a.error()` in the message is only evaluated when the assertion fails, so it is never read
    // from a successful result.
    auto a = parse_accelerator(c.text);
    ASSERT_TRUE(a) << c.text << ": " << a.error();
    EXPECT_EQ(*a, (Accelerator{c.modifiers, c.key})) << c.text;
  }
}

// Every message quotes the whole input and then names the one rule broken: an empty part
// (including the empty string), no key after the modifiers, two keys, a modifier after the key, or
// an unknown name. `Hyper` is not a modifier, so it is reported as an unknown key.
TEST(Accelerator, RefusesWhatNamesNoSingleKey) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", "invalid accelerator ``: an empty part"},
           {"Ctrl+", "invalid accelerator `Ctrl+`: an empty part"},
           {"Ctrl+Shift", "invalid accelerator `Ctrl+Shift`: no key"},
           {"Ctrl+A+B", "invalid accelerator `Ctrl+A+B`: more than one key"},
           {"A+Ctrl", "invalid accelerator `A+Ctrl`: a modifier after the key"},
           {"Ctrl+F25", "invalid accelerator `Ctrl+F25`: unknown key `F25`"},
           {"Hyper+A", "invalid accelerator `Hyper+A`: unknown key `Hyper`"},
       }) {
    auto a = parse_accelerator(c.text);
    ASSERT_FALSE(a) << c.text;
    EXPECT_EQ(a.error(), c.error);
  }
}

// Display text orders modifiers as Ctrl, Alt, Shift, Win however they were written, as in the
// second row. It upper-cases letters, prints `plus` back as `+` and abbreviates the page keys.
TEST(Accelerator, IsShownAfterATabAsWindowsMenusPrintIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+S", "Ctrl+Shift+S"},
      {"Shift+Alt+Super+Ctrl+a", "Ctrl+Alt+Shift+Win+A"},
      {"Alt+F4", "Alt+F4"},
      {"Ctrl+Plus", "Ctrl++"},
      {"Ctrl+=", "Ctrl+="},
      {"Ctrl+Digit1", "Ctrl+1"},
      {"PageDown", "PgDn"},
      {"Shift+Enter", "Shift+Enter"},
      {"Ctrl+[", "Ctrl+["},
      {"Ctrl+Home", "Ctrl+Home"},
  };
  for (const auto& [text, shown] : cases) {
    auto accelerator = parse_accelerator(text);
    ASSERT_TRUE(accelerator) << text;
    EXPECT_EQ(accelerator_text(*accelerator), shown) << text;
  }
  // `menu_label` joins the label and the accelerator text with a tab. With no accelerator it
  // returns the label unchanged.
  EXPECT_EQ(menu_label("&Save", *parse_accelerator("Ctrl+S")), "&Save\tCtrl+S");
  EXPECT_EQ(menu_label("&Save", std::nullopt), "&Save");
}

// Converts the `&` mnemonic convention to the `_` one: `&F` becomes `_F`, `&&` becomes one literal
// `&`, and an existing underscore is doubled so it is not read as a mnemonic.
TEST(MnemonicLabel, AmpersandMarksTheMnemonicAndUnderscoresStayLiteral) {
  EXPECT_EQ(mnemonic_label("&File"), "_File");
  EXPECT_EQ(mnemonic_label("Save && Quit"), "Save & Quit");
  EXPECT_EQ(mnemonic_label("snake_case"), "snake__case");
}

// The window system's side, recorded: which menus it was asked to show or told of.
struct RecordingPlatform : MenuPlatform {
  // Two windows are reported, so an app menu must produce one bar entry for each, in this order.
  std::vector<std::string> window_labels() const override { return {"main", "other"}; }
  std::expected<void, std::string> set_window_menu(std::string_view window,
                                                   std::shared_ptr<MenuNode> menu) override {
    bars.emplace_back(window, menu);
    return {};
  }
  std::expected<void, std::string> popup(std::shared_ptr<MenuNode>, std::string_view,
                                         std::optional<MenuPoint> at) override {
    popups.push_back(at);
    return {};
  }
  // `item_changed` records a change to one node's own state and `items_changed` a change to a
  // node's child list. The tests count the two separately.
  void item_changed(const MenuNode& n) override { changed.push_back(n.id); }
  void items_changed(const MenuNode& n) override { relaid.push_back(n.id); }

  // Each entry pairs a window label with the menu set on it.
  std::vector<std::pair<std::string, std::shared_ptr<MenuNode>>> bars;
  std::vector<std::optional<MenuPoint>> popups;
  std::vector<std::string> changed, relaid;
};

class MenuCommands : public ::testing::Test {
 protected:
  // On error the test fails and a null JSON is returned, so later indexing fails an expectation
  // instead of crashing.
  nlohmann::json ok(const std::string& cmd, nlohmann::json args) {
    auto r = test::run(family, cmd, std::move(args), page);
    EXPECT_TRUE(r) << cmd << ": " << r.error();
    return r ? nlohmann::json(*r) : nlohmann::json();
  }
  // Returns the error text, or an empty string when the command succeeded against expectation.
  std::string fails(const std::string& cmd, nlohmann::json args) {
    auto r = test::run(family, cmd, std::move(args), page);
    EXPECT_FALSE(r) << cmd << " succeeded with " << (r ? r->dump() : "");
    return r ? "" : r.error();
  }

  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
  // The family holds the recording platform, so every command's effect on the window system lands
  // in its vectors.
  std::vector<bridge::Command> family = menu_commands(platform, "Quillmere");
  test::Page page;
};

// Inline items get their kind from their shape: an object with `items` becomes a Submenu,
// `checked` makes a Check item, `{"item": "Separator"}` makes a Predefined item, and anything else
// is a plain MenuItem.
TEST_F(MenuCommands, InlineItemsBecomeResourcesOfTheirKind) {
  auto menu =
      ok("new", {{"kind", "Menu"},
                 {"options",
                  {{"id", "bar"},
                   {"items",
                    {{{"text", "&File"},
                      {"items",
                       {{{"id", "autosave"}, {"text", "Autosave"}, {"checked", true}},
                        {{"item", "Separator"}},
                        {{"id", "open"}, {"text", "Open"}, {"accelerator", "Ctrl+O"}}}}}}}}}});
  // For `new`, the second element is the id given in the options. For `items`, it is the child's
  // kind.
  EXPECT_EQ(menu[1], "bar");
  auto items = ok("items", {{"rid", menu[0]}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0][1], "Submenu");
  auto file = ok("items", {{"rid", items[0]}});
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0][1], "Check");
  EXPECT_EQ(file[1][1], "Predefined");
  EXPECT_EQ(file[2][1], "MenuItem");
  // `get` looks through submenus; a check item reads and sets its state.
  auto autosave = ok("get", {{"rid", menu[0]}, {"id", "autosave"}});
  EXPECT_EQ(autosave, file[0]);
  EXPECT_EQ(ok("is_checked", {{"rid", autosave[0]}}), true);
  ok("set_checked", {{"rid", autosave[0]}, {"checked", false}});
  EXPECT_EQ(ok("is_checked", {{"rid", autosave[0]}}), false);
  // Only the `set_checked` change is reported here. Building the menu sent no `item_changed`
  // notice.
  EXPECT_EQ(platform->changed, std::vector<std::string>{"autosave"});
  // Checked-state commands are refused for a kind that has no checked state.
  EXPECT_EQ(fails("is_checked", {{"rid", file[2][0]}}),
            "`is_checked` does not apply to a MenuItem");
  // An unknown id is not an error; `get` answers null.
  EXPECT_EQ(ok("get", {{"rid", menu[0]}, {"id", "nope"}}), nullptr);
}

// `append` refuses to put a submenu inside itself or inside a submenu it already contains. It also
// refuses a Menu as an item at any depth.
TEST_F(MenuCommands, ASubmenuCannotBeAddedBelowItself) {
  auto outer = ok("new", {{"kind", "Submenu"}, {"options", {{"text", "Outer"}}}});
  auto inner = ok("new", {{"kind", "Submenu"}, {"options", {{"text", "Inner"}}}});
  ok("append", {{"rid", outer[0]}, {"items", {inner[0]}}});
  EXPECT_EQ(fails("append", {{"rid", inner[0]}, {"items", {outer[0]}}}),
            "invalid args `items` for command `append`: a submenu cannot hold itself");
  EXPECT_EQ(fails("append", {{"rid", outer[0]}, {"items", {outer[0]}}}),
            "invalid args `items` for command `append`: a submenu cannot hold itself");
  auto bar = ok("new", {{"kind", "Menu"}});
  EXPECT_EQ(fails("append", {{"rid", outer[0]}, {"items", {bar[0]}}}),
            "invalid args `items` for command `append`: a Menu cannot be an item; use a Submenu");
}

// Positions are zero-based. After appending A, prepending B and inserting C at 1, the order is B,
// C, A.
TEST_F(MenuCommands, ItemsAreAddedAndTakenAtTheirPlaces) {
  auto menu = ok("new", {{"kind", "Menu"}});
  auto a = ok("new", {{"kind", "MenuItem"}, {"options", {{"id", "a"}, {"text", "A"}}}});
  auto b = ok("new", {{"kind", "MenuItem"}, {"options", {{"id", "b"}, {"text", "B"}}}});
  // `items` accepts a rid-and-kind pair, a bare rid (as in `prepend`), or an inline options object
  // (as in `insert`).
  ok("append", {{"rid", menu[0]}, {"items", {{a[0], "MenuItem"}}}});
  ok("prepend", {{"rid", menu[0]}, {"items", b[0]}});
  ok("insert", {{"rid", menu[0]}, {"items", {{{"id", "c"}, {"text", "C"}}}}, {"position", 1}});
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& ref : ok("items", {{"rid", menu[0]}}))
      out.push_back(ok("text", {{"rid", ref[0]}}).get<std::string>());
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(ok("remove_at", {{"rid", menu[0]}, {"position", 1}})[1], "MenuItem");
  // An out-of-range `remove_at` answers null instead of failing.
  EXPECT_EQ(ok("remove_at", {{"rid", menu[0]}, {"position", 5}}), nullptr);
  ok("remove", {{"rid", menu[0]}, {"item", a[0]}});
  EXPECT_EQ(ids(), std::vector<std::string>{"B"});
  EXPECT_EQ(fails("remove", {{"rid", menu[0]}, {"item", a[0]}}), "the item is not in this menu");
  // Five child-list changes: append, prepend, insert, `remove_at` 1 and remove each send one
  // `items_changed`. The out-of-range `remove_at` and the failing `remove` send none.
  EXPECT_EQ(platform->relaid.size(), 5u);
}

// Argument errors name the offending argument and wrap the inner reason, including the accelerator
// parser's message word for word.
TEST_F(MenuCommands, BadOptionsAndAcceleratorsAreArgumentErrors) {
  EXPECT_EQ(fails("new", {{"kind", "Gadget"}}),
            "invalid args `kind` for command `new`: unknown kind `Gadget`");
  EXPECT_EQ(fails("new", {{"kind", "MenuItem"}, {"options", {{"text", 3}}}}),
            "invalid args `options` for command `new`: `text` must be a string");
  EXPECT_EQ(fails("new", {{"kind", "MenuItem"}, {"options", {{"accelerator", "Ctrl+Shift"}}}}),
            "invalid args `options` for command `new`: invalid accelerator `Ctrl+Shift`: no key");
  EXPECT_EQ(fails("new", {{"kind", "Predefined"}, {"options", {{"item", "Teleport"}}}}),
            "invalid args `options` for command `new`: unknown predefined item `Teleport`");
  auto item = ok("new", {{"kind", "MenuItem"}, {"options", {{"text", "X"}}}});
  EXPECT_EQ(fails("set_accelerator", {{"rid", item[0]}, {"accelerator", "Ctrl+Nope"}}),
            "invalid args `accelerator` for command `set_accelerator`: invalid accelerator "
            "`Ctrl+Nope`: unknown key `Nope`");
  // A null accelerator clears it and is accepted.
  ok("set_accelerator", {{"rid", item[0]}, {"accelerator", nullptr}});
}

// Submenus nested `levels` deep below the top item, each also given as an `append` entry.
nlohmann::json nested_options(int levels) {
  nlohmann::json options = {{"text", "leaf"}};
  // Wraps the options built so far as the only item of a new level, so `levels` counts the leaf
  // too. For example, `nested_options(3)` is level, then level, then leaf.
  for (int i = 1; i < levels; ++i) options = {{"text", "level"}, {"items", {std::move(options)}}};
  return options;
}

// Depth 64, counting the top, is accepted. Depth 65 gets the same message from `new` and from
// `append`.
TEST_F(MenuCommands, NestingIsBoundedAt64Levels) {
  const std::string too_deep = "menu items are nested deeper than 64 levels";
  auto top = ok("new", {{"kind", "Submenu"}, {"options", nested_options(64)}});
  auto level = top;
  // Steps 63 times through the first child to reach the leaf.
  for (int i = 1; i < 64; ++i) level = ok("items", {{"rid", level[0]}})[0];
  EXPECT_EQ(ok("text", {{"rid", level[0]}}), "leaf");
  // The leaf has no `items`, so it became a plain MenuItem.
  EXPECT_EQ(level[1], "MenuItem");

  EXPECT_EQ(fails("new", {{"kind", "Submenu"}, {"options", nested_options(65)}}),
            "invalid args `options` for command `new`: " + too_deep);
  EXPECT_EQ(fails("append", {{"rid", top[0]}, {"items", {nested_options(65)}}}),
            "invalid args `items` for command `append`: " + too_deep);
  // Far deeper than any stack would take were each level read, copied or printed by its own
  // call: as items, as an About item's metadata, and as an item's kind.
  auto deep = [] {
    nlohmann::json value = nlohmann::json::array();
    // Built in a loop, moving the inner value each round, so building the test input needs no
    // recursion and no copies.
    for (int i = 0; i < 200000; ++i) value = nlohmann::json::array({std::move(value)});
    return value;
  };
  EXPECT_EQ(fails("new", {{"kind", "Submenu"}, {"options", nested_options(200000)}}),
            "invalid args `options` for command `new`: " + too_deep);
  EXPECT_EQ(fails("new", {{"kind", "Predefined"}, {"options", {{"item", {{"About", deep()}}}}}}),
            "invalid args `options` for command `new`: " + too_deep);
  // An array given as a kind is refused as an unknown kind before its depth matters, and the
  // message names only its JSON type.
  EXPECT_EQ(fails("append", {{"rid", top[0]}, {"items", {{{"kind", deep()}}}}}),
            "invalid args `items` for command `append`: unknown item kind array");
}

// `set_as_app_menu` puts the default menu on every window the platform lists, in its order. The
// two `_for_nsapp` commands answer null here. `set_as_window_menu` is refused for a Submenu.
TEST_F(MenuCommands, AppMenuGoesOnEveryWindowAndOtherPlatformsMenusDoNothing) {
  auto menu = ok("create_default", nlohmann::json::object());
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", menu[0]}}), nullptr);
  ASSERT_EQ(platform->bars.size(), 2u);
  EXPECT_EQ(platform->bars[0].first, "main");
  EXPECT_EQ(platform->bars[1].first, "other");
  // The default menu's third top-level entry is a Submenu.
  auto submenu = ok("items", {{"rid", menu[0]}})[2];
  EXPECT_EQ(ok("set_as_windows_menu_for_nsapp", {{"rid", submenu[0]}}), nullptr);
  EXPECT_EQ(ok("set_as_help_menu_for_nsapp", {{"rid", submenu[0]}}), nullptr);
  EXPECT_EQ(fails("set_as_window_menu", {{"rid", submenu[0]}}),
            "`set_as_window_menu` does not apply to a Submenu");
  // `at` takes x and y. The fractional y reaches the platform unchanged.
  ok("popup", {{"rid", submenu[0]}, {"at", {{"x", 5}, {"y", 7.5}}}});
  ASSERT_EQ(platform->popups.size(), 1u);
  EXPECT_EQ(platform->popups[0]->y, 7.5);
}

}  // namespace
}  // namespace qm::shell::core
