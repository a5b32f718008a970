"""The shell's core command families in the real window: window and webview getters against
what X reports, events between pages and native code, native window events, images, paths."""

import base64
import json
import os
import time
import unittest

import subprocess

from harness import BUILD, Case, ROOT

FIXTURES = os.path.join(ROOT, "tests", "core", "data")
DRAG_SOURCE = os.path.join(BUILD, "tests", "core", "qm-drag-source")


class Core(Case, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.sh = self.shell()
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/core.html'")
        self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/core.html"))
        self.wid = self.sh.window_id()

    def call(self, cmd, args=None):
        return self.server.ask(f"call({json.dumps(cmd)}, {json.dumps(args or {})})")

    def value(self, cmd, args=None):
        answer = self.call(cmd, args)["value"]
        self.assertTrue(answer["ok"], f"{cmd}: {answer}")
        return answer["value"]

    def wait_received(self, name, pred=lambda e: True, timeout=10):
        return self.server.wait_report(
            lambda r: r.get("event") == "received" and r["name"] == name and pred(r["got"]),
            timeout)["got"]

    def test_window_and_webview_getters_match_x(self):
        geometry = self.sh.geometry(self.wid)
        size = {"width": geometry["width"], "height": geometry["height"]}
        position = {"x": geometry["x"], "y": geometry["y"]}
        root = self.sh.geometry(self.root_id())
        # Xvfb's one RandR output, named "screen", covers the root window.
        screen = {"name": "screen",
                  "size": {"width": root["width"], "height": root["height"]},
                  "position": {"x": 0, "y": 0},
                  "workArea": {"position": {"x": 0, "y": 0},
                               "size": {"width": root["width"], "height": root["height"]}},
                  "scaleFactor": 1.0}
        title = self.sh.xprop(self.wid, "_NET_WM_NAME").split("=", 1)[1].strip().strip('"')
        # No window manager runs under Xvfb: the window has no frame, outer equals inner.
        expected = {
            "title": title,
            "inner_size": size, "outer_size": size,
            "inner_position": position, "outer_position": position,
            "scale_factor": 1.0,
            "theme": "light",
            "current_monitor": screen,
            "available_monitors": [screen],
            "primary_monitor": screen,
            "get_all_windows": ["main"],
            "is_visible": True, "is_resizable": True, "is_decorated": True, "is_closable": True,
            "is_enabled": True, "is_maximizable": True, "is_minimizable": True,
            "is_maximized": False, "is_minimized": False, "is_fullscreen": False,
            "is_always_on_top": False,
            "activity_name": None, "scene_identifier": None,
        }
        for cmd, want in expected.items():
            with self.subTest(cmd=cmd):
                self.assertEqual(self.value("plugin:window|" + cmd), want)
        self.assertEqual(title, "Quillmere")
        self.assertEqual(self.value("plugin:window|title", {"label": "main"}), "Quillmere")
        self.assertEqual(self.value("plugin:window|monitor_from_point",
                                    {"x": root["width"] - 0.5, "y": root["height"] - 1}), screen)
        self.assertIsNone(self.value("plugin:window|monitor_from_point",
                                     {"x": root["width"], "y": 0}))

        self.sh.x("xdotool", "mousemove", "--sync", "100", "200")
        self.assertEqual(self.value("plugin:window|cursor_position"), {"x": 100.0, "y": 200.0})
        self.sh.x("xdotool", "windowfocus", "--sync", str(self.wid))
        self.assertTrue(self.wait_for(lambda: self.value("plugin:window|is_focused")))

        self.assertEqual(self.value("plugin:webview|get_all_webviews"),
                         [{"windowLabel": "main", "label": "main"}])
        self.assertEqual(self.value("plugin:webview|webview_size"), size)
        self.assertEqual(self.value("plugin:webview|webview_position"), {"x": 0, "y": 0})

    def root_id(self):
        out = self.sh.x("xwininfo", "-root").stdout
        return int(out.split("Window id:")[1].split()[0], 16)

    def wait_for(self, pred, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if pred():
                return True
            time.sleep(0.1)
        return False

    def test_toggles_follow_the_windows_settings(self):
        # The main window's settings leave developer tools unset, which the test build takes as
        # on (the shipped build as off). The inspector opens inside the window; its page runs in
        # a web process of its own while it is open.
        def web_processes():
            return len(subprocess.run(["pgrep", "-s", str(os.getsid(self.sh.proc.pid)), "-f",
                                       "WebKitWebProcess"],
                                      capture_output=True, text=True).stdout.split())

        alone = web_processes()
        self.assertIsNone(self.value("plugin:webview|internal_toggle_devtools"))
        self.assertTrue(self.wait_for(lambda: web_processes() == alone + 1))
        self.assertIsNone(self.value("plugin:webview|internal_toggle_devtools"))
        self.assertTrue(self.wait_for(lambda: web_processes() == alone))
        # Maximising needs a window manager to act on it; the request itself must not fail.
        self.assertIsNone(self.value("plugin:window|internal_toggle_maximize"))
        self.assertEqual(self.call("plugin:window|title", {"label": "nope"})["value"],
                         {"ok": False, "error": "window `nope` not found"})

    def test_an_event_reaches_other_page_listeners_and_native_ones(self):
        self.assertIsInstance(
            self.value_js("listen('qm-test://ping', {kind: 'Any'}, 'top')"), int)
        self.value_js("listen('qm-test://ping', {kind: 'Window', label: 'other'}, 'elsewhere')")
        self.server.run_js("document.body.insertAdjacentHTML('beforeend', "
                           "'<iframe src=\"/core-frame.html\"></iframe>')")
        self.value_js("frameReady.then((f) => f.listenAndEmit('qm-test://ping', {n: 1})).then(() => 0)")

        got = self.wait_received("top")
        self.assertEqual(got["event"], "qm-test://ping")
        self.assertEqual(got["payload"], {"n": 1})
        self.assertTrue(self.wait_for(lambda: '[test] native event qm-test://ping: {"n":1}'
                                      in self.sh.log()), self.sh.log())
        frame = self.value_js("frameReady.then((f) => f.received.map((e) => e.payload))")
        self.assertEqual(frame, [{"n": 1}])
        # `emit` reached every listener; an event sent to the window `main` reaches those of
        # any target and of `main`, not those waiting for the window `other`.
        self.value("plugin:event|emit_to", {"target": {"kind": "Window", "label": "main"},
                                            "event": "qm-test://ping", "payload": 2})
        self.wait_received("top", lambda e: e["payload"] == 2)
        self.assertEqual(self.value_js("received.elsewhere.map((e) => e.payload)"), [{"n": 1}])

        # Unlistened, the top page hears nothing more; the frame still does.
        listener = self.value_js("received.top[0].id")
        self.assertIsNone(self.value("plugin:event|unlisten",
                                     {"event": "qm-test://ping", "eventId": listener}))
        self.value("plugin:event|emit", {"event": "qm-test://ping", "payload": 3})
        self.assertTrue(self.wait_for(lambda: self.value_js(
            "frameReady.then((f) => f.received.length)") == 3))
        self.assertEqual(self.value_js("received.top.map((e) => e.payload)"), [{"n": 1}, 2])

    def value_js(self, expr):
        report = self.server.ask(expr)
        self.assertNotIn("error", report, report)
        return report["value"]

    def test_resizes_and_moves_reach_page_listeners(self):
        self.value_js("listen('velmar://resize', {kind: 'Window', label: 'main'}, 'resize')")
        self.value_js("listen('velmar://move', {kind: 'Any'}, 'move')")
        self.sh.x("xdotool", "windowsize", "--sync", str(self.wid), "1200", "800")
        got = self.wait_received("resize", lambda e: e["payload"]["width"] == 1200)
        self.assertEqual(got["payload"], {"width": 1200, "height": 800})
        self.assertEqual(self.value("plugin:window|inner_size"), {"width": 1200, "height": 800})
        self.sh.x("xdotool", "windowmove", "--sync", str(self.wid), "40", "50")
        got = self.wait_received("move", lambda e: e["payload"] == {"x": 40, "y": 50})
        self.assertEqual(self.value("plugin:window|outer_position"), {"x": 40, "y": 50})
        self.assertEqual(self.sh.geometry(self.wid),
                         {"x": 40, "y": 50, "width": 1200, "height": 800})

    def drag(self, points):
        """Presses on the drag source, moves through the screen points, releases."""
        self.sh.x("xdotool", "mousemove", "--sync", "50", "50", "mousedown", "1")
        for x, y in [(60, 60), (80, 80)] + points:
            self.sh.x("xdotool", "mousemove", "--sync", str(x), str(y))
            time.sleep(0.15)
        self.sh.x("xdotool", "mouseup", "1")

    def test_files_dragged_from_another_program_reach_listeners_not_the_page(self):
        paths = ["/tmp/qm drop/one.png", "/tmp/two.txt"]
        source = subprocess.Popen([DRAG_SOURCE, "0", "0", *paths],
                                  env={**os.environ, "DISPLAY": self.sh.display})
        self.addCleanup(source.wait, 10)
        self.addCleanup(source.terminate)
        self.sh.window_id("qm-drag-source")
        for name in ("enter", "over", "drop", "leave"):
            self.value_js(f"listen('velmar://drag-{name}', {{kind: 'Any'}}, '{name}')")
        self.value_js("(window.pageDrops = 0, document.addEventListener('drop', "
                      "() => window.pageDrops++), 0)")
        origin = self.sh.geometry(self.wid)

        # In and out again: enter, then leave, and no drop.
        self.drag([(origin["x"] + 100, origin["y"] + 100), (origin["x"] + 110, origin["y"] + 110),
                   (10, 500)])
        entered = self.wait_received("enter")
        self.assertEqual(entered["payload"]["paths"], paths)
        self.assertIsNone(self.wait_received("leave")["payload"])

        # In and released: the drop, at the pointer's place in the webview.
        self.drag([(origin["x"] + 200, origin["y"] + 150), (origin["x"] + 210, origin["y"] + 160)])
        dropped = self.wait_received("drop")
        self.assertEqual(dropped["payload"], {"paths": paths, "position": {"x": 210, "y": 160}})
        over = self.value_js("received.over.map((e) => e.payload)")
        self.assertIn({"position": {"x": 210, "y": 160}}, over)
        self.assertEqual(self.value_js("[received.enter.length, received.leave.length, pageDrops]"),
                         [2, 1, 0])

    def test_focus_reaches_page_listeners_and_closing_native_ones(self):
        self.value_js("listen('velmar://focus', {kind: 'Window', label: 'main'}, 'focus')")
        self.sh.x("xdotool", "windowfocus", "--sync", str(self.wid))
        self.assertIsNone(self.wait_received("focus")["payload"])
        self.sh.close(self.wid)
        self.assertEqual(self.sh.wait(), 0, self.sh.log())
        log = self.sh.log()
        self.assertIn("[test] native event velmar://close-requested: null", log)
        self.assertIn("[test] native event velmar://destroyed: null", log)

    def test_an_image_from_png_bytes_has_its_size_and_pixels(self):
        with open(os.path.join(FIXTURES, "pixels.png"), "rb") as f:
            png = base64.b64encode(f.read()).decode()
        rid = self.value_js(
            f"call('plugin:image|from_bytes', {{bytes: Array.from(atob('{png}'), "
            f"(c) => c.charCodeAt(0))}}).then((r) => r.ok ? r.value : r.error)")
        self.assertIsInstance(rid, int, rid)
        self.assertEqual(self.value("plugin:image|size", {"rid": rid}), {"width": 3, "height": 2})
        self.assertEqual(self.value("plugin:image|rgba", {"rid": rid}),
                         [255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                          255, 255, 255, 255, 0, 0, 0, 255, 10, 20, 30, 255])
        self.assertIsNone(self.value("plugin:resources|close", {"rid": rid}))
        self.assertEqual(self.call("plugin:image|size", {"rid": rid})["value"],
                         {"ok": False, "error": f"The resource id {rid} is invalid."})
        icon = self.value("plugin:image|from_path", {"path": os.path.join(FIXTURES, "two-sizes.ico")})
        self.assertEqual(self.value("plugin:image|size", {"rid": icon}), {"width": 32, "height": 32})

    def test_paths_and_folders(self):
        home = self.sh.home
        self.assertEqual(self.value("plugin:path|resolve_directory", {"directory": 21}), home)
        self.assertEqual(self.value("plugin:path|resolve_directory",
                                    {"directory": 14, "path": "db/../state.json"}),
                         os.path.join(home, "data", "com.corvane.tamsel.quenlow", "state.json"))
        self.assertEqual(self.value("plugin:path|join", {"paths": ["a", "../b", "c.txt"]}), "b/c.txt")
        self.assertEqual(self.value("plugin:path|extname", {"path": "/x/y.tar.gz"}), "gz")

    def test_granted_commands_with_bad_arguments_get_the_argument_error(self):
        cases = [
            ("plugin:window|monitor_from_point", {"x": "a", "y": 0},
             "invalid args `x` for command `monitor_from_point`: invalid type: string \"a\", "
             "expected f64"),
            ("plugin:window|inner_size", {"label": 5},
             "invalid args `label` for command `inner_size`: invalid type: integer `5`, "
             "expected a string"),
            ("plugin:event|listen", {"event": "no spaces", "target": {"kind": "Any"}, "handler": 1},
             "invalid args `event` for command `listen`: event names may hold only letters, "
             "digits, `-`, `/`, `:` and `_`"),
            ("plugin:event|emit_to", {"event": "e", "target": {"kind": "Window"}},
             "invalid args `target` for command `emit_to`: missing field `label`"),
            ("plugin:image|from_bytes", {"bytes": [1, 300]},
             "invalid args `bytes` for command `from_bytes`: invalid value: integer `300`, "
             "expected u8"),
            ("plugin:image|rgba", {},
             "invalid args `rid` for command `rgba`: command rgba missing required key rid"),
            ("plugin:path|resolve_directory", {"directory": 99},
             "invalid args `directory` for command `resolve_directory`: invalid value: integer "
             "`99`, expected a base directory number from 1 to 23"),
            ("plugin:webview|webview_size", {"label": []},
             "invalid args `label` for command `webview_size`: invalid type: sequence, "
             "expected a string"),
        ]
        for cmd, args, error in cases:
            with self.subTest(cmd=cmd, args=args):
                self.assertEqual(self.call(cmd, args)["value"], {"ok": False, "error": error})


if __name__ == "__main__":
    unittest.main()
