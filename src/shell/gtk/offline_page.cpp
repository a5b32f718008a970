#include "shell/gtk/offline_page.hpp"

#include <cstdio>
#include <string_view>

#include "config/constants.hpp"
#include "config/workbench.hpp"
#include "shell/core/shell_page.hpp"

namespace qm::shell::gtk {

namespace {

constexpr guint kRetrySeconds = 30;

std::string host_of(const char* uri) {
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  return parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : uri;
}

// What failed, in the words of someone who did not write the network stack.
std::string what_failed(const GError* error, const std::string& host) {
  if (error->domain == G_RESOLVER_ERROR) {
    return "The address " + host +
           " could not be found. Check that this computer is connected to the internet.";
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return "The server at " + host + " refused the connection.";
      case G_IO_ERROR_TIMED_OUT:
        return "The server at " + host + " did not answer in time.";
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return "This computer has no network connection that reaches " + host + ".";
      default:
        break;
    }
  }
  return "The connection to " + host + " failed.";
}

#ifdef QUILLMERE_TEST_BUILD
// Tells the end-to-end tests what the page shows, where its Retry button is, and what the
// bridge answers it.
void report_page(WebKitWebView* view) {
  constexpr const char* kProbe = R"JS(
    const centre = (id) => {
      const e = document.getElementById(id);
      if (!e || e.hidden) return null;
      const r = e.getBoundingClientRect();
      return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
    };
    let bridge;
    try { await window.__quillmereBridge.invoke("plugin:app|version"); bridge = "answered"; }
    catch (e) { bridge = String(e); }
    return JSON.stringify({origin: self.origin, text: document.body.innerText.replace(/\s+/g, " "),
                           title: document.title,
                           headings: [...document.querySelectorAll("h1, h2, h3")].map(
                               (h) => h.tagName + " " + h.textContent),
                           retry: centre("retry"), back: centre("back"), bridge});)JS";
  webkit_web_view_call_async_javascript_function(
      view, kProbe, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr);
        g_autofree gchar* text = value ? jsc_value_to_string(value) : nullptr;
        std::fprintf(stderr, "[test] offline page: %s\n", text ? text : "null");
      },
      nullptr);
}
#endif

}  // namespace

bool is_network_failure(const GError* error) {
  if (!error) return false;
  if (error->domain == G_RESOLVER_ERROR) return true;
  if (error->domain == G_IO_ERROR) return error->code != G_IO_ERROR_CANCELLED;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code == WEBKIT_NETWORK_ERROR_FAILED ||
           error->code == WEBKIT_NETWORK_ERROR_TRANSPORT;
  }
  return false;
}

OfflinePage::OfflinePage(WebKitWebView* view) : view_(view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                      G_CALLBACK(on_network_changed), this);
}

OfflinePage::~OfflinePage() {
  stop_retrying();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
}

bool OfflinePage::take_failure(const char* uri, const GError* error) {
  if (!uri || !is_network_failure(error)) return false;
  // The workbench gets the offline page; any other site the window may show gets a page with
  // Back as well, so the way to the workbench is one click.
  const bool workbench = std::string_view(uri).starts_with(config::workbench_origin() + "/");
  if (workbench && showing_ && failed_uri_ == uri &&
      g_strcmp0(webkit_web_view_get_uri(view_), uri) == 0) {
    // The workbench's retry that failed: the page stays, so the keyboard stays where the user left
    // it, and says so itself.
    std::fprintf(stderr, "%s still cannot load %s: %s\n", config::kLogPrefix.data(), uri,
                 error->message);
    call_page("stillFailing", what_failed(error, host_of(uri)));
    return true;
  }
  const std::string title =
      workbench ? "The workbench cannot be reached" : "This site cannot be reached";
  const auto page =
      core::shell_page(workbench ? "offline" : "unreachable",
                       {{"tab title", workbench ? title + " – Quillmere" : "Quillmere"},
                        {"title", title},
                        {"what", what_failed(error, host_of(uri))},
                        {"address", uri}});
  if (!page) return false;
  std::fprintf(stderr, "%s cannot load %s: %s\n", config::kLogPrefix.data(), uri, error->message);
  failed_uri_ = uri;
  loading_page_ = true;
  // No base address: the page's document gets an opaque origin.
  webkit_web_view_load_alternate_html(view_, page->c_str(), uri, nullptr);
  return true;
}

void OfflinePage::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<OfflinePage*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->showing_ = self->loading_page_;
    self->loading_page_ = false;
    if (!self->showing_) {
      self->stop_retrying();
    } else if (!self->timer_) {
      self->timer_ = g_timeout_add_seconds(kRetrySeconds, on_retry_timer, self);
    }
  }
#ifdef QUILLMERE_TEST_BUILD
  if (event == WEBKIT_LOAD_FINISHED && self->showing_) report_page(view);
#else
  (void)view;
#endif
}

void OfflinePage::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* self = static_cast<OfflinePage*>(data);
  if (available && self->showing_) self->retry();
}

gboolean OfflinePage::on_retry_timer(gpointer data) {
  auto* self = static_cast<OfflinePage*>(data);
  self->retry();
  return self->timer_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void OfflinePage::retry() {
  // A navigation that replaced the offline page before it was shown leaves another page in the
  // view, which a retry must not take the user away from.
  if (g_strcmp0(webkit_web_view_get_uri(view_), failed_uri_.c_str()) != 0) {
    showing_ = false;
    stop_retrying();
    return;
  }
  // Not while a load is under way: that one is the retry, or something newer.
  if (webkit_web_view_is_loading(view_)) return;
  call_page("trying", {});
  webkit_web_view_load_uri(view_, failed_uri_.c_str());
}

void OfflinePage::call_page(const char* function, const std::string& text) {
  g_auto(GVariantBuilder) args = G_VARIANT_BUILDER_INIT(G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "text", g_variant_new_string(text.c_str()));
  const std::string body =
      std::string("if (typeof ") + function + " === 'function') " + function + "(text);";
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] offline page told: %s\n", function);
  std::fflush(stderr);
#endif
}

void OfflinePage::stop_retrying() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

}  // namespace qm::shell::gtk
