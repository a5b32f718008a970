// Page side of a channel: delivers messages to the handler in index order, whatever order they
// arrive in, and unregisters its callback once every message before the end marker is in.
window.makeChannel = function (handler) {
  const bridge = window.__quillmereBridge;
  let next = 0;
  let endIndex;
  const early = new Map();
  const id = bridge.transformCallback((m) => {
    if ("end" in m) {
      if (m.index === next) bridge.unregisterCallback(id); else endIndex = m.index;
      return;
    }
    if (m.index !== next) { early.set(m.index, m.message); return; }
    handler(m.message);
    next++;
    while (early.has(next)) { handler(early.get(next)); early.delete(next); next++; }
    if (next === endIndex) bridge.unregisterCallback(id);
  });
  return {id, arg: "__CHANNEL__:" + id};
};
