/*
 * Builds and keeps up the downloads panel: a frame with a header (title, Clear finished, Close)
 * above a scrolled list box of rows, newest first. show_row stores each row's state on the row
 * widget, so clearing can tell finished rows (Saved, Ended) from others; a single notice row
 * counts refused downloads. update_list runs after each change, setting whether Clear finished is
 * usable and hiding the frame once the list is empty. When a change hides or destroys the focused
 * control, the focus goes back to the web view. build_download_list must run first, and the
 * DownloadList must stay at its address while its widgets live, because handlers keep a pointer to
 * it.
 */
#include "shell/gtk/download_list.hpp"

#include <cstdio>

namespace qm::shell::gtk {

namespace {

constexpr const char* kStateKey = "qm-row-state";

// Reads the state that show_row stored as an int in the row's object data; only Saved and Ended
// count as finished.
bool finished(GtkWidget* row) {
  const auto state =
      static_cast<RowState>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(row), kStateKey)));
  return state == RowState::Saved || state == RowState::Ended;
}

void set_accessible_name(GtkWidget* widget, const std::string& name) {
  atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

void give_page_focus(DownloadList& list) {
  gtk_widget_grab_focus(GTK_WIDGET(list.view));
}

// Whether the keyboard focus is on widget or inside it.
bool holds_focus(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  // A widget whose toplevel is not a window yet has no focus to hold.
  GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

void update_list(DownloadList& list) {
  bool any = false;
  bool any_finished = false;
  g_autoptr(GList) rows = gtk_container_get_children(GTK_CONTAINER(list.rows));
  for (GList* r = rows; r; r = r->next) {
    any = true;
    // The refused-downloads notice counts as finished, so it alone makes Clear finished usable.
    if (GTK_WIDGET(r->data) == list.notice || finished(GTK_WIDGET(r->data))) any_finished = true;
  }
  gtk_widget_set_sensitive(list.clear, any_finished);
  // The frame hides only when the list box has no rows at all; a single running row keeps it
  // visible.
  if (!any && gtk_widget_get_visible(list.frame)) {
    // Focus is read before hiding, since hiding the frame takes it away.
    const bool focused = holds_focus(list.frame);
    gtk_widget_hide(list.frame);
    if (focused) give_page_focus(list);
  }
}

void clear_finished(DownloadList& list) {
  const bool focused = holds_focus(list.frame);
  g_autoptr(GList) rows = gtk_container_get_children(GTK_CONTAINER(list.rows));
  for (GList* r = rows; r; r = r->next) {
    GtkWidget* row = GTK_WIDGET(r->data);
    if (row == list.notice || finished(row)) gtk_widget_destroy(row);
  }
  // Matches the notice's destroy handler, so the next refusal starts a fresh notice counting from
  // 1.
  list.notice = nullptr;
  list.refused = 0;
  update_list(list);
  // The page gets the focus only when a destroyed row held it; focus on a remaining row or a
  // header button stays where it is.
  if (focused && !holds_focus(list.frame)) give_page_focus(list);
}

void on_clear_clicked(GtkButton*, gpointer data) {
  clear_finished(*static_cast<DownloadList*>(data));
}

void on_close_clicked(GtkButton*, gpointer data) {
  close_download_list(*static_cast<DownloadList*>(data));
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  // Only Escape closes the list; other keys go on to its children.
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  close_download_list(*static_cast<DownloadList*>(data));
  return TRUE;
}

#ifdef QUILLMERE_TEST_BUILD
// Test build: where each button of the list is, in window coordinates, so that tests click
// them as a user would.
void log_position(GtkWidget* button, GdkRectangle*, gpointer) {
  // Not yet placed (just shown): its size-allocate follows.
  if (!gtk_widget_get_mapped(button) || gtk_widget_get_allocated_width(button) <= 1) return;
  int x = 0, y = 0;
  GtkWidget* top = gtk_widget_get_toplevel(button);
  // The button's centre is translated into toplevel coordinates; when the translation fails,
  // nothing is logged.
  if (!gtk_widget_translate_coordinates(button, top, gtk_widget_get_allocated_width(button) / 2,
                                        gtk_widget_get_allocated_height(button) / 2, &x, &y)) {
    return;
  }
  const char* name = atk_object_get_name(gtk_widget_get_accessible(button));
  g_autofree gchar* line =
      g_strdup_printf("[test] download button %s at %d,%d\n", name ? name : "", x, y);
  // The last line logged is kept on the button, so a reallocation at the same place is not logged
  // twice.
  const auto* last = static_cast<const gchar*>(g_object_get_data(G_OBJECT(button), "qm-test-at"));
  if (g_strcmp0(last, line) == 0) return;
  std::fputs(line, stderr);
  // The line's ownership passes to the button's data, which frees it with g_free when replaced or
  // when the button goes.
  g_object_set_data_full(G_OBJECT(button), "qm-test-at", g_steal_pointer(&line), g_free);
  std::fflush(stderr);
}

// Scrolling moves rows without allocating them again.
void log_positions_within(GtkWidget* widget, gpointer) {
  if (GTK_IS_BUTTON(widget)) {
    log_position(widget, nullptr, nullptr);
  } else if (GTK_IS_CONTAINER(widget)) {
    // forall also visits internal children, so buttons nested inside rows and boxes are reached.
    gtk_container_forall(GTK_CONTAINER(widget), log_positions_within, nullptr);
  }
}

void on_scrolled(GtkAdjustment*, gpointer data) {
  log_positions_within(static_cast<DownloadList*>(data)->rows, nullptr);
}
#endif

GtkWidget* new_button(const char* label) {
  GtkWidget* b = gtk_button_new_with_mnemonic(label);
  gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
#ifdef QUILLMERE_TEST_BUILD
  // In test builds each button made here logs its place after every allocation.
  g_signal_connect(b, "size-allocate", G_CALLBACK(log_position), nullptr);
#endif
  return b;
}

}  // namespace

void build_download_list(DownloadList& list) {
  list.frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_name(list.frame, "qm-downloads");
  GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(header), 2);
  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(title), "<b>Downloads</b>");
  gtk_widget_set_margin_start(title, 6);
  list.clear = new_button("Clear finished");
  gtk_button_set_relief(GTK_BUTTON(list.clear), GTK_RELIEF_NONE);
  list.close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
  gtk_button_set_relief(GTK_BUTTON(list.close), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(list.close, "Close the downloads list (Esc)");
  set_accessible_name(list.close, "Close the downloads list");
#ifdef QUILLMERE_TEST_BUILD
  g_signal_connect(list.close, "size-allocate", G_CALLBACK(log_position), nullptr);
#endif
  gtk_box_pack_start(GTK_BOX(header), title, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(header), list.close, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(header), list.clear, FALSE, FALSE, 0);

  list.rows = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list.rows), GTK_SELECTION_NONE);
  set_accessible_name(list.rows, "Downloads");
  list.scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // GTK lets a scrolled window take the focus itself when nothing inside it can.
  set_accessible_name(list.scroller, "Downloads");
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(list.scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  // Natural height up to the maximum, then scrolling: the page keeps the rest of the window.
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(list.scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(list.scroller),
                                             kDownloadListMaxHeight);
  gtk_container_add(GTK_CONTAINER(list.scroller), list.rows);

  gtk_box_pack_start(GTK_BOX(list.frame), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                     FALSE, 0);
  gtk_box_pack_start(GTK_BOX(list.frame), header, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(list.frame), list.scroller, FALSE, FALSE, 0);
  // The engine hands the focus from the page to the rows; the header's buttons follow them,
  // before the focus goes round to the page again (by position they came first, and the
  // engine's hand-over skipped them).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GList* chain = g_list_append(g_list_append(nullptr, list.scroller), header);
  // The container keeps its own copy of the chain, so the list is freed right away; the call is
  // deprecated in GTK 3, hence the silenced warning.
  gtk_container_set_focus_chain(GTK_CONTAINER(list.frame), chain);
  g_list_free(chain);
#pragma GCC diagnostic pop
  gtk_widget_show_all(list.frame);
  // Children are shown once and no_show_all is set afterwards, so a window-wide show_all leaves
  // the panel hidden until a row or notice arrives.
  gtk_widget_set_no_show_all(list.frame, TRUE);
  gtk_widget_hide(list.frame);
  // Each handler receives &list, which must stay valid for as long as these widgets live.
  g_signal_connect(list.clear, "clicked", G_CALLBACK(on_clear_clicked), &list);
  g_signal_connect(list.close, "clicked", G_CALLBACK(on_close_clicked), &list);
  g_signal_connect(list.frame, "key-press-event", G_CALLBACK(on_key), &list);
#ifdef QUILLMERE_TEST_BUILD
  g_signal_connect(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(list.scroller)),
                   "value-changed", G_CALLBACK(on_scrolled), &list);
