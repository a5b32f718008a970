/*
 * Adds a Site permissions item to the webview's context menu through a GSimpleAction. Activating
 * it opens a modal dialog that lists the shared ConsentStore's answers, with a Reset button on
 * each row. Reset forgets that answer in the store and redraws the list from the store. The state
 * struct is stored as the webview's object data and is freed with the webview, together with the
 * action's reference.
 */
#include "shell/gtk/consent/answers_dialog.hpp"

#include <cstdio>
#include <string>

#include "shell/core/consent_words.hpp"

namespace qm::shell::gtk {

namespace {

using core::ConsentKind;

constexpr const char* kAction = "consent-answers";

struct AnswersDialog {
  GtkWindow* window = nullptr;
  std::shared_ptr<ConsentStore> store;
  GSimpleAction* action = nullptr;  // owned
};

void test_log([[maybe_unused]] const std::string& text) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] site permissions %s\n", text.c_str());
  std::fflush(stderr);
#endif
}

// Declared ahead because on_reset redraws the list with it.
GtkWidget* fill(AnswersDialog* s, GtkWidget* list);

// One row's Reset: the answer goes, and the list is drawn again.
struct ResetRow {
  AnswersDialog* s;
  GtkWidget* list;
  std::string origin;
  ConsentKind kind;
};

void on_reset(GtkButton*, gpointer data) {
  // Copies: the row (and this data) goes with the list's redraw.
  const ResetRow r = *static_cast<ResetRow*>(data);
  // The store changes first, so the redraw below no longer lists this answer.
  r.s->store->forget(r.origin, r.kind);
  test_log("reset: " + std::string(core::consent_kind_name(r.kind)) + " " + r.origin);
  // Focus moves to the new first Reset. When no answer is left, nothing takes focus and the list
  // shows the placeholder line.
  if (GtkWidget* next = fill(r.s, r.list)) gtk_widget_grab_focus(next);
}

// Draws the list; returns the first Reset button, if any.
GtkWidget* fill(AnswersDialog* s, GtkWidget* list) {
  GtkWidget* first = nullptr;
  g_autoptr(GList) old = gtk_container_get_children(GTK_CONTAINER(list));
  // Destroying the old rows also disconnects their Reset handlers, whose destroy notify deletes
  // each ResetRow.
  for (GList* c = old; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
  const auto& answers = s->store->answers().all();
  // An empty store gets a single label instead of rows, so the list is never blank.
  if (answers.empty()) {
    GtkWidget* none = gtk_label_new("No site has a remembered answer.");
    gtk_widget_set_margin_top(none, 12);
    gtk_widget_set_margin_bottom(none, 12);
    gtk_list_box_insert(GTK_LIST_BOX(list), none, -1);
  }
  for (const auto& a : answers) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 6);
    GtkWidget* origin = gtk_label_new(a.origin.c_str());
    gtk_label_set_xalign(GTK_LABEL(origin), 0);
    gtk_label_set_ellipsize(GTK_LABEL(origin), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_hexpand(origin, TRUE);
    // The text is the kind's title, a colon, then allowed or blocked.
    const std::string what =
        std::string(core::consent_kind_title(a.kind)) + ": " + (a.allow ? "allowed" : "blocked");
    GtkWidget* answer = gtk_label_new(what.c_str());
    GtkWidget* reset = gtk_button_new_with_mnemonic("_Reset");
    // Rows follow the store's order, so the first Reset belongs to the top row.
    if (!first) first = reset;
    const std::string tip = "Ask " + a.origin + " again";
    gtk_widget_set_tooltip_text(reset, tip.c_str());
    gtk_box_pack_start(GTK_BOX(row), origin, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), answer, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), reset, FALSE, FALSE, 0);
    // Each button's handler owns a heap ResetRow. The destroy notify frees it when the handler
    // goes away, which happens when the button is destroyed.
    g_signal_connect_data(
        reset, "clicked", G_CALLBACK(on_reset), new ResetRow{s, list, a.origin, a.kind},
        [](gpointer data, GClosure*) { delete static_cast<ResetRow*>(data); }, GConnectFlags{});
    // Inserting wraps the box in a GtkListBoxRow, and that is the parent made unfocusable below.
    gtk_list_box_insert(GTK_LIST_BOX(list), row, -1);
    // The rows only hold their buttons: Tab goes from Reset to Reset.
    gtk_widget_set_can_focus(gtk_widget_get_parent(row), FALSE);
  }
  // New widgets start hidden, so the whole list is shown again to make the rows from a redraw
  // visible.
  gtk_widget_show_all(list);
  return first;
}

void show_dialog(AnswersDialog* s) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      "Site permissions", s->window,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Close",
      GTK_RESPONSE_CLOSE, nullptr);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 560, 320);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  gtk_box_set_spacing(GTK_BOX(area), 8);
  GtkWidget* intro = gtk_label_new(
      "What you answered when sites asked. Reset one and the site asks again next time.");
  gtk_label_set_line_wrap(GTK_LABEL(intro), TRUE);
  gtk_label_set_xalign(GTK_LABEL(intro), 0);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scroller, TRUE);
  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
  gtk_container_add(GTK_CONTAINER(scroller), list);
  gtk_box_pack_start(GTK_BOX(area), intro, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
  GtkWidget* first = fill(s, list);
  // Any response, whether Close or closing the window, destroys the dialog. Nothing is kept
  // between openings, so each opening reads the store anew.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show_all(dialog);
  if (first) gtk_widget_grab_focus(first);  // keyboard users start at the first Reset
  test_log("shown: " + std::to_string(s->store->answers().all().size()) + " answers");
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
  auto* s = static_cast<AnswersDialog*>(data);
  // Runs each time a menu is built, so the separator and the item are appended to that menu only,
  // at its end.
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                       G_ACTION(s->action), "Site permissions", nullptr));
  return FALSE;  // the menu is shown
}

}  // namespace

void attach_answers_dialog(GtkWindow* window, WebKitWebView* view,
                           std::shared_ptr<ConsentStore> store) {
  // The struct owns the new action's reference, and the activate handler receives the same struct.
  auto* s = new AnswersDialog{window, std::move(store), g_simple_action_new(kAction, nullptr)};
  g_signal_connect(s->action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                     show_dialog(static_cast<AnswersDialog*>(data));
                   }),
                   s);
  // Runs when the view is finalized: the action's reference is dropped first, then the struct is
  // deleted.
  g_object_set_data_full(G_OBJECT(view), "qm-consent-answers-dialog", s, [](gpointer data) {
    auto* owned = static_cast<AnswersDialog*>(data);
    g_object_unref(owned->action);
    delete owned;
  });
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), s);
}

}  // namespace qm::shell::gtk
