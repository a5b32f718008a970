// Test agent loaded by fixture pages: reports to the fixture server and runs the commands the
// test queues for this page (long poll on /__next).
(() => {
  const id = Math.random().toString(36).slice(2);
  const report = (data) =>
    fetch("/__report", {method: "POST", body: JSON.stringify({page: id, href: location.href, ...data})});
  window.report = report;
  window.pageId = id;
  const rect = (sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
  };
  window.rect = rect;
  async function loop() {
    for (;;) {
      let cmd;
      try {
        cmd = await (await fetch("/__next?page=" + id, {method: "POST"})).text();
        if (!cmd) await new Promise((r) => setTimeout(r, 50));
      } catch (e) {
        await new Promise((r) => setTimeout(r, 200));
        continue;
      }
      if (cmd) {
        try {
          await (0, eval)(cmd);
        } catch (e) {
          report({event: "error", message: String(e)});
        }
      }
    }
  }
  if (window === window.top) addEventListener("load", () => loop());
})();
