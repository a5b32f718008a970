/*
 * Converts GTK's logical geometry into physical pixels for the window and webview queries, and
 * keeps the registry of windows that the shell's commands and native events look up by label. Each
 * WindowEntry is owned by GtkWindows through a unique_ptr, so pointers from add and find stay
 * valid until remove erases that label. Sizes, positions and monitors are multiplied by the
 * integer GTK scale factor of the widget, monitor or pointer they come from. Theme answers come
 * from the window's own setting first, then GTK_THEME, then GtkSettings.
 */
#include "shell/gtk/gtk_windows.hpp"

#include <algorithm>

#include "shell/core/devtools.hpp"
#include "shell/gtk/file_drop.hpp"
#include "web/ascii.hpp"

namespace qm::shell::gtk {

namespace {

// Logical to physical by the integer scale, keeping the sign: x = -40 at scale 2 gives -80.
std::int32_t physical(int logical, int scale) {
  return logical * scale;
}

// Clamps at zero before the unsigned cast so a negative product becomes 0 rather than a huge
// extent; 800 at scale 2 gives 1600.
std::uint32_t physical_extent(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(0, logical * scale));
}

// Geometry is the whole monitor and the work area is what GDK leaves for windows; both are scaled
// by this monitor's own factor. A monitor without a model keeps the default name.
core::MonitorInfo monitor_info(GdkMonitor* m) {
  GdkRectangle area, work;
  gdk_monitor_get_geometry(m, &area);
  gdk_monitor_get_workarea(m, &work);
  const int scale = gdk_monitor_get_scale_factor(m);
  core::MonitorInfo info;
  if (const char* model = gdk_monitor_get_model(m)) info.name = model;
  info.size = {physical_extent(area.width, scale), physical_extent(area.height, scale)};
  info.position = {physical(area.x, scale), physical(area.y, scale)};
  info.work_size = {physical_extent(work.width, scale), physical_extent(work.height, scale)};
  info.work_position = {physical(work.x, scale), physical(work.y, scale)};
  info.scale_factor = scale;
  return info;
}

// Case-insensitive suffix test: "Adwaita:dark" and "Adwaita-Dark" count as dark, "Adwaita" does
// not.
bool names_dark(std::string_view theme) {
  const std::string name = web::ascii_lowercase(theme);
  return name.ends_with(":dark") || name.ends_with("-dark");
}

core::Theme system_theme() {
  // GTK_THEME overrides the settings' theme for this process ("Adwaita:dark").
  if (const char* forced = g_getenv("GTK_THEME"))
    return names_dark(forced) ? core::Theme::Dark : core::Theme::Light;
  // Either the dark-preference flag or a dark theme name is enough; g_autofree frees the name
  // string that g_object_get hands back.
  gboolean prefer_dark = FALSE;
  g_autofree gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &name, nullptr);
  return prefer_dark || (name && names_dark(name)) ? core::Theme::Dark : core::Theme::Light;
}

}  // namespace

WindowEntry::WindowEntry() = default;
WindowEntry::~WindowEntry() = default;

// A per-window theme from the settings wins; when it is unset, the system is asked again on every
// call, so a system change shows in the next answer.
core::Theme window_theme(const WindowEntry& w) {
  if (w.theme) return *w.theme == config::Theme::Dark ? core::Theme::Dark : core::Theme::Light;
  return system_theme();
}

// gtk_window_get_size reports logical units, which are scaled by the window's factor.
core::PhysicalSize inner_size(const WindowEntry& w) {
  int width = 0, height = 0;
  gtk_window_get_size(w.window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
  return {physical_extent(width, scale), physical_extent(height, scale)};
}

core::PhysicalPosition outer_position(const WindowEntry& w) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
  // Before the window is realised there is no GdkWindow, and the default position is returned.
  if (!gw) return {};
  GdkRectangle frame;
  gdk_window_get_frame_extents(gw, &frame);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
  return {physical(frame.x, scale), physical(frame.y, scale)};
}

WindowEntry* GtkWindows::add(const config::WindowSettings& s, GtkWindow* window,
                             WebKitWebView* view) {
  // Copies only the fields that come from the settings; bus, drop and the last-reported geometry
  // keep their defaults for the caller to fill. The vector holds pointers, so its growth moves no
  // entry.
  auto entry = std::make_unique<WindowEntry>();
  entry->label = s.label;
  entry->window = window;
  entry->view = view;
  entry->devtools = core::devtools_enabled(s);
  entry->maximizable = s.maximizable;
  entry->minimizable = s.minimizable;
  entry->theme = s.theme;
  entry->activity_name = s.activity_name;
  entries_.push_back(std::move(entry));
  return entries_.back().get();
}

