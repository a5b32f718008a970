"""Browser keys in the real shell, pressed through X: F5 reloads, Alt+Left goes back (both
through the navigation hooks), Ctrl+F finds text, and a key the page takes stays the page's.
And the page's script dialogs, which name its origin."""

import time
import unittest

from harness import Case


class BrowserKeys(Case, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.sh = self.shell()
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/keys.html'")
        self.loaded_keys()
        self.wid = self.sh.window_id()
        # No window manager: the keyboard goes to the window under the pointer.
        g = self.sh.geometry(self.wid)
        self.sh.x("xdotool", "mousemove", "--sync", str(g["x"] + 300), str(g["y"] + 300))

    def press(self, *keys):
        self.sh.x("xdotool", "key", *keys)

    def loaded_keys(self):
        self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/keys.html"))

    def wait_log(self, text, timeout=15):
        deadline = time.monotonic() + timeout
        while text not in self.sh.log():
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} not logged: {self.sh.log()}")
            time.sleep(0.05)

    def keys_requests(self):
        return self.server.paths("GET").count("/keys.html")

    def test_f5_reloads_unless_the_page_takes_it_and_alt_left_goes_back(self):
        self.assertEqual(self.keys_requests(), 1)
        self.server.clear_reports()
        self.press("F5")
        self.loaded_keys()
        self.assertEqual(self.keys_requests(), 2)
        self.assertEqual(self.sh.asked().count(self.server.origin + "/keys.html"), 2)

        self.server.clear_reports()
        self.server.ask("window.keepF5 = true")
        self.press("F5")
        self.server.wait_report(lambda r: r.get("event") == "page-took-f5")
        time.sleep(1)
        self.assertEqual(self.keys_requests(), 2)

        # A link clicked, then Alt+Left: back on the page, asked of the guard again.
        at = self.server.ask("rect('#next')")["value"]
        self.sh.click(self.wid, at["x"], at["y"])
        self.server.wait_report(lambda r: r.get("event") == "other-loaded")
        self.server.clear_reports()
        self.press("alt+Left")
        self.loaded_keys()
        self.assertEqual(self.sh.asked()[-2:],
                         [self.server.origin + "/other.html", self.server.origin + "/keys.html"])

    def test_ctrl_f_finds_text_esc_closes_the_bar_and_ctrl_p_prints(self):
        self.press("ctrl+f")
        self.wait_log("[test] browser key: find")
        self.sh.x("xdotool", "type", "--delay", "30", "needle")
        self.wait_log("[test] find found 2 for needle")
        self.sh.x("xdotool", "type", "--delay", "30", "s")
        self.wait_log("[test] find found 0 for needles")
        self.press("BackSpace", "Return", "shift+Return", "Escape")
        # The page has the keyboard again: its keys reach it.
        self.server.ask("window.keepF5 = true")
        self.press("F5")
        self.server.wait_report(lambda r: r.get("event") == "page-took-f5")
        # Ctrl+P: the GTK print dialog.
        self.press("ctrl+p")
        self.wait_window("Print")

    def wait_window(self, name, timeout=10):
        deadline = time.monotonic() + timeout
        while not (ids := self.sh.x("xdotool", "search", "--onlyvisible", "--name",
                                    f"^{name}$").stdout.split()):
            self.assertLess(time.monotonic(), deadline, f"no window named {name}")
            time.sleep(0.1)
        return int(ids[0])

    def test_a_confirm_dialog_names_the_origin_and_answers_the_page(self):
        origin = self.server.origin
        self.server.run_js("report({event: 'confirmed', value: confirm('Delete the draft?')})")
        self.wait_log(f"[test] script dialog 1: {origin} says")
        g = self.sh.geometry(self.wait_window(origin))
        self.sh.x("xdotool", "mousemove", "--sync", str(g["x"] + 20), str(g["y"] + 20))
        self.press("Return")
        self.assertIs(self.server.wait_report(lambda r: r.get("event") == "confirmed")["value"],
                      True)


if __name__ == "__main__":
    unittest.main()
