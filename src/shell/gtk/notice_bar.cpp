/*
 * Keeps one NoticeBar per web view, stored as object data under kBarKey so show_notice finds it
 * from the view alone and it is deleted with the view. The bar starts hidden; show_notice sets its
 * text and shows it, any response from its Close button hides it, and a committed load hides it
 * again.
 */
#include "shell/gtk/notice_bar.hpp"

#include <cstdio>

namespace qm::shell::gtk {

namespace {

constexpr const char* kBarKey = "qm-notice-bar";

struct NoticeBar {
  GtkWidget* bar = nullptr;
  GtkWidget* text = nullptr;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) gtk_widget_hide(static_cast<NoticeBar*>(data)->bar);
}

}  // namespace

GtkWidget* attach_notice_bar(WebKitWebView* view) {
  auto* b = new NoticeBar{};
  b->bar = gtk_info_bar_new();
  gtk_widget_set_name(b->bar, "qm-notice-bar");
  gtk_info_bar_set_message_type(GTK_INFO_BAR(b->bar), GTK_MESSAGE_WARNING);
  b->text = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(b->text), TRUE);
  gtk_label_set_selectable(GTK_LABEL(b->text), TRUE);  // a path in it can be copied
  gtk_label_set_xalign(GTK_LABEL(b->text), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(b->bar))), b->text);
  gtk_info_bar_add_button(GTK_INFO_BAR(b->bar), "_Close", GTK_RESPONSE_CLOSE);
  g_signal_connect(b->bar, "response", G_CALLBACK(+[](GtkInfoBar* bar, int, gpointer) {
                     gtk_widget_hide(GTK_WIDGET(bar));
                   }),
                   nullptr);
  // The children are shown first, so a later show of the bar alone brings its label and button
  // with it.
  gtk_widget_show_all(b->bar);
  // Keeps a show_all on the window from revealing the hidden bar.
  gtk_widget_set_no_show_all(b->bar, TRUE);
  gtk_widget_hide(b->bar);
  g_object_set_data_full(G_OBJECT(view), kBarKey, b,
                         [](gpointer p) { delete static_cast<NoticeBar*>(p); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), b);
  return b->bar;
}

void show_notice(WebKitWebView* view, const std::string& text) {
  auto* b = static_cast<NoticeBar*>(g_object_get_data(G_OBJECT(view), kBarKey));
  // A view with no attached bar ignores notices.
  if (!b) return;
  gtk_label_set_text(GTK_LABEL(b->text), text.c_str());
  gtk_widget_show(b->bar);
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] notice shown: %s\n", text.c_str());
  std::fflush(stderr);
#endif
}

}  // namespace qm::shell::gtk
