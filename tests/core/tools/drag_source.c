/* A window that offers files to drag, for end-to-end tests of file drops: shows a 100x100
 * window at (x, y) titled "qm-drag-source" whose drags carry the given paths as a
 * text/uri-list. Usage: qm-drag-source X Y PATH...  */
#include <gtk/gtk.h>
#include <stdlib.h>

static char** g_uris;

static void on_get(GtkWidget* w, GdkDragContext* ctx, GtkSelectionData* data, guint info,
                   guint time, gpointer user) {
  (void)w, (void)ctx, (void)info, (void)time, (void)user;
  gtk_selection_data_set_uris(data, g_uris);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) return 2;
  g_uris = g_new0(char*, argc - 2);
  for (int i = 3; i < argc; ++i) g_uris[i - 3] = g_filename_to_uri(argv[i], NULL, NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "qm-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
