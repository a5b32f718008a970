// Baseline for the start-up benchmark: the least a GTK + WebKitGTK program does to show a page,
// with the same sandbox and persistent profile as the shell.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    g_printerr("usage: bare <url> <profile-dir>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  gchar* data = g_build_filename(argv[2], "data", NULL);
  gchar* cache = g_build_filename(argv[2], "cache", NULL);
  gchar* cookies = g_build_filename(data, "cookies.sqlite", NULL);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, NULL);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                               cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
