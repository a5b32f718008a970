"""The opener in the real shell: the link-click script hands new-window links and Ctrl- or
Shift-clicks to open_url, which reaches the user's default handler (a recorder, through real
GIO); open_url's scope and open_path's refusal give their texts; reveal_item_in_dir reaches a
file manager (a recorder of org.freedesktop.FileManager1) on a private session bus."""

import json
import os
import subprocess
import time
import unittest

from harness import BUILD, Case
from recorder import Desktop

FILE_MANAGER = os.path.join(BUILD, "tests", "opener", "qm-file-manager-recorder")


class FileManager:
    """The stand-in file manager on the desktop's bus; records one JSON line per call."""

    def __init__(self, desktop):
        self.log = os.path.join(desktop.home, "file-manager.jsonl")
        self.proc = subprocess.Popen([FILE_MANAGER, self.log],
                                     env={**os.environ, **desktop.env()},
                                     stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise AssertionError("the file manager recorder did not start")

    def calls(self):
        try:
            with open(self.log) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()


class OpenerCase(Case):
    def setUp(self):
        super().setUp()
        self.desktop = Desktop()
        self.addCleanup(self.desktop.cleanup)
        self.file_manager = FileManager(self.desktop)
        self.addCleanup(self.file_manager.stop)
        self.sh = self.shell(home=self.desktop.home, env=self.desktop.env())
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/opener.html'")
        self.page = self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/opener.html"))["page"]
        self.wid = self.sh.window_id()

    def invoke(self, cmd, args):
        return self.server.ask(f"window.__quillmereBridge.invoke({json.dumps(cmd)}, "
                               f"{json.dumps(args)})")

    def still_on_page(self):
        answer = self.server.ask("pageId")
        self.assertEqual(answer["value"], self.page, "the page was replaced")

    def click(self, where, button=1, modifiers=()):
        """Clicks an element (a selector, or an expression giving its centre) and returns the
        click as the page saw it."""
        self.server.clear_reports()
        expr = f"rect('{where}')" if where.startswith("#") else where
        pos = self.server.ask(expr)["value"]
        self.sh.click(self.wid, pos["x"], pos["y"], button=button, modifiers=modifiers)
        return self.server.wait_report(lambda r: r.get("event") == "click")


class LinkClicks(OpenerCase, unittest.TestCase):
    def test_new_window_links_and_ctrl_or_shift_clicks_reach_the_default_handler(self):
        own = self.server.origin
        cases = [
            ("#blank-out", (), "http://127.0.0.2:9/out?a=1#b"),
            ("#blank-own", (), f"{own}/own?x=1"),
            ("#plain-out", ("ctrl",), "https://example.com/plain"),
            ("#plain-out", ("shift",), "https://example.com/plain"),
            ("#inner", (), "https://example.com/inner"),
            ("shadowRect()", (), "https://example.com/shadow"),
        ]
        for where, modifiers, url in cases:
            with self.subTest(where=where, modifiers=modifiers):
                self.click(where, modifiers=modifiers)
                record = self.desktop.wait_record(lambda r: r["args"] == [url])
                self.assertEqual(record["handler"], "browser")
                self.still_on_page()
        time.sleep(0.5)  # a second launch would have landed by now
        got = [r["args"] for r in self.desktop.records()]
        self.assertEqual(sorted(got), sorted([[c[2]] for c in cases]), got)

    def test_other_buttons_modifiers_and_targets_are_not_handed_out(self):
        # Each case says what the page must have seen, so a lost modifier cannot pass. No key
        # sets metaKey in WebKitGTK under X, so Meta-clicks are left to the Chromium page test.
        cases = [
            ("#blank-own", 1, ("alt",), lambda c: c["alt"] and c["button"] == 0),
            ("#blank-own", 2, (), lambda c: c["button"] == 1),
            ("#blank-upper", 1, (), lambda c: c["button"] == 0),
            ("#named", 1, (), lambda c: c["button"] == 0),
            ("#blank-prevented", 1, (), lambda c: c["button"] == 0),
        ]
        for where, button, modifiers, seen in cases:
            with self.subTest(where=where, modifiers=modifiers, button=button):
                click = self.click(where, button=button, modifiers=modifiers)
                self.assertTrue(seen(click), click)
                self.still_on_page()
        time.sleep(1.0)
        self.assertEqual(self.desktop.records(), [])


class Commands(OpenerCase, unittest.TestCase):
    def test_open_url_scope_and_open_path_refusal_texts(self):
        cases = [
            ({"url": "file:///etc/passwd"}, "Not allowed to open url file:///etc/passwd"),
            ({"url": "HTTPS://example.com/"}, "Not allowed to open url HTTPS://example.com/"),
            ({"url": "https://example.com/", "with": "firefox"},
             "Not allowed to open url https://example.com/ with firefox"),
            ({"url": "https://example.com/", "with": "inAppBrowser"},
             "Not allowed to open url https://example.com/ with inAppBrowser"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                self.assertEqual(self.invoke("plugin:opener|open_url", args).get("error"), text)
        self.assertEqual(self.invoke("plugin:opener|open_path", {"path": self.desktop.home})
                         .get("error"), "Command plugin:opener|open_path not allowed by ACL")
        self.assertEqual(self.desktop.records(), [])
        answer = self.invoke("plugin:opener|open_url", {"url": "mailto:"})
        self.assertIsNone(answer.get("value"), answer)
        self.assertEqual(self.desktop.wait_record(lambda r: r["args"] == ["mailto:"])["handler"],
                         "mail")

    def test_reveal_item_in_dir_selects_the_items_of_each_folder(self):
        files = os.path.join(self.desktop.home, "files")
        paths = {}
        for name in ("a/one", "a/two words", "b/three"):
            paths[name] = os.path.join(files, name)
            os.makedirs(os.path.dirname(paths[name]), exist_ok=True)
            open(paths[name], "w").close()
        uri = lambda name: "file://" + paths[name].replace(" ", "%20")

        empty = self.invoke("plugin:opener|reveal_item_in_dir", {"paths": []})
        self.assertIn("value", empty, empty)
        self.assertIsNone(empty["value"])
        missing = self.invoke("plugin:opener|reveal_item_in_dir",
                              {"paths": [paths["a/one"], os.path.join(files, "missing")]})
        self.assertEqual(missing.get("error"), "path doesn't exist")
        self.assertEqual(self.file_manager.calls(), [])

        answer = self.invoke("plugin:opener|reveal_item_in_dir",
                             {"paths": [paths["a/one"], paths["b/three"], paths["a/two words"]]})
        self.assertIn("value", answer, answer)
        self.assertIsNone(answer["value"])
        calls = [(c["method"], c["uris"]) for c in self.file_manager.calls()]
        self.assertEqual(calls, [("ShowItems", [uri("a/one"), uri("a/two words")]),
                                 ("ShowItems", [uri("b/three")])])
        self.assertEqual(self.desktop.records(), [])


if __name__ == "__main__":
    unittest.main()
