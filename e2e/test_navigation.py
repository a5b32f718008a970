"""Top-level navigations pass the navigation hooks before any request is sent; frames,
fragments and new-window requests behave as a browser shell's users expect."""

import os
import signal
import subprocess
import time
import unittest

from harness import PAGES, Case


class Navigation(Case, unittest.TestCase):
    def setUp(self):
        super().setUp()

        def redirect(h):
            h.send(302, b"", headers={"Location": "/__refused/redirected"})

        self.server.routes["/redirect-to-refused"] = redirect
        self.sh = self.shell(workbench=self.server.origin)
        # The window opens the workbench address; go to the fixture page from there.
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/nav.html'")
        self.loaded = self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/nav.html"))
        self.page = self.loaded["page"]
        self.wid = self.sh.window_id()

    def still_on_page(self):
        # The same page instance answers: nothing replaced it.
        answer = self.server.ask("pageId")
        self.assertEqual(answer["value"], self.page)
        self.assertTrue(answer["href"].split("#")[0].endswith("/nav.html"), answer["href"])

    def refused_requests(self):
        return [p for p in self.server.paths() if p.startswith("/__refused")]

    def test_each_refused_kind_leaves_the_page_and_sends_nothing(self):
        cases = {
            "link click": "document.getElementById('refused').click()",
            "location assignment": "location.assign('/__refused/script')",
            "form post": "document.getElementById('post').submit()",
            "server redirect": "document.getElementById('redirect').click()",
        }
        for name, action in cases.items():
            with self.subTest(name):
                self.server.run_js(action)
                time.sleep(1.0)
                self.still_on_page()
        self.assertEqual(self.refused_requests(), [])
        self.assertIn("/redirect-to-refused", self.server.paths())
        asked = self.sh.asked()
        for path in ("/__refused/link", "/__refused/script", "/__refused/form",
                     "/__refused/redirected"):
            self.assertIn(self.server.origin + path, asked)

    def test_frames_and_fragments_are_not_asked(self):
        with open(os.path.join(PAGES, "frame.html"), "rb") as f:
            frame = f.read()
        self.server.routes["/__refused/frame.html"] = lambda h: h.send(200, frame)
        self.server.run_js("document.getElementById('frame').src = '/__refused/frame.html'")
        self.server.wait_report(lambda r: r.get("event") == "frame-loaded")
        self.server.run_js("document.getElementById('fragment').click()")
        self.server.run_js("history.pushState({}, '', '#state')")
        time.sleep(0.5)
        self.still_on_page()
        self.assertIn("/__refused/frame.html", self.server.paths())
        asked = self.sh.asked()
        self.assertFalse([u for u in asked if "frame.html" in u or "#" in u], asked)

    def test_init_script_runs_first_in_the_page_and_in_a_cross_origin_frame(self):
        self.assertTrue(self.loaded["initBeforePage"])
        cross = self.server.origin.replace("127.0.0.1", "localhost") + "/frame.html"
        self.server.run_js(f"document.getElementById('frame').src = '{cross}'")
        frame = self.server.wait_report(
            lambda r: r.get("event") == "frame-loaded" and "localhost" in r["origin"])
        self.assertTrue(frame["initBeforePage"])

    def test_new_window_requests_open_nothing(self):
        self.server.run_js("report({event: 'opened', value: window.open('/other.html') === null})")
        opened = self.server.wait_report(lambda r: r.get("event") == "opened")
        self.assertTrue(opened["value"])
        for sel, button, mods in (("#blank", 1, ()), ("#other", 2, ()), ("#other", 1, ("ctrl",)),
                                  ("#other", 1, ("shift",))):
            with self.subTest(sel=sel, button=button, mods=mods):
                pos = self.server.ask(f"rect('{sel}')")["value"]
                self.sh.click(self.wid, pos["x"], pos["y"], button, mods)
                time.sleep(0.8)
                self.still_on_page()
        self.assertNotIn("/other.html", [p.split("?")[0] for p in self.server.paths()])
        windows = self.sh.x("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split()
        self.assertEqual(len(windows), 1, windows)

    def test_zoom_keys_change_nothing(self):
        before = self.server.ask("[innerWidth, devicePixelRatio]")["value"]
        self.sh.key(self.wid, "ctrl+plus", "ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+minus",
                    "ctrl+minus")
        time.sleep(0.5)
        self.assertEqual(self.server.ask("[innerWidth, devicePixelRatio]")["value"], before)

    def test_a_killed_web_process_brings_the_page_back(self):
        out = subprocess.run(["pgrep", "-s", str(os.getsid(self.sh.proc.pid)), "-f",
                              "WebKitWebProcess"], capture_output=True, text=True).stdout.split()
        self.assertTrue(out, "no web process found")
        self.server.clear_reports()
        for pid in out:
            os.kill(int(pid), signal.SIGKILL)
        back = self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.assertNotEqual(back["page"], self.page)
        self.assertTrue(back["href"].endswith("/nav.html"))
        self.assertIsNone(self.sh.proc.poll())


if __name__ == "__main__":
    unittest.main()
