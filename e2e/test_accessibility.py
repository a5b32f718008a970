"""The shell's own widgets as a screen reader meets them, read through a private accessibility
bus (AT-SPI): every control it can focus is named by what it does, the permission bar is
announced when it appears and when a queued question replaces the answered one, the keyboard
goes back into the page whenever a shell widget closes, and the offline page's retries are
announced without moving the keyboard."""

import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import shutil

try:
    import gi
except ImportError:
    # Debian's GObject bindings (python3-gi) are built for the system's Python 3.
    sys.path.append("/usr/lib/python3/dist-packages")
    import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from harness import Case  # noqa: E402

# The names GTK gives widgets by their type or icon, which say nothing of what they do.
GTK_DEFAULT_NAMES = {"Question", "Information", "Warning", "Error", "Up", "Down", "Close"}
BUS_CONFIG = "/usr/share/defaults/at-spi2/accessibility.conf"
REGISTRY = "/usr/libexec/at-spi2-registryd"
bus = None


def setUpModule():
    # One accessibility bus for the module: this process's AT-SPI client connects once.
    global bus
    folder = tempfile.mkdtemp(prefix="qm-e2e-a11y-")
    config = os.path.join(folder, "bus.conf")
    with open(BUS_CONFIG) as f:
        text = f.read().replace("<listen>unix:dir=/tmp</listen>", f"<listen>unix:dir={folder}</listen>")
    with open(config, "w") as f:
        f.write(text)
    proc = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                             "--print-address=1"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    address = proc.stdout.readline().strip()
    if not address:
        raise AssertionError("the accessibility bus did not start")
    # The registry, started here: the one the bus would start looks for a desktop session.
    registry = subprocess.Popen([REGISTRY], env={**os.environ, "AT_SPI_BUS_ADDRESS": address},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bus = (proc, folder, address, registry)
    os.environ["AT_SPI_BUS_ADDRESS"] = address
    Atspi.init()


def tearDownModule():
    proc, folder, _, registry = bus
    for p in (registry, proc):
        p.terminate()
        p.wait(10)
    shutil.rmtree(folder, ignore_errors=True)


def pump(until, timeout=20, what="condition"):
    """Runs the AT-SPI client's main context until `until()` is true."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        while context.iteration(False):
            pass
        result = until()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"no {what} within {timeout}s")
        time.sleep(0.02)


def safe(fn, default=None):
    try:
        return fn()
    except GLib.Error:
        return default


def holds_document(acc, depth=3):
    """Whether the page's document is in the accessible's subtree, near the top."""
    if acc is None or depth < 0:
        return False
    if safe(acc.get_role) == Atspi.Role.DOCUMENT_WEB:
        return True
    return any(holds_document(safe(lambda i=i: acc.get_child_at_index(i)), depth - 1)
               for i in range(safe(acc.get_child_count, 0)))


def find(acc, pred, depth=12):
    """The first accessible in the subtree that `pred` accepts."""
    if acc is None or depth < 0:
        return None
    if pred(acc):
        return acc
    for i in range(safe(acc.get_child_count, 0)):
        found = find(safe(lambda i=i: acc.get_child_at_index(i)), pred, depth - 1)
        if found is not None:
            return found
    return None


def in_page(acc):
    """Whether the accessible is the page: an object in its document, or the webview that
    holds the document (where the keyboard is when the page has it but the engine reports no
    element of it)."""
    if holds_document(acc, 3):
        return True
    for _ in range(60):
        acc = safe(acc.get_parent) if acc is not None else None
        if acc is None:
            return False
        if safe(acc.get_role) == Atspi.Role.DOCUMENT_WEB:
            return True
    return False


class Events:
    """The AT-SPI events of some kinds, in order, with their source's role and name then."""

    def __init__(self, *kinds):
        self.seen = []
        self.listener = Atspi.EventListener.new(self._on)
        self.kinds = kinds
        for kind in kinds:
            self.listener.register(kind)

    def _on(self, e):
        child = e.any_data if isinstance(e.any_data, Atspi.Accessible) else None
        self.seen.append({"type": e.type, "detail1": e.detail1, "source": e.source,
                          "role": safe(e.source.get_role), "name": safe(e.source.get_name, ""),
                          "child": child, "child_role": child and safe(child.get_role),
                          "text": e.any_data if isinstance(e.any_data, str) else None})

    def close(self):
        for kind in self.kinds:
            self.listener.deregister(kind)

    def mark(self):
        pump(lambda: True)
        return len(self.seen)

    def since(self, mark, kind=None):
        return [e for e in self.seen[mark:] if kind is None or e["type"].startswith(kind)]

    def wait(self, mark, pred, what, timeout=20):
        return pump(lambda: next((e for e in self.seen[mark:] if pred(e)), None), timeout, what)

    def focus_in_page(self, mark, what):
        return self.wait(mark, lambda e: e["type"] == "object:state-changed:focused"
                         and e["detail1"] == 1 and in_page(e["source"]), "focus in the page " + what)

    def focused(self, mark, name, what):
        return self.wait(mark, lambda e: e["type"] == "object:state-changed:focused"
                         and e["detail1"] == 1 and e["name"] == name, f"focus on {name!r} {what}")

    def dump(self):
        return "\n".join(f"{e['type']} {e['detail1']} {e['role'] and e['role'].value_nick} "
                         f"{e['name']!r} {e['child_role'] and e['child_role'].value_nick} "
                         f"{e['text']!r}" for e in self.seen)


class Accessibility(Case, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.events = Events("object:state-changed:focused", "object:state-changed:showing",
                             "object:text-changed:insert", "object:children-changed", "object:text-changed:delete", "object:property-change")
        self.addCleanup(self.events.close)

    def start(self, **kw):
        env = {"NO_AT_BRIDGE": "0", "AT_SPI_BUS_ADDRESS": bus[2]}
        self.sh = self.shell(env=env, **kw)
        self.wid = self.sh.window_id()
        # No window manager: the keyboard goes to the window under the pointer.
        g = self.sh.geometry(self.wid)
        self.sh.x("xdotool", "mousemove", "--sync", str(g["x"] + 300), str(g["y"] + 300))
        desktop = Atspi.get_desktop(0)
        self.app = pump(lambda: next(
            (a for a in (safe(lambda i=i: desktop.get_child_at_index(i))
                         for i in range(desktop.get_child_count()))
             if a is not None and safe(a.get_process_id) == self.sh.proc.pid), None),
            what="the shell on the accessibility bus")

    def press(self, *keys):
        self.sh.x("xdotool", "key", "--delay", "60", *keys)

    def wait_log(self, text, count=1, timeout=20):
        pump(lambda: self.sh.log().count(text) >= count, timeout, repr(text))

    def controls(self):
        """The shell's focusable, showing controls (the page's own are the page's)."""
        found = []

        def walk(acc, depth):
            if depth > 40 or acc is None or safe(acc.get_process_id) != self.sh.proc.pid:
                return
            states = acc.get_state_set()
            if states.contains(Atspi.StateType.FOCUSABLE) and states.contains(
                    Atspi.StateType.SHOWING) and not in_page(acc):
                found.append(acc)
            for i in range(safe(acc.get_child_count, 0)):
                walk(safe(lambda: acc.get_child_at_index(i)), depth + 1)

        walk(self.app, 0)
        return found

    def assert_named(self, controls):
        for c in controls:
            name = c.get_name()
            with self.subTest(role=c.get_role_name(), name=name):
                self.assertTrue(name.strip(), "a focusable control without a name")
                self.assertNotIn(name, GTK_DEFAULT_NAMES)

    def open_a11y_page(self):
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.clear_reports()
        self.server.run_js("location.href = '/a11y.html'")
        self.server.wait_report(lambda r: r.get("event") == "loaded"
                                and r["href"].endswith("/a11y.html"))

    def test_bar_find_bar_and_dialogs_named_announced_and_closing_into_the_page(self):
        host = self.server.origin.removeprefix("http://")
        self.start()
        self.open_a11y_page()
        try:
            self.consent_bar(host)
            self.find_bar()
            self.downloads_list()
            self.dialogs()
        except AssertionError as e:
            raise AssertionError(f"{e}\nevents:\n{self.events.dump()}\nlog:\n{self.sh.log()}")

    def consent_bar(self, host):
        mark = self.events.mark()
        at = self.server.ask("rect('#ask')")["value"]
        self.sh.click(self.wid, at["x"], at["y"])
        shown = self.events.wait(mark, lambda e: e["type"] == "object:state-changed:showing"
                                 and e["detail1"] == 1 and e["role"] == Atspi.Role.ALERT,
                                 "announced consent bar")
        self.assertEqual(shown["name"], f"http://{host} wants to show notifications.")
        bar = shown["source"]
        self.server.run_js("locate()")
        self.wait_log(f"[test] consent queued: http://{host} wants to know your location.")

        controls = {c.get_name(): c for c in self.controls()}
        self.assert_named(controls.values())
        block = controls[f"Block notifications for {host}"]
        allow = controls[f"Allow notifications for {host}"]
        # The text is linked to the bar and the buttons.
        label = bar.get_relation_set()
        self.assertIn(Atspi.RelationType.LABELLED_BY, [r.get_relation_type() for r in label])
        # Screen order is tree order: Block, then Allow.
        parent = block.get_parent()
        self.assertEqual(parent, allow.get_parent())
        self.assertLess(block.get_index_in_parent(), allow.get_index_in_parent())
        x = lambda a: a.get_extents(Atspi.CoordType.SCREEN).x  # noqa: E731
        self.assertLess(x(block), x(allow))

        # Esc in the bar dismisses the question (not remembered); the queued one replaces it and
        # is announced as the first was.
        block.grab_focus()
        self.events.focused(mark, f"Block notifications for {host}", "after grab_focus")
        mark = self.events.mark()
        self.press("Escape")
        self.assertEqual(self.server.wait_report(lambda r: r.get("event") == "asked")["answer"],
                         "denied")
        state = "navigator.permissions.query({name: 'notifications'}).then((s) => s.state)"
        self.assertEqual(self.server.ask(state)["value"], "prompt")
        again = self.events.wait(mark, lambda e: e["type"] == "object:state-changed:showing"
                                 and e["detail1"] == 1 and e["role"] == Atspi.Role.ALERT,
                                 "second question announced")
        self.assertEqual(again["name"], f"http://{host} wants to know your location.")
        self.assertEqual(block.get_name(), f"Block location for {host}")
        # Answered from the keyboard: the bar goes and the keyboard is in the page.
        mark = self.events.mark()
        self.press("space")
        self.assertEqual(self.server.wait_report(lambda r: r.get("event") == "located")["answer"],
                         "denied")
        self.events.focus_in_page(mark, "after answering the bar")

    def find_bar(self):
        mark = self.events.mark()
        self.press("ctrl+f")
        entry = self.events.focused(mark, "Find in page", "when the find bar opens")["source"]
        self.assert_named(self.controls())
        self.sh.x("xdotool", "type", "--delay", "40", "needle")
        self.wait_log("[test] find count: 1 of 3")
        self.press("Return", "Return")
        self.wait_log("[test] find count: 3 of 3")
        self.press("Return", "shift+Return", "shift+Return")
        self.wait_log("[test] find count: 2 of 3", 2)
        # The count is the entry's description, and its label is linked.
        pump(lambda: entry.get_description() == "2 of 3", what="the count as the description")
        described = [r for r in entry.get_relation_set()
                     if r.get_relation_type() == Atspi.RelationType.DESCRIBED_BY]
        self.assertEqual(described[0].get_target(0).get_name(), "2 of 3")

        # Tab reaches every button, Close last, and then the page's first element: the
        # document itself is no Tab stop.
        def tab_to_close():
            mark = self.events.mark()
            for name in ("Previous match", "Next match", "Close find bar"):
                self.press("Tab")
                self.events.focused(mark, name, "on Tab")
                mark = self.events.mark()
            return mark

        mark = tab_to_close()
        self.press("Tab")
        # The page had the Ask button focused: Tab goes on to the next element, at once.
        pump(lambda: self.server.ask("document.hasFocus() && document.activeElement.id")["value"]
             == "name", what="the page's next element focused on Tab out of the bar")
        # Close (Enter) and Esc both leave the keyboard in the page.
        for keys in (["Tab", "Tab", "Tab", "Return"], ["Escape"]):
            mark = self.events.mark()
            self.press("ctrl+f")
            self.events.focused(mark, "Find in page", "when the find bar opens again")
            mark = tab_to_close() if keys[0] == "Tab" else self.events.mark()
            self.press(keys[-1])
            self.events.focus_in_page(mark, f"after {keys[-1]} in the find bar")

    def downloads_list(self):
        mark = self.events.mark()
        at = self.server.ask("rect('#note')")["value"]
        self.sh.click(self.wid, at["x"], at["y"])
        close = self.events.wait(mark, lambda e: e["type"] == "object:state-changed:showing"
                                 and e["detail1"] == 1 and e["name"] == "Close the downloads list",
                                 "the downloads list")["source"]
        pump(lambda: "Open note.txt" in [c.get_name() for c in self.controls()],
             what="the saved download's row")
        self.assert_named(self.controls())
        close.grab_focus()
        self.events.focused(mark, "Close the downloads list", "after grab_focus")
        mark = self.events.mark()
        self.press("Escape")
        self.events.focus_in_page(mark, "after Esc in the downloads list")

    def dialogs(self):
        origin = self.server.origin
        for kind, script, focus, keys, answer in (
                ("alert", "alert('Saved')", "OK", ["Return"], None),
                ("prompt", "prompt('Your name?', 'Ada')", "Your name?", ["Return"], "Ada"),
                ("confirm", "confirm('Delete the draft?')", "OK", ["Escape"], False)):
            with self.subTest(kind=kind):
                mark = self.events.mark()
                self.server.run_js(f"report({{event: '{kind}', value: {script}}})")
                # Named by the origin, not "Information" or "Question".
                self.events.wait(mark, lambda e: e["type"] == "object:state-changed:showing"
                                 and e["detail1"] == 1 and e["name"] == f"{origin} says"
                                 and e["role"] in (Atspi.Role.ALERT, Atspi.Role.DIALOG),
                                 f"the {kind} dialog named by the origin")
                # No window manager: the keyboard goes to the window under the pointer.
                self.point_at(origin)
                try:
                    self.events.focused(mark, focus, f"in the {kind} dialog")
                except AssertionError as e:
                    raise AssertionError(f"{e}\n{self.events.dump()}")
                self.assert_named(self.controls())
                mark = self.events.mark()
                self.press(*keys)
                self.assertEqual(self.server.wait_report(
                    lambda r: r.get("event") == kind).get("value"), answer)
                self.point_at("Quillmere")
                self.events.focus_in_page(mark, f"after the {kind} dialog")

    def point_at(self, title):
        wid = pump(lambda: self.sh.x("xdotool", "search", "--onlyvisible", "--name",
                                     f"^{title}$").stdout.split(), what=f"a window {title!r}")
        g = self.sh.geometry(int(wid[0]))
        self.sh.x("xdotool", "mousemove", "--sync", str(g["x"] + 20), str(g["y"] + 20))
        self.sh.x("xdotool", "windowfocus", "--sync", wid[0])

    def test_offline_retries_announced_without_taking_the_keyboard(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.start(workbench=f"http://127.0.0.1:{port}")
        self.wait_log("[test] offline page: ")
        try:
            # The first load puts the keyboard on Retry.
            document = pump(lambda: find(self.app, lambda a: safe(a.get_role)
                                         == Atspi.Role.DOCUMENT_WEB), what="the offline page")
            self.assertEqual(document.get_name(), "The workbench cannot be reached – Quillmere")
            retry = find(document, lambda a: safe(a.get_name) == "Retry")
            # A screen reader reads the whole page when it loads (the engine reports changes of
            # what it has been asked about).
            find(document, lambda a: False)
            pump(lambda: retry.get_state_set().contains(Atspi.StateType.FOCUSED),
                 what="Retry focused")
            time.sleep(1)
            mark = self.events.mark()
            # Retry from the keyboard, twice: each one fails and is told in the status line.
            for count in (1, 2):
                self.press("Return")
                self.wait_log("[test] offline page told: stillFailing", count)
                # Each message is added to the status line, which screen readers read out.
                line = self.events.wait(
                    mark, lambda e: e["type"] == "object:children-changed:add"
                    and e["role"] == Atspi.Role.STATUS_BAR and "Tried again at" in
                    (safe(lambda: e["child"].get_text(0, -1), "") or ""),
                    "the failed retry added to the status line")["child"]
                self.assertIn("refused the connection", line.get_text(0, -1))
                self.assertIn("container-live:polite",
                              [f"{k}:{v}" for k, v in line.get_attributes().items()])
                mark2 = self.events.mark()
                self.assertFalse(self.events.since(mark, "object:state-changed:focused"),
                                 "a retry moved the keyboard")
                mark = mark2
        except AssertionError as e:
            raise AssertionError(f"{e}\nevents:\n{self.events.dump()}\nlog:\n{self.sh.log()}")


if __name__ == "__main__":
    unittest.main()