void GtkWindows::remove(std::string_view label) {
  // Erases every entry with that label, destroying its FileDrop and its bus reference; pointers
  // taken earlier from add or find for it no longer point to a live entry.
  std::erase_if(entries_, [&](const auto& e) { return e->label == label; });
}

WindowEntry* GtkWindows::find(std::string_view label) const {
  // Linear scan; if labels repeat, the first entry with the label wins.
  for (const auto& e : entries_)
    if (e->label == label) return e.get();
  return nullptr;
}

std::vector<std::string> GtkWindows::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& e : entries_) labels.push_back(e->label);
  return labels;
}

std::optional<core::WindowFacts> GtkWindows::window(std::string_view label) const {
  const WindowEntry* w = find(label);
  if (!w) return std::nullopt;
  GtkWidget* widget = GTK_WIDGET(w->window);
  GdkWindow* gw = gtk_widget_get_window(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  core::WindowFacts f;
  f.title = gtk_window_get_title(w->window) ? gtk_window_get_title(w->window) : "";
  f.inner_size = inner_size(*w);
  f.scale_factor = scale;
  f.theme = window_theme(*w);
  f.activity_name = w->activity_name;
  // The inner position is the client area's origin and the outer one is the frame's; both need the
  // realised GdkWindow, so an unrealised window reports default positions and an outer size equal
  // to its inner size.
  if (gw) {
    int x = 0, y = 0;
    gdk_window_get_origin(gw, &x, &y);
    f.inner_position = {physical(x, scale), physical(y, scale)};
    GdkRectangle frame;
    gdk_window_get_frame_extents(gw, &frame);
    f.outer_position = {physical(frame.x, scale), physical(frame.y, scale)};
    f.outer_size = {physical_extent(frame.width, scale), physical_extent(frame.height, scale)};
    // With no monitor found for the window, monitor stays unset.
    if (GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw))
      f.monitor = monitor_info(m);
    const GdkWindowState state = gdk_window_get_state(gw);
    // Each flag is one bit of the GDK state mask.
    f.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
    f.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
    f.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    f.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
  } else {
    f.outer_size = f.inner_size;
  }
  f.closable = gtk_window_get_deletable(w->window);
  f.decorated = gtk_window_get_decorated(w->window);
  f.enabled = gtk_widget_get_sensitive(widget);
  f.focused = gtk_window_is_active(w->window);
  f.resizable = gtk_window_get_resizable(w->window);
  // GTK cannot take the maximise button away alone: it goes with resizing.
  f.maximizable = w->maximizable && f.resizable;
  f.minimizable = w->minimizable;
  f.visible = gtk_widget_get_visible(widget);
  return f;
}

std::vector<core::MonitorInfo> GtkWindows::monitors() const {
  std::vector<core::MonitorInfo> all;
  GdkDisplay* d = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i)
    all.push_back(monitor_info(gdk_display_get_monitor(d, i)));
  return all;
}

std::optional<core::MonitorInfo> GtkWindows::primary_monitor() const {
  GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default());
  if (!m) return std::nullopt;
  return monitor_info(m);
}

// The pointer position is logical across the display and is scaled by the monitor under it, or by
// 1 when no monitor is found there: 100 on a scale-2 monitor reports 200.
std::pair<double, double> GtkWindows::cursor_position() const {
  GdkDisplay* d = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
  double x = 0, y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(d, static_cast<int>(x), static_cast<int>(y));
  const int scale = m ? gdk_monitor_get_scale_factor(m) : 1;
  return {x * scale, y * scale};
}

void GtkWindows::set_maximized(std::string_view label, bool maximized) {
  // Unknown labels are ignored.
  if (WindowEntry* w = find(label)) {
    if (maximized) {
      gtk_window_maximize(w->window);
    } else {
      gtk_window_unmaximize(w->window);
    }
  }
}

std::vector<core::WebviewFacts> GtkWindows::webviews() const {
  std::vector<core::WebviewFacts> all;
  // Each window carries one view, so its label names both the window and the webview; geometry is
  // the view's GTK allocation, scaled by the view's factor.
  for (const auto& e : entries_) {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(e->view), &a);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(e->view));
    all.push_back({e->label,
                   e->label,
                   {physical(a.x, scale), physical(a.y, scale)},
                   {physical_extent(a.width, scale), physical_extent(a.height, scale)},
                   e->devtools});
  }
  return all;
}

void GtkWindows::toggle_devtools(std::string_view webview_label) {
  WindowEntry* w = find(webview_label);
  if (!w) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->view);
  // An inspector that has its own web view is taken as open and is closed; otherwise it is shown.
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

}  // namespace qm::shell::gtk