#endif
}

DownloadRow add_download_row(DownloadList& list) {
  DownloadRow r;
  r.row = gtk_list_box_row_new();
  // Rows themselves do nothing when activated; only their buttons act.
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(r.row), FALSE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 4);
  gtk_widget_set_margin_start(box, 4);
  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  r.name = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(r.name), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(r.name), 0);
  r.status = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(r.status), PANGO_ELLIPSIZE_END);
  gtk_label_set_xalign(GTK_LABEL(r.status), 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(r.status), "dim-label");
  gtk_box_pack_start(GTK_BOX(text), r.name, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(text), r.status, FALSE, FALSE, 0);
  r.progress = gtk_progress_bar_new();
  gtk_widget_set_valign(r.progress, GTK_ALIGN_CENTER);
  // The progress bar has a fixed width of 120 pixels and its natural height.
  gtk_widget_set_size_request(r.progress, 120, -1);
  r.save = new_button("_Save");
  r.discard = new_button("_Discard");
  r.cancel = new_button("Cancel");
  r.open = new_button("Open");
  r.reveal = new_button("Show in folder");
  gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
  for (GtkWidget* b : {r.progress, r.save, r.discard, r.cancel, r.open, r.reveal}) {
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(r.row), box);
  gtk_widget_show_all(r.row);
  // Every action button starts hidden; show_row later decides which ones the state shows.
  for (GtkWidget* b : {r.save, r.discard, r.cancel, r.open, r.reveal}) gtk_widget_hide(b);
  // The status line describes the row, and changes to it are the row's news.
  AtkObject* row_acc = gtk_widget_get_accessible(r.row);
  AtkObject* status_acc = gtk_widget_get_accessible(r.status);
  // The relations are set in both directions, so assistive tools can go from the row to its status
  // and back.
  atk_object_add_relationship(row_acc, ATK_RELATION_DESCRIBED_BY, status_acc);
  atk_object_add_relationship(status_acc, ATK_RELATION_DESCRIPTION_FOR, row_acc);
  atk_object_set_role(status_acc, ATK_ROLE_STATUSBAR);

  gtk_list_box_prepend(GTK_LIST_BOX(list.rows), r.row);  // newest first
  gtk_widget_show(list.frame);
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(list.scroller));
  // Scrolls to the top so that the new row, placed first, is in view.
  gtk_adjustment_set_value(v, gtk_adjustment_get_lower(v));
  update_list(list);
  return r;
}

