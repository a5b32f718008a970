/*
 * Builds GTK menu widgets from MenuNode trees and keeps them in step with the nodes.
 * set_window_menu and popup call fill, which records each shell in shells_ and calls build_item
 * for each child; build_item records an ItemView in items_ and calls apply to copy text, state,
 * icon and accelerator onto the widget. item_changed reapplies the views of one node, and
 * items_changed empties and refills each shell showing a menu. Clicks reach on_activate, which
 * finds the view and goes through clicked to a predefined action or a bus event. Each widget's
 * destroy signal runs on_destroy, which drops its views from the lists.
 */
#include "shell/gtk/menu/gtk_menus.hpp"

#include <algorithm>

#include "shell/core/menu_events.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/menu/predefined_actions.hpp"

namespace qm::shell::gtk {

using core::MenuKind;
using core::MenuNode;

// One widget showing one item; `window` is where it was chosen from ("" for none).
struct GtkMenus::ItemView {
  // Shared with the menu model, so the node outlives every widget that shows it; apply reads it
  // each time.
  std::shared_ptr<MenuNode> node;
  GtkWidget* item = nullptr;
  GtkWidget* label = nullptr;  // null for separators
  GtkWidget* image = nullptr;
  std::string window;
  GtkAccelGroup* accel = nullptr;  // the menu bar's, which makes accelerators work
  // The keyval and modifiers last bound on accel, kept so apply can remove exactly that pair
  // before binding a new one; 0 means nothing is bound.
  guint key = 0;
  GdkModifierType mods{};
};

// A menu bar, popup or submenu widget holding a node's items.
struct GtkMenus::ShellView {
  // Kept so items_changed can refill this same shell with the node, window and accelerator group
  // it was first filled with.
  std::shared_ptr<MenuNode> node;
  GtkWidget* shell = nullptr;
  std::string window;
  // Null for popups, so their items show accelerator labels but bind no keys.
  GtkAccelGroup* accel = nullptr;
};

// One per toplevel: set_window_menu destroys the existing bar for a toplevel before adding a new
// one.
struct GtkMenus::Bar {
  std::string window;
  GtkWidget* bar = nullptr;
  // Added to the toplevel in set_window_menu and removed from it in on_destroy when the bar goes.
  ObjectRef<GtkAccelGroup> accel;
  GtkWindow* toplevel = nullptr;
};

namespace {

constexpr int kIconSize = 16;

// Maps core modifier bits to GDK masks, with Alt as GDK_MOD1_MASK; e.g. kControl|kShift gives
// GDK_CONTROL_MASK|GDK_SHIFT_MASK, and bits not listed are dropped.
GdkModifierType gdk_modifiers(unsigned m) {
  unsigned out = 0;
  if (m & core::kShift) out |= GDK_SHIFT_MASK;
  if (m & core::kControl) out |= GDK_CONTROL_MASK;
  if (m & core::kAlt) out |= GDK_MOD1_MASK;
  if (m & core::kSuper) out |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(out);
}

// Returns a new 16x16 pixbuf the caller owns, or null for an empty image; RGBA rows are width*4
// bytes, so a 32x32 image reads 128-byte rows and is then scaled down.
GdkPixbuf* icon_pixbuf(const core::RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return nullptr;
  g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  g_autoptr(GdkPixbuf) pb =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  // Already the right size: steal the pointer so g_autoptr does not release the pixbuf being
  // returned; otherwise the scaled copy is returned and pb is released at scope end.
  if (image.width == kIconSize && image.height == kIconSize)
    return GDK_PIXBUF(g_steal_pointer(&pb));
  return gdk_pixbuf_scale_simple(pb, kIconSize, kIconSize, GDK_INTERP_BILINEAR);
}

// The content box of a menu bar: the bar above the webview, made the first time.
GtkBox* content_box(WindowEntry& w) {
  // A box child means a bar was added before; otherwise the view is the window's direct child and
  // is moved into a new vertical box.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(w.window));
  if (GTK_IS_BOX(child)) return GTK_BOX(child);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  {
    g_autoptr(GtkWidget) view = GTK_WIDGET(g_object_ref(w.view));  // kept while it moves
    gtk_container_remove(GTK_CONTAINER(w.window), view);
    // Packed at the end with expand and fill, so the view takes the remaining space and a bar
    // packed at the start sits above it.
    gtk_box_pack_end(GTK_BOX(box), view, TRUE, TRUE, 0);
  }
  gtk_container_add(GTK_CONTAINER(w.window), box);
  gtk_widget_show(box);
  return GTK_BOX(box);
}

// A synthetic button press: GTK grabs the pointer for a popup only with a trigger event.
GdkEvent* trigger_event(GdkWindow* window, GdkDevice* pointer) {
  // The caller frees the event with gdk_event_free after popping up; the reference taken on window
  // belongs to the event.
  GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
  e->button.window = GDK_WINDOW(g_object_ref(window));
  e->button.send_event = TRUE;
  e->button.time = GDK_CURRENT_TIME;
  e->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(e, pointer);
  return e;
}

}  // namespace

GtkMenus::GtkMenus(std::shared_ptr<GtkWindows> windows, std::shared_ptr<core::EventBus> bus,
                   std::string app_name, std::function<void()> quit)
    : windows_(std::move(windows)),
      bus_(std::move(bus)),
      app_name_(std::move(app_name)),
      quit_(std::move(quit)) {}

// Every handler connected with this as data is disconnected, so a widget destroyed or activated
// after this object is gone does not reach a dangling pointer.
GtkMenus::~GtkMenus() {
  for (const auto& v : items_) g_signal_handlers_disconnect_by_data(v->item, this);
  for (const auto& v : shells_) g_signal_handlers_disconnect_by_data(v->shell, this);
  for (const auto& b : bars_) g_signal_handlers_disconnect_by_data(b->bar, this);
}

std::vector<std::string> GtkMenus::window_labels() const {
  return windows_->window_labels();
}

// Makes the widget for one node, records its view and returns it shown; the caller appends it to a
// shell. Separators get no label or image, so apply only sets their sensitivity.
GtkWidget* GtkMenus::build_item(const std::shared_ptr<MenuNode>& node, const std::string& window,
                                GtkAccelGroup* accel) {
  auto view = std::make_unique<ItemView>();
  view->node = node;
  view->window = window;
  view->accel = accel;
  if (node->kind == MenuKind::Predefined && node->predefined == core::Predefined::Separator) {
    view->item = gtk_separator_menu_item_new();
  } else {
    view->item = node->kind == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    view->image = gtk_image_new();
    // An accel label, so apply can show the accelerator beside the text.
    view->label = gtk_accel_label_new("");
    gtk_widget_set_hexpand(view->label, TRUE);
    gtk_label_set_xalign(GTK_LABEL(view->label), 0);
    // Ties the mnemonic to the item, so its underlined key activates the item.
    gtk_label_set_mnemonic_widget(GTK_LABEL(view->label), view->item);
    gtk_box_pack_start(GTK_BOX(box), view->image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), view->label, TRUE, TRUE, 0);
    gtk_widget_show(box);
    gtk_widget_show(view->label);
    gtk_container_add(GTK_CONTAINER(view->item), box);
    // Submenus are filled recursively with the same window and group, so nested items bind their
    // keys on the bar's group too; a submenu item itself gets no activate handler.
    if (node->kind == MenuKind::Submenu) {
      GtkWidget* sub = gtk_menu_new();
      fill(sub, node, window, accel);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(view->item), sub);
    } else {
      // Connected after the default handler, so for a check item clicked reads the state GTK has
      // already toggled.
      g_signal_connect_after(view->item, "activate", G_CALLBACK(on_activate), this);
    }
  }
  g_signal_connect(view->item, "destroy", G_CALLBACK(on_destroy), this);
  gtk_widget_show(view->item);
  GtkWidget* item = view->item;
  items_.push_back(std::move(view));
  // Applied last, so text, state, icon and accelerator come from the node as it is now.
  apply(*items_.back());
  return item;
}

