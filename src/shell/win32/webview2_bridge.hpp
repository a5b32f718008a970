#pragma once
// One webview's end of the bridge on WebView2: web messages from the top-level document and from
// every frame, the caller's origin from the engine's source of the sending document, answers and
// channel messages to that document only, and the page's resource table.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bridge/dispatcher.hpp"
#include "shell/core/frame_documents.hpp"
#include "shell/win32/webview2_com.hpp"

namespace qm::shell::win32 {

class WebviewBridge {
 public:
  using Poster = std::function<bool(std::function<void()>)>;  // to the window thread

  WebviewBridge(std::string window_label, std::string webview_label,
                bridge::Dispatcher& dispatcher, Poster post);
  ~WebviewBridge();
  WebviewBridge(const WebviewBridge&) = delete;
  WebviewBridge& operator=(const WebviewBridge&) = delete;

  // Listens to the webview's messages, documents and frames (frames in frames too).
  HRESULT attach(ICoreWebView2* webview);

  // The page's objects; a new table with each top-level document.
  const std::shared_ptr<bridge::ResourceTable>& resources() const;

  struct State;  // what late answers and channel messages reach while the bridge lives

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qm::shell::win32