void show_row(DownloadList& list, DownloadRow& r, RowState state, const std::string& name,
              const std::string& status) {
  r.state = state;
  // Stored on the widget so that finished() can read it during clearing, without the DownloadRow.
  g_object_set_data(G_OBJECT(r.row), kStateKey, GINT_TO_POINTER(static_cast<int>(state)));
  // Focus is read before buttons are hidden, because a hidden button no longer holds it.
  const bool focused = holds_focus(r.row);
  gtk_label_set_text(GTK_LABEL(r.name), name.c_str());
  gtk_widget_set_tooltip_text(r.name, name.c_str());
  // Starting and Running show the progress bar and Cancel, Asking shows Save and Discard, Saved
  // shows Open and Show in folder; any other state, such as Ended, shows none of them.
  gtk_widget_set_visible(r.progress, state == RowState::Running || state == RowState::Starting);
  gtk_widget_set_visible(r.save, state == RowState::Asking);
  gtk_widget_set_visible(r.discard, state == RowState::Asking);
  gtk_widget_set_visible(r.cancel, state == RowState::Running || state == RowState::Starting);
  gtk_widget_set_visible(r.open, state == RowState::Saved);
  gtk_widget_set_visible(r.reveal, state == RowState::Saved);
  set_accessible_name(r.save, "Save download " + name);
  set_accessible_name(r.discard, "Discard download " + name);
  set_accessible_name(r.cancel, "Cancel download " + name);
  set_accessible_name(r.open, "Open " + name);
  set_accessible_name(r.reveal, "Show " + name + " in its folder");
  set_accessible_name(r.progress, "Progress of " + name);
  set_accessible_name(r.row, name);
  // A fraction of -1 leaves the progress bar as it was.
  set_row_status(r, status, -1);
#ifdef QUILLMERE_TEST_BUILD
  log_positions_within(r.row, nullptr);
#endif
  // A control that held the focus and went (Cancel, Save) hands it to the page.
  if (focused && !holds_focus(r.row)) give_page_focus(list);
  update_list(list);
}