void GtkMenus::fill(GtkWidget* shell, const std::shared_ptr<MenuNode>& menu,
                    const std::string& window, GtkAccelGroup* accel) {
  // A shell is registered once: items_changed refills a known shell and must not add a second view
  // or destroy handler.
  bool known = std::ranges::any_of(shells_, [&](const auto& v) { return v->shell == shell; });
  if (!known) {
    shells_.push_back(std::make_unique<ShellView>(ShellView{menu, shell, window, accel}));
    g_signal_connect(shell, "destroy", G_CALLBACK(on_destroy), this);
  }
  for (const auto& item : menu->items) {
    // Predefined items for which shown_here is false get no widget.
    if (item->kind == MenuKind::Predefined && !core::shown_here(item->predefined)) continue;
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_item(item, window, accel));
  }
}

void GtkMenus::apply(ItemView& v) {
  const MenuNode& n = *v.node;
  gtk_widget_set_sensitive(v.item, n.enabled);
  // Separators stop here, after sensitivity.
  if (!v.label) return;
  gtk_label_set_text_with_mnemonic(GTK_LABEL(v.label), core::mnemonic_label(n.text).c_str());
  if (n.kind == MenuKind::Check) {
    // Setting the state emits activate on the item; blocking on_activate keeps a model update from
    // being sent as a user click.
    g_signal_handlers_block_by_func(v.item, reinterpret_cast<gpointer>(on_activate), this);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(v.item), n.checked);
    g_signal_handlers_unblock_by_func(v.item, reinterpret_cast<gpointer>(on_activate), this);
  }
  // A node without an icon, or with an empty image, hides the image.
  g_autoptr(GdkPixbuf) pb = n.icon ? icon_pixbuf(n.icon->image) : nullptr;
  if (pb) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(v.image), pb);
    gtk_widget_show(v.image);
  } else {
    gtk_widget_hide(v.image);
  }
  // The old pair is removed first, so changing an accelerator does not leave the old key bound.
  if (v.accel && v.key) gtk_widget_remove_accelerator(v.item, v.accel, v.key, v.mods);
  // Keys are looked up by name, e.g. "q" gives GDK_KEY_q; an unknown name yields VoidSymbol, which
  // the next line turns into 0, meaning none.
  v.key = n.accelerator ? gdk_keyval_from_name(n.accelerator->key.c_str()) : 0;
  if (v.key == GDK_KEY_VoidSymbol) v.key = 0;
  v.mods = n.accelerator ? gdk_modifiers(n.accelerator->modifiers) : GdkModifierType{};
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(v.label), v.key, v.mods);
  // Bound only when the item belongs to a bar with a group and the key is known.
  if (v.accel && v.key)
    gtk_widget_add_accelerator(v.item, "activate", v.accel, v.key, v.mods, GTK_ACCEL_VISIBLE);
}

