"""The built-in origin in the real shell: the workbench reads the built-in files cross-origin,
a top-level navigation there is refused, and the start page in a frame of the workbench runs
its update check through the real bridge and ends at the workbench address."""

import os
import time
import unittest

from harness import ROOT, Case

DIST = os.path.join(ROOT, "dist")
SCRIPT = "assets/index-CopS0g3w.js"


def dist_file(name, origin):
    """A start-page file as the test build serves it: the workbench origin is the fixture's."""
    with open(os.path.join(DIST, name), encoding="utf-8") as f:
        return f.read().replace("https://quillmere.com", origin)


FETCH = """(async () => {
    const out = [];
    for (const path of %s) {
        try {
            const r = await fetch("velmar://localhost" + path);
            out.push({status: r.status, type: r.headers.get("content-type"), body: await r.text()});
        } catch (e) {
            out.push({error: e.name});
        }
    }
    return out;
})()"""


class BuiltinOrigin(Case, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.server.routes["/desktop/latest.json"] = lambda h: h.send(204, b"")
        self.workbench = self.server.origin + "/?desktop=1"
        self.sh = self.shell()
        self.server.wait_report(lambda r: r.get("event") == "loaded")

    def fetch(self, paths):
        return self.server.ask(FETCH % repr(paths))["value"]

    def test_the_workbench_reads_built_in_files_cross_origin(self):
        origin = self.server.origin
        page, script = dist_file("index.html", origin), dist_file(SCRIPT, origin)
        cases = [
            ("/", 200, "text/html", page),
            ("/assets/index-CopS0g3w.js?v=1#top", 200, "text/javascript", script),
            ("/%61ssets/index-CopS0g3w.js", 200, "text/javascript", script),
            ("/settings", 200, "text/html", page),
            ("/favicon.ico", 200, "text/html", page),
            ("/%2e%2e/%2e%2e/secret.txt", 200, "text/html", page),
        ]
        got = self.fetch([c[0] for c in cases])
        for (path, status, ctype, body), answer in zip(cases, got):
            with self.subTest(path):
                self.assertEqual(answer, {"status": status, "type": ctype, "body": body})

    def test_only_the_main_webview_origin_may_read_them(self):
        # localhost is an own host, so the window goes there; it is another origin than the
        # workbench's 127.0.0.1, which the built-in responses name.
        other = self.server.origin.replace("127.0.0.1", "localhost")
        self.server.run_js(f"location.href = '{other}/index.html'")
        self.server.wait_report(lambda r: r.get("event") == "loaded" and r["href"].startswith(other))
        self.assertEqual(self.fetch(["/"]), [{"error": "TypeError"}])

    def test_a_top_level_navigation_to_the_built_in_origin_is_refused(self):
        self.server.run_js("location.href = 'velmar://localhost/'")
        time.sleep(1.0)
        self.assertEqual(self.server.ask("location.href")["value"], self.workbench)
        self.assertNotIn("/desktop/latest.json", [p.split("?")[0] for p in self.server.paths()])

    def test_the_start_page_in_a_frame_checks_nothing(self):
        self.server.run_js("document.body.insertAdjacentHTML('beforeend', "
                           "'<iframe src=\"velmar://localhost/\"></iframe>')")
        # In a frame it speaks for nobody: its update check is refused before it asks, and the
        # installer it then offers is offered in its own name, not the shell's.
        deadline = time.monotonic() + 30
        while "[test] script dialog 1: velmar://localhost says" not in self.sh.log():
            self.assertLess(time.monotonic(), deadline, self.sh.log())
            time.sleep(0.1)
        checks = [p for p in self.server.paths("GET") if p.startswith("/desktop/latest.json")]
        self.assertEqual(checks, [], self.server.paths())

if __name__ == "__main__":
    unittest.main()
