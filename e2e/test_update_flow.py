"""The update flow in the real shell against a local endpoint: check, download with its events
counted in the page, install. The staged Debian package goes to the user's default handler for
its type (a recorder, through real GIO) and the shell ends with status 0; when no handler can
take it, the shell stays, shows its window again and the page gets the error."""

import json
import os
import shutil
import sys
import tempfile
import unittest

from harness import BUILD, Case
from recorder import Desktop

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo"))
import update_release  # noqa: E402

TOOL = os.path.join(BUILD, "src", "tool", "quillmere-tool")
DEB = "application/vnd.debian.binary-package"
IDENTIFIER = "com.corvane.tamsel.quenlow"

# Resolves with the check's record, the download's handle and every event the page received.
CHECK_AND_DOWNLOAD = """(async () => {
  const b = window.__quillmereBridge;
  const found = await b.invoke("plugin:updater|check", {});
  const events = [];
  let finished;
  const done = new Promise((r) => finished = r);
  const channel = makeChannel((m) => { events.push(m); if (m.event === "Finished") finished(); });
  const bytesRid = await b.invoke("plugin:updater|download", {rid: found.rid, onEvent: channel.arg});
  await done;
  return {found, bytesRid, events};
})()"""


class UpdateFlow(Case, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.release = tempfile.mkdtemp(prefix="qm-e2e-release-")
        cls.manifest = update_release.build_release(TOOL, cls.release, cls.server.origin)
        with open(os.path.join(cls.release, update_release.PACKAGE_NAME), "rb") as f:
            cls.package = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.release, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        for name in ("latest.json", update_release.PACKAGE_NAME):
            self.server.routes[f"/desktop/{name}"] = self.release_file(name)
        self.temp = tempfile.mkdtemp(prefix="qm-e2e-tmp-")
        self.addCleanup(shutil.rmtree, self.temp, True)

    def release_file(self, name):
        def serve(h):
            with open(os.path.join(self.release, name), "rb") as f:
                h.send(200, f.read(), "application/octet-stream")
        return serve

    def start(self, desktop):
        self.addCleanup(desktop.cleanup)
        self.server.clear_reports()  # a shell started before in this test reported too
        sh = self.shell(home=desktop.home, env={**desktop.env(), "TMPDIR": self.temp})
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("const s = document.createElement('script'); s.src = '/channel.js';"
                           "s.onload = () => report({event: 'channel'}); document.head.append(s);")
        self.server.wait_report(lambda r: r.get("event") == "channel")
        return sh

    def staged(self):
        folders = [d for d in os.listdir(self.temp)
                   if d.startswith(f"Quillmere-{update_release.VERSION}-updater-")]
        self.assertEqual(len(folders), 1, os.listdir(self.temp))
        return os.path.join(self.temp, folders[0],
                            f"Quillmere-{update_release.VERSION}-installer.deb")

    def test_install_hands_the_package_to_the_default_handler_and_exits_0(self):
        desktop = Desktop(handlers={DEB: "installer", "http": "browser"})
        sh = self.start(desktop)
        got = self.server.ask(CHECK_AND_DOWNLOAD)
        self.assertNotIn("error", got)
        flow = got["value"]
        self.assertEqual(flow["found"]["version"], update_release.VERSION)
        events = flow["events"]
        self.assertEqual(events[0], {"event": "Started",
                                     "data": {"contentLength": len(self.package)}})
        self.assertEqual(events[-1], {"event": "Finished"})
        self.assertEqual(sum(e["data"]["chunkLength"] for e in events[1:-1]), len(self.package))
        self.assertTrue(all(e["event"] == "Progress" for e in events[1:-1]))

        # The call never answers: the shell ends.
        self.server.run_js("window.__quillmereBridge.invoke('plugin:updater|install', "
                           f"{{updateRid: {flow['found']['rid']}, bytesRid: {flow['bytesRid']}}})")
        self.assertEqual(sh.wait(), 0, sh.log())
        staged = self.staged()
        with open(staged, "rb") as f:
            self.assertEqual(f.read(), self.package)
        record = desktop.wait_record(lambda r: True)
        self.assertEqual(record, {"handler": "installer", "args": ["file://" + staged]})
        self.assertIn("[test] pre-exit clean-up: window main hidden", sh.log())

    def held_in_cache(self, sh):
        """Files of the shell's cache folder it holds open, and names of its own there."""
        folder = os.path.join(sh.home, "cache", IDENTIFIER)
        held = {}  # descriptor path: target
        fds = f"/proc/{sh.proc.pid}/fd"
        for fd in os.listdir(fds):
            try:
                target = os.readlink(os.path.join(fds, fd))
            except OSError:
                continue  # closed meanwhile
            if target.startswith(folder + "/"):
                held[os.path.join(fds, fd)] = target
        own = [n for n in os.listdir(folder) if n.startswith(".quillmere-")]
        return held, own

    def test_the_download_is_a_file_with_no_name_that_closing_removes(self):
        sh = self.start(Desktop(handlers={"http": "browser"}))
        got = self.server.ask(CHECK_AND_DOWNLOAD)
        self.assertNotIn("error", got)
        folder = os.path.join(sh.home, "cache", IDENTIFIER)
        self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
        held, own = self.held_in_cache(sh)
        self.assertEqual(len(held), 1, held)
        [(fd, target)] = held.items()
        self.assertTrue(target.endswith(" (deleted)"), target)
        self.assertEqual(own, [])
        with open(fd, "rb") as f:
            self.assertEqual(f.read(), self.package)
        got = self.server.ask("window.__quillmereBridge.invoke('plugin:resources|close', "
                              f"{{rid: {got['value']['bytesRid']}}})")
        self.assertNotIn("error", got)
        self.assertEqual(self.held_in_cache(sh), ({}, []))
        sh.kill()

    def test_a_package_no_handler_takes_leaves_the_shell_running(self):
        for name, desktop, command in (
                ("no handler", Desktop(handlers={"http": "browser"}), "download_and_install"),
                ("handler cannot start", Desktop(broken={DEB: "installer"}), "install")):
            with self.subTest(name):
                shutil.rmtree(self.temp)
                os.mkdir(self.temp)
                sh = self.start(desktop)
                got = self.server.ask(CHECK_AND_DOWNLOAD)
                self.assertNotIn("error", got)
                flow = got["value"]
                args = ({"updateRid": flow["found"]["rid"], "bytesRid": flow["bytesRid"]}
                        if command == "install" else
                        {"rid": flow["found"]["rid"], "onEvent": "__CHANNEL__:0"})
                got = self.server.ask("window.__quillmereBridge.invoke("
                                      f"'plugin:updater|{command}', {json.dumps(args)})")
                self.assertIsInstance(got.get("error"), str, got)
                self.assertTrue(got["error"], got)
                self.assertIsNone(sh.proc.poll())
                self.assertTrue(sh.window_id(), "the window is shown again")
                self.assertIn("[test] windows shown again: 1", sh.log())
                self.assertTrue(os.path.isfile(self.staged()), "the staged package stays")
                self.assertEqual(desktop.records(), [])
                sh.kill()


if __name__ == "__main__":
    unittest.main()
