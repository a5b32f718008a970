#pragma once
// UI side of the bridge for the GTK backend: receives the web-process extension's calls,
// hands them to the dispatcher with the caller the engine reported, answers them, and sends
// channel messages back to the calling frame in batches.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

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

  // Releases what the page and its frames' documents keep; returns how many objects that was.
  std::size_t release_all();

 private:
  struct Sink;
  // What a frame's current document keeps; it goes with the document, as the page's own table
  // goes with the page.
  struct FrameDocument {
    std::uint64_t document = 0;
    std::shared_ptr<bridge::ResourceTable> resources;
  };
  static gboolean on_message(WebKitWebView*, WebKitUserMessage*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  void on_call(WebKitUserMessage* message, GVariant* params);
  void on_admit(WebKitUserMessage* message, GVariant* params);
  std::shared_ptr<bridge::ResourceTable> resources_for(std::uint64_t frame, bool main,
                                                       std::uint64_t document);
  void end_document(std::uint64_t frame, std::uint64_t document);
  void end_frame_documents();

  WebKitWebView* view_;
  std::string window_label_;
  std::string webview_label_;
  bridge::Dispatcher* dispatcher_;
  std::shared_ptr<bridge::ResourceTable> resources_;         // the main frame's document's
  std::unordered_map<std::uint64_t, FrameDocument> frames_;  // other frames, by frame id
  std::shared_ptr<SinkState> sink_state_;
};

}  // namespace qm::shell::gtk