void set_row_status(DownloadRow& r, const std::string& status, double fraction) {
  const gchar* now = gtk_label_get_text(GTK_LABEL(r.status));
  // The label is set only when the text differs, so repeated progress calls with the same status
  // leave it untouched.
  if (!now || status != now) gtk_label_set_text(GTK_LABEL(r.status), status.c_str());
  // Negative fractions mean the bar keeps its current fraction.
  if (fraction >= 0) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(r.progress), fraction);
}

void remove_download_row(DownloadList& list, GtkWidget* row) {
  const bool focused = holds_focus(row);
  gtk_widget_destroy(row);
  update_list(list);
  // Focus goes to the page only while the frame is still visible; when update_list hid it,
  // update_list has already handed the focus over.
  if (focused && gtk_widget_get_visible(list.frame)) give_page_focus(list);
}

void note_refused_download(DownloadList& list, const std::string& reason) {
  // One notice row serves every refusal until it is destroyed, by clearing, by closing or
  // otherwise; its destroy handler then resets the pointer and the count.
  if (!list.notice) {
    list.notice = gtk_list_box_row_new();
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_widget_set_margin_start(label, 8);
    gtk_widget_set_margin_top(label, 6);
    gtk_widget_set_margin_bottom(label, 6);
    gtk_container_add(GTK_CONTAINER(list.notice), label);
    gtk_widget_show_all(list.notice);
    atk_object_set_role(gtk_widget_get_accessible(label), ATK_ROLE_STATUSBAR);
    gtk_list_box_prepend(GTK_LIST_BOX(list.rows), list.notice);
    g_signal_connect(list.notice, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* l = static_cast<DownloadList*>(data);
                       l->notice = nullptr;
                       l->refused = 0;
                     }),
                     &list);
  }
  ++list.refused;
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(list.notice));
  // For example, the third refusal reads "3 downloads refused. " followed by the latest reason;
  // earlier reasons are not kept.
  const std::string text = list.refused == 1
                               ? "1 download refused. " + reason
                               : std::to_string(list.refused) + " downloads refused. " + reason;
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  gtk_widget_show(list.frame);
  update_list(list);
}

void close_download_list(DownloadList& list) {
  g_autoptr(GList) rows = gtk_container_get_children(GTK_CONTAINER(list.rows));
  for (GList* r = rows; r; r = r->next) {
    GtkWidget* row = GTK_WIDGET(r->data);
    // Closing also discards finished rows and the notice; running and asking rows stay for the
    // next time the list is shown.
    if (row == list.notice || finished(row)) gtk_widget_destroy(row);
  }
  // Hidden even when rows remain; the next add_download_row or note_refused_download shows it
  // again.
  gtk_widget_hide(list.frame);
  // Closing from the keyboard or with a click both leave the user on the page.
  give_page_focus(list);
}

std::string progress_text(std::uint64_t received, std::uint64_t total, double bytes_per_second) {
  g_autofree gchar* got = g_format_size(received);
  std::string text = got;
  // A total of 0 stands for an unknown size, and then only the received size is shown.
  if (total) {
    g_autofree gchar* all = g_format_size(total);
    text += std::string(" of ") + all;
  }
  // A speed of zero or less is left out.
  if (bytes_per_second > 0) {
    g_autofree gchar* speed = g_format_size(static_cast<guint64>(bytes_per_second));
    text += std::string(", ") + speed + "/s";
  }
  return text;
}

}  // namespace qm::shell::gtk
