"""Menus and tray icons in the real shell: a page's menu bar and popup clicked through X, and a
tray icon on a stand-in StatusNotifierWatcher of a private session bus, activated over D-Bus."""

import json
import os
import re
import subprocess
import time
import unittest

from harness import BUILD, Case
from recorder import Desktop

WATCHER = os.path.join(BUILD, "tests", "menu", "qm-sni-watcher")

MENU_EVENT = "velmar://menu-event"
TRAY_EVENT = "velmar://tray-icon-event"


class MenuCase(Case):
    page = "/core.html"

    def open_page(self, **kw):
        self.sh = self.shell(**kw)
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js(f"location.href = '{self.page}'")
        self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith(self.page))
        self.wid = self.sh.window_id()

    def value(self, cmd, args=None):
        answer = self.server.ask(f"call({json.dumps(cmd)}, {json.dumps(args or {})})")["value"]
        self.assertTrue(answer["ok"], f"{cmd}: {answer}")
        return answer["value"]

    def listen(self, event, name):
        report = self.server.ask(f"listen({json.dumps(event)}, {{kind: 'Any'}}, {json.dumps(name)})")
        self.assertNotIn("error", report, report)

    def received(self, name, pred=lambda e: True, timeout=10):
        return self.server.wait_report(
            lambda r: r.get("event") == "received" and r["name"] == name and pred(r["got"]),
            timeout)["got"]


