// "Inspect Element" in the page's context menu follows the developer tools setting.
#include "shell/gtk/inspect_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::shell::gtk {
namespace {

// A menu written as text: "-" a separator, "inspect", "back", "reload", "copy", and "own" an
// item of the shell's (no stock action).
WebKitContextMenu* menu_of(const std::vector<std::string>& items) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (const auto& name : items) {
    WebKitContextMenuItem* item = nullptr;
    if (name == "-") {
      item = webkit_context_menu_item_new_separator();
    } else if (name == "own") {
      g_autoptr(GSimpleAction) action = g_simple_action_new("own", nullptr);
      item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), "Own", nullptr);
    } else {
      const auto action = name == "inspect"  ? WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT
                          : name == "back"   ? WEBKIT_CONTEXT_MENU_ACTION_GO_BACK
                          : name == "reload" ? WEBKIT_CONTEXT_MENU_ACTION_RELOAD
                                             : WEBKIT_CONTEXT_MENU_ACTION_COPY;
      item = webkit_context_menu_item_new_from_stock_action(action);
    }
    webkit_context_menu_append(menu, item);
  }
  return menu;
}

std::vector<std::string> items_of(WebKitContextMenu* menu) {
  std::vector<std::string> out;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      out.push_back("-");
      continue;
    }
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        out.push_back("inspect");
        break;
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        out.push_back("back");
        break;
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        out.push_back("reload");
        break;
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        out.push_back("copy");
        break;
      default:
        out.push_back("own");
    }
  }
  return out;
}

TEST(InspectMenu, OfferedOnlyWithDeveloperTools) {
  using Items = std::vector<std::string>;
  struct Case {
    Items menu;
    bool devtools;
    Items shown;
  };
  const Case cases[] = {
      // The engine's page menu: Inspect Element last, after a separator.
      {{"back", "reload", "-", "inspect"}, false, {"back", "reload"}},
      {{"back", "reload", "-", "inspect"}, true, {"back", "reload", "-", "inspect"}},
      // The shell's own items after it keep their one separator.
      {{"back", "-", "inspect", "-", "own"}, false, {"back", "-", "own"}},
      // A separator with items on both sides stays.
      {{"copy", "-", "inspect", "reload"}, false, {"copy", "-", "reload"}},
      {{"inspect"}, false, {}},
      {{"back", "reload"}, false, {"back", "reload"}},
  };
  for (const auto& c : cases) {
    WebKitContextMenu* menu = menu_of(c.menu);
    fit_inspect_element(menu, c.devtools);
    EXPECT_EQ(items_of(menu), c.shown)
        << testing::PrintToString(c.menu) << " devtools " << c.devtools;
    g_object_unref(menu);
  }
}

}  // namespace
}  // namespace qm::shell::gtk
