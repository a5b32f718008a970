#pragma once
// A menu tree exported as com.canonical.dbusmenu, the menu protocol of StatusNotifierItem hosts.
// Item ids are numbers given out as the host first sees each item; 0 is the root.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "shell/core/menu_model.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace qm::shell::gtk {

class DbusMenu {
 public:
  // `clicked` runs for an item the host reports as clicked.
  using Clicked = std::function<void(core::MenuNode&)>;

  DbusMenu(GDBusConnection* connection, std::string path, Clicked clicked);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  std::expected<void, std::string> export_object();
  void set_menu(std::shared_ptr<core::MenuNode> menu);
  // The tree changed somewhere: the host fetches the layout again.
  void changed();

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* name,
                          GError**, gpointer self);
  int id_of(const core::MenuNode& node);
  std::shared_ptr<core::MenuNode> node_of(int id) const;
  GVariant* layout(const std::shared_ptr<core::MenuNode>& node, int id, int depth);
  GVariant* properties(const core::MenuNode& node);

  ObjectRef<GDBusConnection> connection_;
  std::string path_;
  Clicked clicked_;
  guint registration_ = 0;
  std::shared_ptr<core::MenuNode> menu_;
  guint revision_ = 1;
  int next_id_ = 1;
  std::unordered_map<const core::MenuNode*, int> ids_;
  std::unordered_map<int, std::weak_ptr<core::MenuNode>> nodes_;
};

}  // namespace qm::shell::gtk
