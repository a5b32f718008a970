"""A frame's document keeps what it started only while it is the frame's document: when the frame
moves on (to another site, to a document where no script runs) or goes, the commands and channels
it started end, as the page's own do when the page changes."""

import time
import unittest

from harness import Case

PLAIN = b"<!doctype html><p>a page</p>"


class FrameDocuments(Case, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.server.routes.update({
            "/plain": lambda h: h.send(200, PLAIN),
            "/csp-none": lambda h: h.send(200, PLAIN,
                                          headers={"Content-Security-Policy": "script-src 'none'"}),
        })
        self.sh = self.shell()
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/bridge.html'")
        self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/bridge.html"))
        # Starts `hold` through bridge b and resolves once its first message has come.
        self.server.run_js("""window.hold = (b, tag) => new Promise((resolve) => {
            const id = b.transformCallback(() => resolve(tag));
            b.invoke("plugin:bridge-test|hold", {onEvent: "__CHANNEL__:" + id, tag});
          });
          window.frameAt = (src) => new Promise((resolve) => {
            const f = document.createElement("iframe");
            f.onload = () => resolve(f);
            f.src = src;
            document.body.appendChild(f);
          });""")

    def stopped(self, tag):
        return f"[test] hold {tag} stopped" in self.sh.log()

    def test_commands_end_with_their_frames_document(self):
        other = self.server.origin.replace("127.0.0.1", "localhost")
        self.server.ask("hold(__quillmereBridge, 'page')")
        ways = {
            "another-site": f"(f) => {{ f.src = '{other}/plain'; }}",
            "no-scripts": "(f) => { f.src = '/csp-none'; }",
            "removed": "(f) => { f.remove(); }",
        }
        for tag, way in ways.items():
            with self.subTest(way=tag):
                self.server.ask(f"""(async () => {{
                    const f = await frameAt("/plain");
                    await hold(f.contentWindow.__quillmereBridge, {tag!r});
                    ({way})(f);
                }})()""")
                deadline = time.monotonic() + 15
                while not self.stopped(tag):
                    self.assertLess(time.monotonic(), deadline, self.sh.log())
                    # A removed frame goes once the engine collects it.
                    self.server.ask("__quillmereBridge.invoke('plugin:bridge-test|web_process')")
                    time.sleep(0.2)
        self.assertFalse(self.stopped("page"))
        # The page's own document going ends its command too.
        self.server.run_js("location.href = '/bridge.html?again'")
        deadline = time.monotonic() + 15
        while not self.stopped("page"):
            self.assertLess(time.monotonic(), deadline, self.sh.log())
            time.sleep(0.1)


if __name__ == "__main__":
    unittest.main()
