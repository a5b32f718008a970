/*
 * Opens a print dialog with no grab for a web view, either for the user or for a page's print(),
 * and throttles pages that print repeatedly. A PrintState stored on the view holds the window, the
 * open dialog and the cool-down. on_print refuses while a dialog is open or a cool-down runs;
 * open_dialog builds the dialog and a Job; on_response prints with the chosen settings;
 * on_dialog_destroy clears the open dialog, starts the next cool-down for dialogs a page opened,
 * and frees the Job. A committed load resets the cool-down.
 */
#include "shell/gtk/print_dialog.hpp"

#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <cstdio>

namespace qm::shell::gtk {

namespace {

constexpr const char* kStateKey = "qm-print";
constexpr gint64 kFirstCooldownUs = 2 * G_USEC_PER_SEC;
// Cap of the doubling cool-down: 2, 4, 8, 16, 32 s, then 32 s onward.
constexpr gint64 kLongestCooldownUs = 32 * G_USEC_PER_SEC;

struct PrintState {
  GtkWindow* window = nullptr;
  GtkWidget* dialog = nullptr;      // the open print dialog, if any
  gint64 cooldown_us = 0;           // the next one the page earns
  // 0 lets the page print at once.
  gint64 page_may_print_after = 0;  // monotonic time
};

void test_log([[maybe_unused]] const char* what) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] print %s\n", what);
  std::fflush(stderr);
#endif
}

// One per dialog, freed in on_dialog_destroy, which also drops the operation reference it holds.
struct Job {
  PrintState* state;
  WebKitPrintOperation* operation;
  bool by_page;
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* job = static_cast<Job*>(data);
  if (response == GTK_RESPONSE_OK) {
    auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    g_autoptr(GtkPrintSettings) settings = gtk_print_unix_dialog_get_settings(unix_dialog);
    // The selected printer's name is written into the settings the operation receives.
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog)) {
      gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    }
    webkit_print_operation_set_print_settings(job->operation, settings);
    webkit_print_operation_set_page_setup(job->operation,
                                          gtk_print_unix_dialog_get_page_setup(unix_dialog));
    webkit_print_operation_print(job->operation);
  }
  // Destroyed after every response, OK or not; on_dialog_destroy then does the cleanup.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_dialog_destroy(GtkWidget*, gpointer data) {
  auto* job = static_cast<Job*>(data);
  job->state->dialog = nullptr;
  if (job->by_page) {
    // The cool-down counts from when the dialog closes. With cooldown_us at 2 s, the page may
    // print again 2 s after closing; the next value becomes 4 s, and 32 s stays 32 s.
    job->state->page_may_print_after = g_get_monotonic_time() + job->state->cooldown_us;
    job->state->cooldown_us = std::min(job->state->cooldown_us * 2, kLongestCooldownUs);
  }
  g_object_unref(job->operation);
  delete job;
  test_log("dialog closed");
}

void open_dialog(PrintState* s, WebKitPrintOperation* operation, bool by_page) {
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, s->window);
  // The dialog is not modal, so it goes with its parent window, which fires destroy and frees the
  // Job.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_manual_capabilities(
      unix_dialog, static_cast<GtkPrintCapabilities>(
                       GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
                       GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
                       GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                       GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF));
  if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation)) {
    gtk_print_unix_dialog_set_settings(unix_dialog, settings);
  }
  if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation)) {
    gtk_print_unix_dialog_set_page_setup(unix_dialog, setup);
  }
  // Referenced here and unreffed in on_dialog_destroy, so print_by_user's own reference may drop
  // when it returns.
  auto* job = new Job{s, WEBKIT_PRINT_OPERATION(g_object_ref(operation)), by_page};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), job);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroy), job);
  // Set before the dialog is shown, so on_print and print_by_user see it as open.
  s->dialog = dialog;
  gtk_window_present(GTK_WINDOW(dialog));
  test_log("dialog shown");
}

PrintState* state_of(WebKitWebView* view) {
  return static_cast<PrintState*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

// A page's print(): the engine's own handler would run a dialog that holds the whole window.
gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto* s = static_cast<PrintState*>(data);
  if (s->dialog) {
    test_log("refused: a print dialog is open");
  } else if (g_get_monotonic_time() < s->page_may_print_after) {
    test_log("refused: the page printed a moment ago");
  } else {
    open_dialog(s, operation, true);
  }
  // TRUE in every case, so a refused print() never reaches the engine's own handler.
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* s = static_cast<PrintState*>(data);
  // A new document starts from the first cool-down and may print at once.
  s->cooldown_us = kFirstCooldownUs;
  s->page_may_print_after = 0;
}

}  // namespace

void attach_print_dialog(GtkWindow* window, WebKitWebView* view) {
  auto* s = new PrintState{window};
  s->cooldown_us = kFirstCooldownUs;
  // Freed with the view by the destroy notify; state_of finds the state by this key.
  g_object_set_data_full(G_OBJECT(view), kStateKey, s,
                         [](gpointer p) { delete static_cast<PrintState*>(p); });
  g_signal_connect(view, "print", G_CALLBACK(on_print), s);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), s);
}

void print_by_user(WebKitWebView* view) {
  PrintState* s = state_of(view);
  // No state means attach_print_dialog was never called for this view; the cool-down does not
  // apply here.
  if (!s || s->dialog) return;
  g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(view);
  // by_page is false, so closing this dialog starts no cool-down.
  open_dialog(s, operation, false);
}

}  // namespace qm::shell::gtk
