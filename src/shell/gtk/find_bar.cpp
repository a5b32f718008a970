/*
 * Builds a find-in-page bar for one view on top of WebKit's find controller and shows a match
 * count beside the entry. Editing the entry starts a new search, and that search's found-text
 * reply sets the total. Each Enter or arrow button asks the engine for one step and queues its
 * direction; each later found-text reply pops a direction and moves the current number, wrapping
 * at either end. A not-found reply clears the count and the queue. The FindBar lives as data on
 * its view, is deleted with it, and open_find_bar finds it there.
 */
#include "shell/gtk/find_bar.hpp"

#include <cstdio>
#include <deque>
#include <string>

#include "shell/gtk/accessible.hpp"

namespace qm::shell::gtk {

namespace {

// The key under which the FindBar is stored on its view.
constexpr const char* kFindKey = "qm-find-bar";
// Passed to the engine as the most matches a search counts.
constexpr guint kMaxMatches = 1000;

struct FindBar {
  WebKitWebView* view = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* entry = nullptr;
  GtkWidget* matches = nullptr;
  // The bar keeps the current match itself: the engine counts all matches for a new search
  // but reports one for each step.
  guint total = 0;
  guint current = 0;
  std::deque<int> steps;  // the directions of the steps asked for and not yet reported
};

WebKitFindController* finder(FindBar* f) {
  return webkit_web_view_get_find_controller(f->view);
}

// Prints only in test builds; elsewhere it does nothing.
void test_log([[maybe_unused]] const std::string& text) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] find %s\n", text.c_str());
  std::fflush(stderr);
#endif
}

// The count on screen, linked to the entry as its description, so a screen reader reads the
// change where the keyboard is.
void show_count(FindBar* f, const std::string& text) {
  gtk_label_set_text(GTK_LABEL(f->matches), text.c_str());
  describe_widget(f->entry, text);
  if (!text.empty()) test_log("count: " + text);
}

void search(FindBar* f) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(f->entry));
  // Clearing the queued steps first makes the next found-text read as this text's total, not a
  // step.
  f->steps.clear();
  f->total = f->current = 0;
  if (!text || !*text) {
    // An empty entry ends the engine's search and blanks the count.
    webkit_find_controller_search_finish(finder(f));
    show_count(f, "");
    return;
  }
  // Wrapping around, so next and previous never stop at an end.
  webkit_find_controller_search(
      finder(f), text, WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
      kMaxMatches);
}

void close_bar(FindBar* f) {
  // Ends the search, hides the bar and hands the keyboard back to the page.
  webkit_find_controller_search_finish(finder(f));
  gtk_widget_hide(f->bar);
  focus_page(f->view);
}

void next(FindBar* f, bool backwards) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(f->entry));
  if (!text || !*text) return;
  // When the engine holds another text than the entry, Enter starts a fresh search instead of
  // stepping through old matches.
  if (g_strcmp0(webkit_find_controller_get_search_text(finder(f)), text) != 0) {
    search(f);
  } else if (f->total == 0) {
    // With no matches there is nothing to step through.
    return;
  } else if (backwards) {
    // The direction is queued before the call, since the engine answers later with found-text.
    f->steps.push_back(-1);
    webkit_find_controller_search_previous(finder(f));
  } else {
    f->steps.push_back(1);
    webkit_find_controller_search_next(finder(f));
  }
}

gboolean on_entry_key(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* f = static_cast<FindBar*>(data);
  if (e->keyval == GDK_KEY_Escape) {
    close_bar(f);
    return TRUE;
  }
  if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter) {
    // Shift turns the step backwards; returning TRUE keeps the entry from handling the key too.
    next(f, (e->state & GDK_SHIFT_MASK) != 0);
    return TRUE;
  }
  return FALSE;
}

void on_found(WebKitFindController* fc, guint count, gpointer data) {
  auto* f = static_cast<FindBar*>(data);
  // No step pending means the reply is for a fresh search, so its count is the total and the first
  // match is current.
  if (f->steps.empty()) {
    f->total = count;
    f->current = 1;
    test_log("found " + std::to_string(count) + " for " +
             webkit_find_controller_get_search_text(fc));
  } else {
    // Wrapping around at either end, as the search does.
    const int step = f->steps.front();
    f->steps.pop_front();
    // Keeps the modulo below from dividing by zero.
    if (f->total == 0) return;
    // With 5 matches, forward from 5 gives 5 % 5 + 1 = 1, backward from 1 gives (1 + 5 - 2) % 5 +
    // 1 = 5, and backward from 3 gives 2.
    f->current = step > 0 ? f->current % f->total + 1 : (f->current + f->total - 2) % f->total + 1;
  }
  show_count(f, std::to_string(f->current) + " of " + std::to_string(f->total));
}

