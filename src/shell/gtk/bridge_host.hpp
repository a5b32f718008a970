#pragma once
// UI side of the bridge for the GTK backend: receives the web-process extension's calls,
// hands them to the dispatcher with the caller the engine reported, answers them, and sends
// channel messages back to the calling frame in batches.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/dispatcher.hpp"

namespace qm::shell::gtk {

struct SinkState;

// One webview's end of the bridge; lives as long as the webview.
class BridgeHost {
 public:
  BridgeHost(WebKitWebView* view, std::string window_label, std::string webview_label,
             bridge::Dispatcher* dispatcher);
  ~BridgeHost();
  BridgeHost(const BridgeHost&) = delete;
  BridgeHost& operator=(const BridgeHost&) = delete;

  // The page's objects; cleared when the page goes away.
  const std::shared_ptr<bridge::ResourceTable>& resources() const { return resources_; }

 private:
  struct Sink;
  static gboolean on_message(WebKitWebView*, WebKitUserMessage*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);

  WebKitWebView* view_;
  std::string window_label_;
  std::string webview_label_;
  bridge::Dispatcher* dispatcher_;
  std::shared_ptr<bridge::ResourceTable> resources_;
  std::shared_ptr<SinkState> sink_state_;
};

}  // namespace qm::shell::gtk