std::expected<void, std::string> GtkMenus::set_window_menu(std::string_view window,
                                                           std::shared_ptr<MenuNode> menu) {
  WindowEntry* w = windows_->find(window);
  if (!w) return std::unexpected("window `" + std::string(window) + "` not found");
  // Made on the first bar for this window; later calls reuse the box.
  GtkBox* box = content_box(*w);
  // Bars are matched by toplevel, so setting a window's menu again replaces its bar instead of
  // stacking a second one.
  if (auto old = std::ranges::find(bars_, w->window, &Bar::toplevel); old != bars_.end())
    gtk_widget_destroy((*old)->bar);  // its destroy handler forgets it
  auto bar = std::make_unique<Bar>();
  bar->window = std::string(window);
  bar->toplevel = w->window;
  bar->bar = gtk_menu_bar_new();
  bar->accel.reset(gtk_accel_group_new());
  // Adding the bar's group to the window makes its accelerators fire while the window has focus.
  gtk_window_add_accel_group(w->window, bar->accel.get());
  g_signal_connect(bar->bar, "destroy", G_CALLBACK(on_destroy), this);
  fill(bar->bar, menu, bar->window, bar->accel.get());
  gtk_box_pack_start(box, bar->bar, FALSE, FALSE, 0);
  // The view was packed at the end; position 0 puts the bar above it.
  gtk_box_reorder_child(box, bar->bar, 0);
  gtk_widget_show(bar->bar);
  bars_.push_back(std::move(bar));
  return {};
}

// Fails for an unknown window, or for one that is hidden or has no GdkWindow yet.
std::expected<void, std::string> GtkMenus::popup(std::shared_ptr<MenuNode> menu,
                                                 std::string_view window,
                                                 std::optional<core::MenuPoint> at) {
  WindowEntry* w = windows_->find(window);
  if (!w) return std::unexpected("window `" + std::string(window) + "` not found");
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->window));
  if (!gw || !gtk_widget_get_visible(GTK_WIDGET(w->window)))
    return std::unexpected("window `" + std::string(window) + "` is not shown");
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gw)));
  // A 1x1 rectangle at the point, in coordinates of the window's GdkWindow; without a point, the
  // pointer's current position there is used.
  GdkRectangle rect{0, 0, 1, 1};
  if (at) {
    rect.x = static_cast<int>(at->x);
    rect.y = static_cast<int>(at->y);
  } else {
    gdk_window_get_device_position(gw, pointer, &rect.x, &rect.y, nullptr);
  }
  GtkWidget* shell = gtk_menu_new();
  // No accelerator group, so popup items bind no keys.
  fill(shell, menu, std::string(window), nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(shell), GTK_WIDGET(w->window), nullptr);
  // An item's activation comes after the menu's deactivation: destroy it once both are done.
  g_signal_connect(shell, "deactivate", G_CALLBACK(+[](GtkMenuShell* s, gpointer) {
                     post_to_main([m = std::shared_ptr<GtkMenuShell>(ref_object(s))] {
                       gtk_widget_destroy(GTK_WIDGET(m.get()));
                     });
                   }),
                   nullptr);
  GdkEvent* trigger = trigger_event(gw, pointer);
  gtk_menu_popup_at_rect(GTK_MENU(shell), gw, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger);
  gdk_event_free(trigger);
  // A popup that did not appear (its grab failed) is destroyed at once, which removes its views
  // through on_destroy.
  if (!gtk_widget_get_visible(shell)) {
    gtk_widget_destroy(shell);
    return std::unexpected("the menu could not be shown: the pointer is held elsewhere");
  }
  return {};
}