void on_not_found(WebKitFindController* fc, gpointer data) {
  auto* f = static_cast<FindBar*>(data);
  f->steps.clear();
  // With the total zero and the text unchanged, Enter does nothing until the entry is edited.
  f->total = f->current = 0;
  show_count(f, "No matches");
  const char* text = webkit_find_controller_get_search_text(fc);
  test_log(std::string("found 0 for ") + (text ? text : ""));
}

GtkWidget* icon_button(const char* icon, const char* name, const char* tip, GCallback cb,
                       FindBar* f) {
  GtkWidget* b = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
  gtk_button_set_relief(GTK_BUTTON(b), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(b, tip);
  name_widget(b, name);
  // Connected swapped, so cb receives the FindBar as its first argument.
  g_signal_connect_swapped(b, "clicked", cb, f);
  return b;
}

}  // namespace

GtkWidget* attach_find_bar(WebKitWebView* view) {
  // Freed by the view's object data when the view goes, so nothing else deletes it.
  auto* f = new FindBar{};
  f->view = view;
  f->bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_name(f->bar, "qm-find-bar");
  gtk_container_set_border_width(GTK_CONTAINER(f->bar), 4);
  f->entry = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(f->entry), "Find in page");
  gtk_entry_set_width_chars(GTK_ENTRY(f->entry), 30);
  name_widget(f->entry, "Find in page");
  f->matches = gtk_label_new("");
  atk_object_set_role(gtk_widget_get_accessible(f->matches), ATK_ROLE_STATUSBAR);
  link_text(f->entry, f->matches, ATK_RELATION_DESCRIBED_BY);
  gtk_box_pack_start(GTK_BOX(f->bar), f->entry, FALSE, FALSE, 0);
  // The + turns each captureless lambda into a plain function pointer that G_CALLBACK can take.
  gtk_box_pack_start(GTK_BOX(f->bar),
                     icon_button("go-up-symbolic", "Previous match", "Previous match (Shift+Enter)",
                                 G_CALLBACK(+[](FindBar* b) { next(b, true); }), f),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(f->bar),
                     icon_button("go-down-symbolic", "Next match", "Next match (Enter)",
                                 G_CALLBACK(+[](FindBar* b) { next(b, false); }), f),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(f->bar), f->matches, FALSE, FALSE, 6);
  gtk_box_pack_end(GTK_BOX(f->bar),
                   icon_button("window-close-symbolic", "Close find bar", "Close (Esc)",
                               G_CALLBACK(close_bar), f),
                   FALSE, FALSE, 0);
  // Each edit of the entry restarts the search with the new text.
  g_signal_connect_swapped(f->entry, "search-changed", G_CALLBACK(search), f);
  g_signal_connect(f->entry, "key-press-event", G_CALLBACK(on_entry_key), f);
  // Esc from its buttons too.
  g_signal_connect(f->bar, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer data) -> gboolean {
                     if (e->keyval != GDK_KEY_Escape) return FALSE;
                     close_bar(static_cast<FindBar*>(data));
                     return TRUE;
                   }),
                   f);
  WebKitFindController* fc = webkit_web_view_get_find_controller(view);
  // Both replies come from the view's own controller, so they only ever update this bar.
  g_signal_connect(fc, "found-text", G_CALLBACK(on_found), f);
  g_signal_connect(fc, "failed-to-find-text", G_CALLBACK(on_not_found), f);
  // Showing the children first and then marking the bar no-show-all keeps a later show_all of the
  // window from revealing it, while open_find_bar's plain show still brings up its children.
  gtk_widget_show_all(f->bar);
  gtk_widget_set_no_show_all(f->bar, TRUE);
  gtk_widget_hide(f->bar);
  g_object_set_data_full(G_OBJECT(view), kFindKey, f,
                         [](gpointer p) { delete static_cast<FindBar*>(p); });
  return f->bar;
}

void open_find_bar(WebKitWebView* view) {
  auto* f = static_cast<FindBar*>(g_object_get_data(G_OBJECT(view), kFindKey));
  // A view without a bar ignores the request.
  if (!f) return;
  gtk_widget_show(f->bar);
  gtk_widget_grab_focus(f->entry);
  // Selecting the old text lets typing replace it, while Enter steps through it again.
  gtk_editable_select_region(GTK_EDITABLE(f->entry), 0, -1);
}

}  // namespace qm::shell::gtk