class Menus(MenuCase, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.open_page()
        self.listen(MENU_EVENT, "menu")

    def popups(self):
        """The menu windows X shows now (override-redirect children of the root), top first."""
        out = self.sh.x("xwininfo", "-root", "-children").stdout
        found = []
        for line in out.splitlines():
            m = re.match(r"\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+", line)
            if not m:
                continue
            wid = int(m.group(1), 16)
            attrs = self.sh.x("xwininfo", "-id", str(wid)).stdout
            if "Map State: IsViewable" in attrs and "Override Redirect State: yes" in attrs:
                w, h, x, y = (int(m.group(i)) for i in range(2, 6))
                found.append({"x": x, "y": y, "width": w, "height": h})
        return found

    def wait_popups(self, count, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shown = self.popups()
            if len(shown) >= count:
                return shown
            time.sleep(0.05)
        raise AssertionError(f"{count} menu windows did not show: {self.popups()}")

    def click_at(self, x, y):
        self.sh.x("xdotool", "mousemove", "--sync", str(x), str(y))
        time.sleep(0.15)  # GTK selects the item under the pointer on motion
        self.sh.x("xdotool", "click", "1")

    def test_menu_bar_items_reach_the_page_and_a_check_item_toggles(self):
        menu = self.value("plugin:menu|new", {"kind": "Menu", "options": {"items": [
            {"id": "file", "text": "&File", "items": [
                {"id": "autosave", "text": "Autosave", "checked": False},
                {"id": "open", "text": "Open", "accelerator": "Ctrl+O"},
            ]},
        ]}})
        autosave = self.value("plugin:menu|get", {"rid": menu[0], "id": "autosave"})
        self.assertEqual(autosave[1], "Check")
        self.assertIsNone(self.value("plugin:menu|set_as_window_menu", {"rid": menu[0]}))
        # A menu on show follows later changes: the submenu comes after the bar is up.
        file = self.value("plugin:menu|get", {"rid": menu[0], "id": "file"})
        self.value("plugin:menu|append", {"rid": file[0], "items": [
            {"text": "Recent", "items": [{"id": "recent-one", "text": "one.txt"}]}]})
        win = self.sh.geometry(self.wid)
        # The bar sits above the page now.
        self.assertGreater(self.value("plugin:webview|webview_position")["y"], 0)

        # "File" is the bar's first item; its menu opens below it, the check item first.
        self.click_at(win["x"] + 15, win["y"] + 10)
        file_menu = self.wait_popups(1)[0]
        self.click_at(file_menu["x"] + 30, file_menu["y"] + 14)
        self.assertEqual(self.received("menu")["payload"], "autosave")
        self.assertTrue(self.value("plugin:menu|is_checked", {"rid": autosave[0]}))

        # The accelerator works while the page has the keyboard (the pointer's window, with no
        # window manager).
        self.sh.x("xdotool", "mousemove", "--sync", str(win["x"] + 200), str(win["y"] + 200))
        self.sh.x("xdotool", "key", "ctrl+o")
        self.received("menu", lambda e: e["payload"] == "open")

        # Into the submenu: the pointer on "Recent" opens it beside the menu.
        self.click_at(win["x"] + 15, win["y"] + 10)
        file_menu = self.wait_popups(1)[0]
        third = file_menu["y"] + file_menu["height"] - 14
        self.sh.x("xdotool", "mousemove", "--sync", str(file_menu["x"] + 30), str(third))
        recent = next(p for p in self.wait_popups(2) if p["x"] >= file_menu["x"] + file_menu["width"] - 10)
        self.click_at(recent["x"] + 30, recent["y"] + 14)
        self.received("menu", lambda e: e["payload"] == "recent-one")
        # Clicked again the check item is off, and the page set it on again.
        self.value("plugin:menu|set_checked", {"rid": autosave[0], "checked": False})
        self.assertFalse(self.value("plugin:menu|is_checked", {"rid": autosave[0]}))

    def test_a_popup_opens_at_the_pointer_and_its_click_reaches_the_page(self):
        menu = self.value("plugin:menu|new", {"kind": "Menu", "options": {"items": [
            {"id": "cut-here", "text": "Cut here"},
            {"item": "Separator"},
            {"id": "paste-here", "text": "Paste here"},
        ]}})
        win = self.sh.geometry(self.wid)
        self.sh.x("xdotool", "mousemove", "--sync", str(win["x"] + 200), str(win["y"] + 150))
        self.assertIsNone(self.value("plugin:menu|popup", {"rid": menu[0]}))
        shown = self.wait_popups(1)[0]
        self.assertEqual((shown["x"], shown["y"]), (win["x"] + 200, win["y"] + 150))
        self.click_at(shown["x"] + 30, shown["y"] + shown["height"] - 14)
        self.assertEqual(self.received("menu")["payload"], "paste-here")


class Tray(MenuCase, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.desktop = Desktop()
        self.addCleanup(self.desktop.cleanup)
        self.watcher = subprocess.Popen([WATCHER], env={**os.environ, **self.desktop.env()},
                                        stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_watcher)
        if self.watcher.stdout.readline().strip() != "ready":
            raise AssertionError("the StatusNotifierWatcher did not start")
        self.open_page(home=self.desktop.home, env=self.desktop.env())

    def stop_watcher(self):
        self.watcher.terminate()
        self.watcher.wait(10)
        self.watcher.stdout.close()

    def gdbus(self, *args):
        r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True,
                           env={**os.environ, **self.desktop.env()}, timeout=10)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def test_a_tray_icon_registers_with_the_watcher_and_activations_reach_the_page(self):
        self.listen(TRAY_EVENT, "tray")
        self.listen(MENU_EVENT, "menu")
        icon = self.value("plugin:image|new", {"rgba": [255, 0, 0, 255] * 4, "width": 2, "height": 2})
        menu = self.value("plugin:menu|new", {"kind": "Menu", "options": {"items": [
            {"id": "show", "text": "&Show"}, {"item": "Separator"},
            {"id": "mute", "text": "Mute", "checked": False}]}})
        tray = self.value("plugin:tray|new", {"options": {
            "id": "qm-tray", "icon": icon, "menu": menu[0], "tooltip": "Quillmere tip",
            "title": "Quillmere", "menuOnLeftClick": False}})
        self.assertEqual(tray[1], "qm-tray")
        registered = json.loads(self.watcher.stdout.readline())
        service = registered["service"]
        self.assertTrue(service.startswith("org.kde.StatusNotifierItem-"), registered)

        item = ["--dest", service, "--object-path", "/StatusNotifierItem"]
        props = self.gdbus(*item, "--method", "org.freedesktop.DBus.Properties.GetAll",
                           "org.kde.StatusNotifierItem")
        for want in ("'Id': <'qm-tray'>", "'Title': <'Quillmere'>", "'Status': <'Active'>",
                     "'ItemIsMenu': <false>", "'Menu': <objectpath '/MenuBar'>",
                     "'Quillmere tip'", "[(2, 2, [byte 0xff, 0xff, 0x00, 0x00,"):
            self.assertIn(want, props)

        self.gdbus(*item, "--method", "org.kde.StatusNotifierItem.Activate", "12", "34")
        got = self.received("tray")["payload"]
        self.assertEqual(got, {"id": "qm-tray", "type": "Click", "button": "Left",
                               "buttonState": "Up", "position": {"x": 12, "y": 34}})

        # The menu as the host reads it, and a click on its item.
        menu_obj = ["--dest", service, "--object-path", "/MenuBar"]
        layout = self.gdbus(*menu_obj, "--method", "com.canonical.dbusmenu.GetLayout",
                            "--", "0", "-1", "[]")
        ids = dict((label, int(i)) for i, label in
                   re.findall(r"\((\d+), \{[^}]*'label': <'([^']*)'>", layout))
        self.assertEqual(list(ids), ["_Show", "Mute"], layout)
        self.assertIn("'type': <'separator'>", layout)
        self.gdbus(*menu_obj, "--method", "com.canonical.dbusmenu.Event", str(ids["_Show"]),
                   "clicked", "<0>", "0")
        self.assertEqual(self.received("menu")["payload"], "show")
        self.gdbus(*menu_obj, "--method", "com.canonical.dbusmenu.Event", str(ids["Mute"]),
                   "clicked", "<0>", "0")
        self.received("menu", lambda e: e["payload"] == "mute")
        mute = self.value("plugin:menu|get", {"rid": menu[0], "id": "mute"})
        self.assertTrue(self.value("plugin:menu|is_checked", {"rid": mute[0]}))
        # The host reads the menu anew after a change: the check is on, the new item there.
        self.value("plugin:menu|append", {"rid": menu[0], "items": {"id": "later", "text": "Later"}})
        layout = self.gdbus(*menu_obj, "--method", "com.canonical.dbusmenu.GetLayout",
                            "--", "0", "-1", "[]")
        self.assertIn("'label': <'Later'>", layout)
        self.assertIn(f"({ids['Mute']}, {{'label': <'Mute'>, 'enabled': <true>, "
                      "'toggle-type': <'checkmark'>, 'toggle-state': <1>}", layout)

        # Hidden, the item says so; removed, its name leaves the bus.
        self.value("plugin:tray|set_visible", {"rid": tray[0], "visible": False})
        status = self.gdbus(*item, "--method", "org.freedesktop.DBus.Properties.Get",
                            "org.kde.StatusNotifierItem", "Status")
        self.assertIn("'Passive'", status)
        self.assertIsNone(self.value("plugin:tray|remove_by_id", {"id": "qm-tray"}))
        deadline = time.monotonic() + 5
        while "true" in self.gdbus("--dest", "org.freedesktop.DBus", "--object-path",
                                   "/org/freedesktop/DBus", "--method",
                                   "org.freedesktop.DBus.NameHasOwner", service):
            self.assertLess(time.monotonic(), deadline, "the item kept its bus name")
            time.sleep(0.05)
        self.assertIsNone(self.value("plugin:tray|get_by_id", {"id": "qm-tray"}))


if __name__ == "__main__":
    unittest.main()
