#pragma once
// The page side of the bridge on WebView2: the bridge object of bridge/page_script.hpp, carried by
// the document's chrome.webview messages. Each document's object greets the shell at once with a
// nonce of its own and its origin as the document was made, and gets back a token for this
// document alone; calls carry the token, and answers and channel messages carry it back, so an
// object kept from a replaced document is refused and a document never takes another's answers.
//
// Messages, as JSON objects with a member "quillmere":
//   page -> shell  {"quillmere":"hello","nonce":N,"origin":O}
//                  {"quillmere":"call","id":I,"token":T,"payload":P}   P: the request's JSON text
//   shell -> page  {"quillmere":"token","nonce":N,"token":T}
//                  {"quillmere":"reply","token":T,"id":I,"ok":B,"text":X}
//                  {"quillmere":"channel","token":T,"batch":X}         X: "[[callbackId,payload]]"
#include <string>
#include <string_view>

#include "bridge/page_script.hpp"

namespace qm::shell::win32 {

inline constexpr std::string_view kTransportBefore = R"JS((function () {
  "use strict";
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const post = webview.postMessage.bind(webview);
  const listen = webview.addEventListener.bind(webview);
  const frameWindow = window;  // the frame's WindowProxy: it shows the frame's current document
  const madeIn = document;
  const values = crypto.getRandomValues.bind(crypto);
  const nonceWords = new Uint32Array(4);
  values(nonceWords);
  const nonce = nonceWords.join("-");
  const replies = Object.create(null);
  const queued = Object.create(null);
  let queuedCount = 0;
  let token = "";
  let nextId = 1;
  function gone() {
    try { return frameWindow.document !== madeIn; } catch (e) { return true; }
  }
  const deliver = )JS";

inline constexpr std::string_view kTransportAfter = R"JS((function send(payload, done) {
    if (gone()) { done(false, "the document that made this call is gone"); return; }
    const id = nextId++;
    replies[id] = done;
    const message = {quillmere: "call", id: id, token: token, payload: payload};
    if (token === "") queued[queuedCount++] = message; else post(message);
  });
  listen("message", function (event) {
    const m = event.data;
    if (m === null || typeof m !== "object") return;
    if (m.quillmere === "token" && m.nonce === nonce && token === "") {
      token = m.token;
      for (let i = 0; i < queuedCount; i++) { queued[i].token = token; post(queued[i]); }
      queuedCount = 0;
    } else if (m.quillmere === "reply" && token !== "" && m.token === token) {
      const done = replies[m.id];
      if (done === undefined) return;
      delete replies[m.id];
      done(m.ok === true, m.text);
    } else if (m.quillmere === "channel" && token !== "" && m.token === token) {
      deliver(m.batch);
    }
  });
  post({quillmere: "hello", nonce: nonce, origin: self.origin});
})();
)JS";

// The script registered first, for every document.
inline std::string bridge_init_script() {
  std::string s(kTransportBefore);
  s += bridge::kPageScript;
  s += kTransportAfter;
  return s;
}

}  // namespace qm::shell::win32
