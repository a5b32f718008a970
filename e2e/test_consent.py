"""Consent prompts in the real shell: the workbench asks, the user answers in the bar above
the page, the answer outlives a restart, and allowed notifications reach the desktop's
notification service (a stand-in on a private session bus). A cross-origin frame gets no bar."""

import json
import os
import subprocess
import time
import unittest

from harness import BUILD, Case
from recorder import Desktop

SERVICE = os.path.join(BUILD, "tests", "notify", "qm-notification-service")
IDENTIFIER = "com.corvane.tamsel.quenlow"
PROFILE = os.path.join("data", IDENTIFIER)


class Consent(Case, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.desktop = Desktop()
        self.addCleanup(self.desktop.cleanup)
        self.service = subprocess.Popen([SERVICE], env={**os.environ, **self.desktop.env()},
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_service)
        if self.service.stdout.readline().strip() != "ready":
            raise AssertionError("the notification service did not start")

    def stop_service(self):
        self.service.stdin.close()
        self.service.wait(10)
        self.service.stdout.close()

    def open_page(self):
        self.server.clear_reports()
        sh = self.shell(home=self.desktop.home, env=self.desktop.env())
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/permissions.html'")
        loaded = self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/permissions.html"))
        return sh, sh.window_id(), loaded

    def click(self, sh, wid, selector):
        at = self.server.ask(f"rect({selector!r})")["value"]
        sh.click(wid, at["x"], at["y"])

    def wait_log(self, sh, text, timeout=15):
        deadline = time.monotonic() + timeout
        while text not in sh.log():
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} not logged: {sh.log()}")
            time.sleep(0.05)

    def test_an_allowed_notification_permission_is_remembered_and_shows_on_the_desktop(self):
        origin = self.server.origin
        sh, wid, loaded = self.open_page()
        self.assertEqual(loaded["permission"], "default")
        self.click(sh, wid, "#ask")
        self.wait_log(sh, f"[test] consent bar shown: {origin} wants to show notifications.")
        # The bar's Allow button sits at its right end, above the page.
        sh.click(wid, sh.geometry(wid)["width"] - 50, 22)
        self.assertEqual(self.server.wait_report(lambda r: r.get("event") == "asked")["answer"],
                         "granted")
        with open(os.path.join(self.desktop.home, PROFILE, "permissions")) as f:
            self.assertEqual(f.read(), f"allow notifications {origin}\n")

        self.server.run_js("notify('Render done', '<b>clip.mp4</b> & more are ready')")
        shown = json.loads(self.service.stdout.readline())
        self.assertEqual((shown["app"], shown["summary"], shown["body"]),
                         ("Quillmere", "Render done", "&lt;b&gt;clip.mp4&lt;/b&gt; &amp; more are ready"))
        # The installed desktop entry's name and icon, so the desktop files it under the app.
        self.assertEqual((shown["icon"], shown["desktop-entry"]), (IDENTIFIER, IDENTIFIER))
        self.assertIn("default", shown["actions"])
        self.server.wait_report(lambda r: r.get("event") == "notification-shown")
        self.service.stdin.write(f"click {shown['id']}\n")
        self.service.stdin.flush()
        self.server.wait_report(lambda r: r.get("event") == "notification-clicked")
        self.wait_log(sh, f"[test] notification clicked: {shown['id']}")

        # After a restart the page has the permission at once, and asking shows no bar.
        sh.close(wid)
        self.assertEqual(sh.wait(), 0)
        sh, wid, loaded = self.open_page()
        self.assertEqual(loaded["permission"], "granted")
        state = "navigator.permissions.query({name: 'notifications'}).then((s) => s.state)"
        self.assertEqual(self.server.ask(state)["value"], "granted")
        self.click(sh, wid, "#ask")
        self.assertEqual(self.server.wait_report(lambda r: r.get("event") == "asked")["answer"],
                         "granted")
        self.assertNotIn("[test] consent bar shown", sh.log())

    def test_a_cross_origin_frame_is_refused_without_a_bar(self):
        sh, wid, _ = self.open_page()
        other = self.server.origin.replace("127.0.0.1", "localhost")
        # Without delegation the engine refuses; with it (the embedding page's allow attribute)
        # the shell's web-process module does.
        for allow in ("", "camera; microphone; geolocation; clipboard-read; display-capture"):
            with self.subTest(allow=allow):
                self.server.clear_reports()
                self.server.run_js(f"frameFrom({other!r}, {allow!r})")
                self.server.wait_report(lambda r: r.get("event") == "frame-loaded")
                frame = self.server.ask("(() => { const f = document.querySelectorAll('iframe'); "
                                        "const r = f[f.length - 1].getBoundingClientRect(); "
                                        "return {x: r.left, y: r.top}; })()")["value"]
                sh.click(wid, frame["x"] + 60, frame["y"] + 30)
                answers = self.server.wait_report(
                    lambda r: r.get("event") == "frame-asked")["answers"]
                self.assertEqual(answers["notification"], "denied", answers)
                for name in ("geolocation", "clipboard", "camera", "child-geolocation",
                             "child-clipboard"):
                    self.assertNotEqual(answers[name], "granted", answers)
                self.assertNotIn("[test] consent", sh.log())
        self.assertFalse(os.path.exists(os.path.join(self.desktop.home, PROFILE, "permissions")))

    def test_site_permissions_in_the_context_menu_take_an_answer_back(self):
        file = os.path.join(self.desktop.home, PROFILE, "permissions")
        os.makedirs(os.path.dirname(file))
        with open(file, "w") as f:
            f.write("allow notifications http://a.test\nblock camera http://b.test\n")
        sh, wid, _ = self.open_page()
        sh.x("xdotool", "mousemove", "--window", str(wid), "300", "300", "click", "3")
        time.sleep(1.0)  # the engine builds the menu in the web process first
        sh.x("xdotool", "key", "Up", "Return")  # the menu's last item
        self.wait_log(sh, "[test] site permissions shown: 2 answers")
        dialog = sh.window_id("Site permissions")
        sh.x("xdotool", "windowfocus", "--sync", str(dialog))
        time.sleep(0.5)
        sh.x("xdotool", "key", "space")  # the first row's Reset has the focus
        self.wait_log(sh, "[test] site permissions reset: notifications http://a.test")
        with open(file) as f:
            self.assertEqual(f.read(), "block camera http://b.test\n")


if __name__ == "__main__":
    unittest.main()
