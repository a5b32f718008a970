/*
 * Turns GTK window signals and WebKit webview signals into named events on the window's event bus,
 * each addressed to the window's label. connect_window_events stores the bus in the WindowEntry
 * and registers per-window handlers with the entry as user data. watch_system_theme registers one
 * pair of settings handlers shared by all windows. window_gone emits the destroyed event and
 * disconnects the per-window handlers. Resize, move and theme events are sent only when the value
 * differs from the last one recorded in the entry.
 */
#include "shell/gtk/window_events.hpp"

#include "shell/core/native_events.hpp"
#include "shell/gtk/file_drop.hpp"

namespace qm::shell::gtk {

namespace {

namespace ev = core::native_event;

void emit(WindowEntry* w, std::string_view event, const nlohmann::json& payload) {
  w->bus->emit_to(core::EventTarget::window(w->label), event, payload);
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* e, gpointer data) {
  auto* w = static_cast<WindowEntry*>(data);
  const int scale = gtk_widget_get_scale_factor(widget);
  // configure-event gives sizes in logical pixels, and multiplying by the scale factor gives
  // physical ones: 800x600 at scale 2 is sent as 1600x1200.
  core::PhysicalSize size{static_cast<std::uint32_t>(e->width * scale),
                          static_cast<std::uint32_t>(e->height * scale)};
  core::PhysicalPosition position = outer_position(*w);
  // Size and position are each compared with the last value sent and emitted on their own, so a
  // move alone sends no resize.
  if (size != w->last_size) {
    w->last_size = size;
    emit(w, ev::kResize, core::to_json(size));
  }
  if (position != w->last_position) {
    w->last_position = position;
    emit(w, ev::kMove, core::to_json(position));
  }
  // FALSE lets other handlers and GTK's default handling see the event too.
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  emit(static_cast<WindowEntry*>(data), ev::kFocus, nullptr);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  emit(static_cast<WindowEntry*>(data), ev::kBlur, nullptr);
  return FALSE;
}

// Reported only: nothing a page may call can keep the window open.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  emit(static_cast<WindowEntry*>(data), ev::kCloseRequested, nullptr);
  return FALSE;
}

void on_scale(GObject*, GParamSpec*, gpointer data) {
  auto* w = static_cast<WindowEntry*>(data);
  emit(w, ev::kScaleChange,
       {{"scaleFactor", gtk_widget_get_scale_factor(GTK_WIDGET(w->window))},
        {"size", core::to_json(inner_size(*w))}});
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<WindowEntry*>(data);
  // Commit is the point where the old document is replaced, so the listeners it registered are
  // dropped then rather than at load start.
  if (event == WEBKIT_LOAD_COMMITTED) w->bus->forget_webview(w->label);
}

void on_theme_setting(GObject*, GParamSpec*, gpointer data) {
  for (const auto& w : static_cast<GtkWindows*>(data)->entries()) {
    core::Theme now = window_theme(*w);
    // Windows not yet connected have no bus; they are skipped without recording the theme, so
    // connect_window_events takes their first value.
    if (now == w->last_theme || !w->bus) continue;
    w->last_theme = now;
    emit(w.get(), ev::kThemeChanged, core::theme_name(now));
  }
}

}  // namespace

void connect_window_events(WindowEntry* w, std::shared_ptr<core::EventBus> bus, bool drag_drop) {
  w->bus = std::move(bus);
  w->last_theme = window_theme(*w);
  g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), w);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(on_focus_in), w);
  g_signal_connect(w->window, "focus-out-event", G_CALLBACK(on_focus_out), w);
  g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w);
  g_signal_connect(w->window, "notify::scale-factor", G_CALLBACK(on_scale), w);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w);
  if (drag_drop) enable_file_drop(w);
}

void watch_system_theme(GtkWindows* windows) {
  GtkSettings* settings = gtk_settings_get_default();
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting), windows);
  g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                   G_CALLBACK(on_theme_setting), windows);
}

void window_gone(WindowEntry* w) {
  // A window that was never connected has nothing to tell and no handlers to disconnect.
  if (!w->bus) return;
  emit(w, ev::kDestroyed, nullptr);
  w->bus->forget_webview(w->label);
  // Only handlers whose user data is this entry are disconnected, so no later signal reaches the
  // entry.
  g_signal_handlers_disconnect_by_data(w->window, w);
  g_signal_handlers_disconnect_by_data(w->view, w);
}

}  // namespace qm::shell::gtk
