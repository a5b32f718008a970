#pragma once
// The page side of the bridge on WebView2: the bridge object of bridge/page_script.hpp, carried by
// the document's chrome.webview messages. Each document's object greets the shell at once with a
// nonce of its own and its origin as the document was made, and gets back a token for this
// document alone; calls carry the token, and answers and channel messages carry it back, so an
// object kept from a replaced document is refused and a document never takes another's answers.
// The engine does not order a document's messages after the event that announces the document,
// so a token refused while the document is still its frame's is asked for again, once per call.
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
  const madeIn = document;
  // Read through the getter as it is now: a script cannot later make a gone document look current.
  const viewOf = Object.getOwnPropertyDescriptor(Document.prototype, "defaultView").get;
  const madeOrigin = self.origin;
  const values = crypto.getRandomValues.bind(crypto);
  const GONE = "the document that made this call is gone";
  const replies = Object.create(null);
  const sent = Object.create(null);
  const queued = Object.create(null);
  let queuedCount = 0;
  let token = "";
  let nonce = "";
  let nextId = 1;
  // A document replaced in its frame has no window any more.
  function gone() {
    try { return viewOf.call(madeIn) === null; } catch (e) { return true; }
  }
  function greet() {
    const words = new Uint32Array(4);
    values(words);
    nonce = words.join("-");
    post({quillmere: "hello", nonce: nonce, origin: madeOrigin});
  }
  function send(message) {
    if (token === "") { queued[queuedCount++] = message; return; }
    message.token = token;
    post(message);
  }
  const deliver = )JS";

inline constexpr std::string_view kTransportAfter = R"JS((function (payload, done) {
    if (gone()) { done(false, GONE); return; }
    const id = nextId++;
    replies[id] = done;
    sent[id] = {quillmere: "call", id: id, token: "", payload: payload};
    send(sent[id]);
  });
  listen("message", function (event) {
    const m = event.data;
    if (m === null || typeof m !== "object") return;
    if (m.quillmere === "token" && m.nonce === nonce && token === "") {
      token = m.token;
      const waiting = queuedCount;
      queuedCount = 0;
      for (let i = 0; i < waiting; i++) send(queued[i]);
    } else if (m.quillmere === "reply" && token !== "" && m.token === token) {
      const done = replies[m.id];
      if (done === undefined) return;
      // The shell may learn of this document after its greeting (the engine does not order
      // navigation events and messages): still current, it greets again and calls once more.
      if (m.ok !== true && m.text === GONE && !gone() && sent[m.id].retried !== true) {
        sent[m.id].retried = true;
        token = "";
        queued[queuedCount++] = sent[m.id];
        greet();
        return;
      }
      delete replies[m.id];
      delete sent[m.id];
      done(m.ok === true, m.text);
    } else if (m.quillmere === "channel" && token !== "" && m.token === token) {
      deliver(m.batch);
    }
  });
  greet();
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
