/*
 * Turns files dragged onto a window's webview from another program into native events for that
 * window, keeping such drags from the page. The file list is asked for once per drag, on a motion
 * or at the drop. Drag-enter is reported only when the list arrives, later motions report
 * drag-over, and a drop that comes first waits for the list. A leave is put off to the main loop
 * so a drop right after it can cancel it, and FileDrop's flags carry this state between signals
 * until each drop or leave clears them.
 */
#include "shell/gtk/file_drop.hpp"

#include "shell/core/native_events.hpp"
#include "shell/gtk/gtk_windows.hpp"
#include "shell/gtk/main_loop.hpp"

namespace qm::shell::gtk {

namespace {

namespace ev = core::native_event;

GdkAtom uri_list() {
  return gdk_atom_intern_static_string("text/uri-list");
}

// Only drags from other programs that offer a list of addresses; drags inside the page stay
// the page's.
bool offers_files(GdkDragContext* ctx) {
  // Only drags begun inside this program have a source widget here, so those stay the page's.
  if (gtk_drag_get_source_widget(ctx)) return false;
  for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  return false;
}

nlohmann::json paths_json(const FileDrop& d) {
  return d.paths;
}

// Events go only to the webview window with this entry's label.
void emit(FileDrop& d, std::string_view event, nlohmann::json payload) {
  d.window->bus->emit_to({core::EventTarget::Kind::WebviewWindow, d.window->label}, event, payload);
}

void reset(FileDrop& d) {
  d.data_asked = d.entered = d.dropping = false;
  d.paths.clear();
}

// Logical to physical pixels: (100, 40) at scale 2 becomes (200, 80).
void set_position(FileDrop& d, GtkWidget* widget, int x, int y) {
  const int scale = gtk_widget_get_scale_factor(widget);
  d.position = {x * scale, y * scale};
}

// A motion or drop after a leave drops the pending leave, so the drag goes on.
void cancel_leave(FileDrop& d) {
  if (d.leave_source) g_source_remove(d.leave_source);
  d.leave_source = 0;
}

// Tells GTK the drop succeeded without deleting the source, then clears the state for the next
// drag.
void finish_drop(FileDrop& d, GdkDragContext* ctx, guint time) {
  emit(d, ev::kDragDrop, {{"paths", paths_json(d)}, {"position", core::to_json(d.position)}});
  gtk_drag_finish(ctx, TRUE, FALSE, time);
  reset(d);
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                   gpointer data) {
  // FALSE leaves other drags to the webview's own handler.
  if (!offers_files(ctx)) return FALSE;
  auto& d = *static_cast<FileDrop*>(data);
  cancel_leave(d);
  set_position(d, widget, x, y);
  if (d.entered) {
    emit(d, ev::kDragOver, {{"position", core::to_json(d.position)}});
  } else if (!d.data_asked) {
    d.data_asked = true;
    gtk_drag_get_data(widget, ctx, uri_list(), time);
  }
  // Each handled motion answers with a copy, so the source keeps its files.
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_data_received(GtkWidget* widget, GdkDragContext* ctx, gint, gint,
                      GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto& d = *static_cast<FileDrop*>(data);
  // A list not asked for here goes on to the webview.
  if (!d.data_asked) return;
  // Stopping the emission keeps the webview from acting on the file list too.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  d.data_asked = false;
  g_auto(GStrv) uris = gtk_selection_data_get_uris(selection);
  d.paths = file_paths_of_uris(uris);
  // A drop that came before the list ends here with the list just read, and no drag-enter is
  // reported for it.
  if (d.dropping) return finish_drop(d, ctx, time);
  d.entered = true;
  emit(d, ev::kDragEnter, {{"paths", paths_json(d)}, {"position", core::to_json(d.position)}});
}

// GTK sends drag-leave before drag-drop too, so a leave is only told if no drop follows it.
void on_leave(GtkWidget* widget, GdkDragContext* ctx, guint, gpointer data) {
  if (!offers_files(ctx)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  auto& d = *static_cast<FileDrop*>(data);
  cancel_leave(d);
  // The lambda holds d by reference; the destructor removes a pending source, so the lambda never
  // runs after d is gone.
  d.leave_source = post_to_main([&d] {
    d.leave_source = 0;
    if (d.dropping) return;
    if (d.entered) emit(d, ev::kDragLeave, nullptr);
    // Clearing data_asked here also makes a list that arrives after the leave be ignored.
    reset(d);
  });
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                 gpointer data) {
  if (!offers_files(ctx)) return FALSE;
  auto& d = *static_cast<FileDrop*>(data);
  cancel_leave(d);
  set_position(d, widget, x, y);
  if (d.entered) {
    finish_drop(d, ctx, time);
  } else {
    // Marked so the arriving list finishes the drop; asked for here if no motion already did.
    d.dropping = true;
    if (!d.data_asked) {
      d.data_asked = true;
      gtk_drag_get_data(widget, ctx, uri_list(), time);
    }
  }
  return TRUE;
}

}  // namespace

// Both the pending leave and the view's handlers hold this pointer, so both are undone.
FileDrop::~FileDrop() {
  if (leave_source) g_source_remove(leave_source);
  if (window && window->view) g_signal_handlers_disconnect_by_data(window->view, this);
}

std::vector<std::string> file_paths_of_uris(const gchar* const* uris) {
  std::vector<std::string> paths;
  for (auto u = uris; u && *u; ++u) {
    // Addresses that are not local files give null and are skipped; a null list gives an empty
    // vector.
    g_autofree gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) paths.emplace_back(path);
  }
  return paths;
}

void enable_file_drop(WindowEntry* w) {
  // Owned by the entry, so the handlers' data lives as long as it does; a second call destroys the
  // old one, which disconnects its handlers.
  w->drop = std::make_unique<FileDrop>();
  w->drop->window = w;
  GtkWidget* view = GTK_WIDGET(w->view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), w->drop.get());
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), w->drop.get());
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), w->drop.get());
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), w->drop.get());
}

}  // namespace qm::shell::gtk
