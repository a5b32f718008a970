"""An unreachable workbench: the shell shows its own offline page (what failed, a Retry button)
instead of the engine's error, the page gets no bridge command, and the workbench appears by
itself once its server answers. Another in-window site that cannot be reached gets a page with
Back to the workbench as well."""

import json
import os
import socket
import time
import unittest

from harness import Case, FixtureServer

PREFIX = "[test] offline page: "


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class OfflinePage(Case, unittest.TestCase):
    def pages_shown(self, shell, count, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shown = [json.loads(l[len(PREFIX):]) for l in shell.log().splitlines()
                     if l.startswith(PREFIX)]
            if len(shown) >= count:
                return shown
            time.sleep(0.1)
        raise AssertionError(f"offline page shown fewer than {count} times: {shell.log()}")

    def test_offline_page_retry_and_the_workbench_by_itself(self):
        port = free_port()
        origin = f"http://127.0.0.1:{port}"
        shell = self.shell(workbench=origin)
        page = self.pages_shown(shell, 1)[0]
        self.assertIn("The workbench cannot be reached", page["text"])
        self.assertIn(f"The server at 127.0.0.1 refused the connection.", page["text"])
        self.assertIn(f"{origin}/?desktop=1", page["text"])
        self.assertIn("Retry", page["text"])
        self.assertNotIn("Could not connect", page["text"])  # not the engine's error
        # Built from the shell's assets, but its origin is opaque: no bridge command at all.
        self.assertEqual(page["origin"], "null")
        self.assertEqual(page["bridge"], "Command plugin:app|version not allowed by ACL")

        # Retry while the server is still down: the address is tried and the page comes back.
        wid = shell.window_id()
        shell.click(wid, page["retry"]["x"], page["retry"]["y"])
        self.pages_shown(shell, 2)

        # The server starts: the shell's own retry (every 30 s) shows the workbench.
        started = time.monotonic()
        server = FixtureServer(port=port)
        self.addCleanup(server.stop)
        report = server.wait_report(lambda r: r.get("event") == "loaded", timeout=45)
        self.assertLess(time.monotonic() - started, 40)
        self.assertEqual(report["href"], f"{origin}/?desktop=1")
        # The workbench's rights are its own again.
        self.assertEqual(server.ask("window.__quillmereBridge.invoke('plugin:app|name')")["value"],
                         "Quillmere")
        shell.close(wid)
        self.assertEqual(shell.wait(), 0, shell.log())

    def test_an_unreachable_site_shows_the_page_with_back_to_the_workbench(self):
        shell = self.shell()
        loaded = self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.clear_reports()
        # An in-window host (loopback, not the workbench's origin) with nothing listening.
        site = f"http://localhost:{free_port()}/board"
        self.server.run_js(f"location.href = '{site}'")
        page = self.pages_shown(shell, 1)[0]
        self.assertIn("This site cannot be reached", page["text"])
        self.assertIn("The server at localhost refused the connection.", page["text"])
        self.assertIn(site, page["text"])
        self.assertEqual(page["origin"], "null")
        self.assertIsNotNone(page["retry"])
        self.assertIsNotNone(page["back"], "Back is offered: the workbench came before")
        wid = shell.window_id()
        if os.environ.get("QM_SCREENSHOTS"):
            time.sleep(2.0)  # painted, and the bar's slide-in done
            # From the screen: the window's own contents do not hold the engine's drawing yet.
            g = shell.geometry(wid)
            shell.x("import", "-window", "root", "-crop",
                    f"{g['width']}x{g['height']}+{g['x']}+{g['y']}",
                    os.path.join(os.environ["QM_SCREENSHOTS"], "unreachable-site.png"))

        shell.click(wid, page["back"]["x"], page["back"]["y"])
        report = self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.assertEqual(report["href"], loaded["href"])
        self.assertEqual(self.server.ask("window.__quillmereBridge.invoke('plugin:app|name')")
                         ["value"], "Quillmere")


if __name__ == "__main__":
    unittest.main()
