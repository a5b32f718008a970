#pragma once
// The shell's own page for a main frame that cannot reach its address for a network reason:
// it says what failed and offers Retry, and the shell tries again by itself when the system
// reports the network back and every 30 s, until a load succeeds. A retry that fails leaves the
// page in place and tells it, so it can announce the outcome without moving the keyboard.
//
// The page is loaded as the failed load's alternate content with no base address, so its
// document has an opaque origin: the access policy admits no bridge command from it, and it
// needs none (its Retry navigates to the failed address, through the navigation hooks as any
// navigation). It is never served by URL, so no other page can show it or fill it in.
#include <webkit2/webkit2.h>

#include <string>

namespace qm::shell::gtk {

class OfflinePage {
 public:
  explicit OfflinePage(WebKitWebView* view);
  ~OfflinePage();
  OfflinePage(const OfflinePage&) = delete;
  OfflinePage& operator=(const OfflinePage&) = delete;

  // From the view's load-failed: true when the failure was taken and the page is shown.
  bool take_failure(const char* uri, const GError* error);

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
  static gboolean on_retry_timer(gpointer self);
  void retry();
  void stop_retrying();
  // Calls one of the page's own functions (trying, stillFailing) with a text.
  void call_page(const char* function, const std::string& text);

  WebKitWebView* view_;
  std::string failed_uri_;
  bool loading_page_ = false;  // the next commit is the offline page's
  bool showing_ = false;
  guint timer_ = 0;
  gulong network_handler_ = 0;
};

// Whether a main-frame load failure is the network's (the offline page's), not a refusal, a
// cancellation, a download or a certificate problem.
bool is_network_failure(const GError* error);

}  // namespace qm::shell::gtk
