"""A page whose web process keeps failing: the window reloads it a few times, then shows the
shell's own page with a Reload button instead of reloading without end."""

import os
import signal
import time
import unittest

from harness import Case


def descendants(pid):
    """The processes below pid, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def is_web_process(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"WebKitWebProcess" in f.read()
    except OSError:
        return False


class CrashedPage(Case, unittest.TestCase):
    def kill_web_process(self, shell):
        pids = [p for p in descendants(shell.proc.pid) if is_web_process(p)]
        self.assertTrue(pids, "no web process to end")
        for p in pids:
            os.kill(p, signal.SIGKILL)

    def loaded(self, timeout=30):
        return self.server.wait_report(lambda r: r.get("event") == "loaded", timeout=timeout)

    def test_three_reloads_then_the_crash_page_and_its_reload(self):
        shell = self.shell()
        self.loaded()
        for _ in range(3):
            self.server.clear_reports()
            self.kill_web_process(shell)
            self.loaded()
        self.server.clear_reports()
        self.kill_web_process(shell)
        deadline = time.monotonic() + 20
        while "showing the crash page" not in shell.log() and time.monotonic() < deadline:
            time.sleep(0.1)
        log = shell.log()
        self.assertIn("showing the crash page", log)
        self.assertEqual(log.count("reloading the page"), 3, log)
        time.sleep(3)  # no loop: the workbench is not asked for again by itself
        self.assertFalse([r for r in self.server.reports if r.get("event") == "loaded"])

        # The page's Reload button (focused when it opens) loads the workbench again. No window
        # manager: the keyboard goes to the window under the pointer.
        g = shell.geometry(shell.window_id())
        shell.x("xdotool", "mousemove", "--sync", str(g["x"] + 20), str(g["y"] + 20))
        shell.x("xdotool", "key", "Return")
        self.assertEqual(self.loaded()["href"], self.server.origin + "/?desktop=1")
        self.assertIsNone(shell.proc.poll())


if __name__ == "__main__":
    unittest.main()