void GtkMenus::item_changed(const MenuNode& item) {
  // One node can be shown by several widgets (a bar and a popup), so every matching view is
  // reapplied.
  for (const auto& v : items_)
    if (v->node.get() == &item) apply(*v);
  if (also_changed_) also_changed_();
}

void GtkMenus::items_changed(const MenuNode& menu) {
  // Rebuilding destroys widgets, which takes views out of shells_: collect the shells first.
  std::vector<ObjectRef<GtkWidget>> shells;
  // Each shell is held by a reference while it is rebuilt.
  for (const auto& v : shells_)
    if (v->node.get() == &menu) shells.push_back(ref_object(v->shell));
  for (const auto& kept : shells) {
    GtkWidget* shell = kept.get();
    // Looked up again because an earlier rebuild may have destroyed this shell, e.g. a submenu
    // inside a shell already refilled; such shells are skipped.
    auto view = std::ranges::find(shells_, shell, &ShellView::shell);
    if (view == shells_.end()) continue;
    auto node = (*view)->node;
    std::string window = (*view)->window;
    GtkAccelGroup* accel = (*view)->accel;
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(shell));
    // Each destroyed child runs on_destroy, dropping its item view and any nested submenu views.
    for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
    // fill finds the shell already registered, so it only appends the new items.
    fill(shell, node, window, accel);
  }
  if (also_changed_) also_changed_();
}

// The clicked view is skipped: its widget already shows the new state.
void GtkMenus::sync_checks(const MenuNode& item, const ItemView* except) {
  for (const auto& v : items_)
    if (v->node.get() == &item && v.get() != except) apply(*v);
}

void GtkMenus::activate(MenuNode& item, std::string_view window) {
  if (item.kind == MenuKind::Check) {
    // The tray's menu has no widget to flip the state: flip it here.
    item.checked = !item.checked;
    sync_checks(item, nullptr);
    if (also_changed_) also_changed_();
  }
  if (item.kind == MenuKind::Predefined) {
    WindowEntry* w = windows_->find(window);
    // With no matching window, e.g. a tray menu, the first window entry is used, and null only
    // when none is left.
    if (!w && !windows_->entries().empty()) w = windows_->entries().front().get();
    // Predefined items run their action and send no bus event.
    run_predefined(item, {w, app_name_, quit_});
    return;
  }
  core::emit_menu_event(*bus_, item.id, window);
}

void GtkMenus::clicked(ItemView& v) {
  // What follows may destroy the view (a predefined item closing its window).
  auto node = v.node;
  std::string window = v.window;
  if (node->kind == MenuKind::Check) {
    node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(v.item));
    sync_checks(*node, &v);
    if (also_changed_) also_changed_();
    // The event is sent here instead of through activate, which would flip the state a second
    // time.
    core::emit_menu_event(*bus_, node->id, window);
    return;
  }
  activate(*node, window);
}

void GtkMenus::on_activate(GtkMenuItem* item, gpointer self) {
  auto* menus = static_cast<GtkMenus*>(self);
  // A widget whose view was already erased is ignored.
  auto it = std::ranges::find(menus->items_, GTK_WIDGET(item), &ItemView::item);
  if (it != menus->items_.end()) menus->clicked(**it);
}

// The widget may be an item, a shell or a bar; a bar is also in shells_ because fill registered
// it, so both entries go.
void GtkMenus::on_destroy(GtkWidget* widget, gpointer self) {
  auto* menus = static_cast<GtkMenus*>(self);
  std::erase_if(menus->items_, [&](const auto& v) { return v->item == widget; });
  std::erase_if(menus->shells_, [&](const auto& v) { return v->shell == widget; });
  std::erase_if(menus->bars_, [&](const auto& b) {
    if (b->bar != widget) return false;
    // The bar's group is taken off its toplevel, so a replaced bar's keys stop working.
    gtk_window_remove_accel_group(b->toplevel, b->accel.get());
    return true;
  });
}

}  // namespace qm::shell::gtk
