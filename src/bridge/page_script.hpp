#pragma once
// The page-side bridge object, set up in every frame before the frame's own scripts run.
//
// The web-process extension evaluates this text and calls the function it yields with the
// frame's native send function; what it returns is the delivery function that the extension
// keeps for answers and channel messages. Page scripts can reach neither of them: they see
// only the frozen object window.__quillmereBridge with invoke, transformCallback and
// unregisterCallback. Calls go to the native send(key, argumentsJson, itsLength, done). Built-ins
// are captured now, so later changes to them by the page do not change how the bridge works.
#include <string_view>

namespace qm::bridge {

inline constexpr std::string_view kBridgeObjectName = "__quillmereBridge";

inline constexpr std::string_view kPageScript = R"JS((function (send) {
  "use strict";
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseCtor = Promise;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const getRandomValues = crypto.getRandomValues.bind(crypto);
  const callbacks = Object.create(null);

  function newId() {
    const a = new Uint32Array(1);
    do { getRandomValues(a); } while (a[0] === 0 || callbacks[a[0]] !== undefined);
    return a[0];
  }
  function transformCallback(callback, once) {
    const id = newId();
    callbacks[id] = {fn: typeof callback === "function" ? callback : function () {}, once: !!once};
    return id;
  }
  function unregisterCallback(id) {
    delete callbacks[id];
  }
  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      let text;
      try {
        text = stringify(args === undefined ? {} : args);
      } catch (e) {
        reject(String(e));
        return;
      }
      if (typeof text !== "string") text = "{}";  // a function or a symbol: no arguments
      // The key travels apart from the arguments, so the shell checks it before reading them.
      send(typeof cmd === "string" ? cmd : "", text, text.length, function (ok, reply) {
        let value = reply;
        if (ok) {
          try { value = parse(reply); } catch (e) { reject(String(e)); return; }
          resolve(value);
        } else {
          reject(value);
        }
      });
    });
  }
  defineProperty(window, "__quillmereBridge", {
    value: freeze({invoke: invoke, transformCallback: transformCallback,
                   unregisterCallback: unregisterCallback}),
    writable: false, configurable: false, enumerable: false,
  });
  // Channel messages for this frame: a JSON array of [callbackId, payload] pairs.
  return function deliver(batch) {
    const items = parse(batch);
    for (let i = 0; i < items.length; i++) {
      const entry = callbacks[items[i][0]];
      if (entry === undefined) continue;
      if (entry.once) delete callbacks[items[i][0]];
      try { entry.fn(items[i][1]); } catch (e) { setTimeout(function () { throw e; }); }
    }
  };
}))JS";

}  // namespace qm::bridge
