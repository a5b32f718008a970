"""The update flow in the real shell against a local endpoint: check, download with its events
counted in the page, install. The staged Debian package goes to the user's default handler for
its type (a recorder, through real GIO) and the shell ends with status 0; when no handler can
take it, the shell stays, shows its window again, removes the staging folder, keeps the package
in the user's Downloads folder and says where, in the window and in the page's error."""

import json
import os
import select
import shutil
import sys
import tempfile
import threading
import time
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

    def staging_folders(self):
        return [d for d in os.listdir(self.temp)
                if d.startswith(f"Quillmere-{update_release.VERSION}-updater-")]

    def staged(self):
        folders = self.staging_folders()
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
                self.assertIsNone(sh.proc.poll())
                self.assertTrue(sh.window_id(), "the window is shown again")
                self.assertIn("[test] windows shown again: 1", sh.log())
                self.assertEqual(self.staging_folders(), [], "the staging folder is removed")
                self.assertEqual(desktop.records(), [])
                # The package is kept in Downloads, and the page and the window say where.
                kept = os.path.join(desktop.home, "Downloads",
                                    f"Quillmere-{update_release.VERSION}-installer.deb")
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(), self.package)
                self.assertTrue(got["error"].startswith(
                    "The update could not be handed to an installer ("), got)
                self.assertTrue(got["error"].endswith(
                    f"). Its package is kept at {kept} to be installed by hand."), got)
                self.assertIn("[test] notice shown: " + got["error"], sh.log())
                sh.kill()

    def test_stalled_update_transfers_hold_up_no_other_command(self):
        """A check that never answers and a download that trickles hold no other command up;
        a reload ends both transfers."""
        desktop = Desktop(handlers={DEB: "installer", "http": "browser"})
        stalled = StalledServer(len(self.package))
        self.server.routes[f"/desktop/{update_release.PACKAGE_NAME}"] = stalled.trickle
        self.start(desktop)
        found = self.server.ask("window.__quillmereBridge.invoke('plugin:updater|check', {})")
        rid = found["value"]["rid"]
        self.server.routes["/desktop/latest.json"] = stalled.stall

        for name, cmd, args in (
                ("download", "plugin:updater|download", {"rid": rid, "onEvent": "__CHANNEL__:1"}),
                ("check", "plugin:updater|check", {})):
            self.server.run_js(START.format(cmd=json.dumps(cmd), args=json.dumps(args),
                                            name=json.dumps(name)))
        for event in stalled.entered.values():
            self.assertTrue(event.wait(20), "the shell's request reached the stalled server")

        out = "http://127.0.0.2:9/out"
        for cmd, args in (
                ("plugin:opener|open_url", {"url": out}),
                ("plugin:image|new", {"rgba": [0, 0, 0, 255], "width": 1, "height": 1}),
                ("plugin:window|title", {"label": "main"}),
                ("plugin:app|version", {})):
            with self.subTest(cmd):
                got = self.server.ask(TIMED.format(cmd=json.dumps(cmd), args=json.dumps(args)))
                self.assertNotIn("error", got["value"], got)
                self.assertLess(got["value"]["ms"], 1000, got)
        self.assertEqual(desktop.wait_record(lambda r: True), {"handler": "browser", "args": [out]})

        # The page goes: both transfers end, and no answer reaches the new page.
        self.server.clear_reports()
        self.server.run_js("location.reload()")
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        for name, event in stalled.closed.items():
            self.assertTrue(event.wait(10), f"the {name} connection was closed")
        time.sleep(0.5)
        self.assertEqual([r for r in self.server.reports if r.get("event") in ("check", "download")],
                         [])

    def test_the_page_gets_each_record_as_text_in_its_member_order(self):
        """The check's record and each download event, as JSON text of what the page's
        callbacks got: members in the order pages are promised, the manifest as it came."""
        self.start(Desktop(handlers={"http": "browser"}))
        for name, manifest, record, body, events in RECORD_CASES:
            with self.subTest(name):
                origin = self.server.origin
                self.server.routes["/desktop/latest.json"] = lambda h, m=manifest: h.send(
                    200, m.format(origin=origin).encode(), "application/json")
                self.server.routes["/desktop/body.bin"] = body
                got = self.server.ask(CHECK_AND_DOWNLOAD_TEXT)
                self.assertNotIn("error", got)
                flow = got["value"]
                self.assertIsInstance(flow["rid"], int)
                self.assertEqual(flow["found"], record.format(rid=flow["rid"], origin=origin))
                self.assertEqual(flow["events"], events)
                self.assertEqual(flow["error"], "Invalid encoding in minisign data")


def two_chunks(length_known):
    """A 10-byte body in two writes (6, then 4 bytes), with Content-Length or chunked."""
    def serve(h):
        h.send_response(200)
        h.send_header("Content-Type", "application/octet-stream")
        if length_known:
            h.send_header("Content-Length", "10")
        else:
            h.send_header("Transfer-Encoding", "chunked")
        h.end_headers()
        for part in (b"ABCDEF", b"GHIJ"):
            h.wfile.write(part if length_known else b"%x\r\n%s\r\n" % (len(part), part))
            h.wfile.flush()
            time.sleep(0.3)  # the client hands the parts over one by one
        if not length_known:
            h.wfile.write(b"0\r\n\r\n")
    return serve


# The check's record and the download's events as the page stringifies them. The signature
# "c2ln" decodes, but to no minisign file: all events come, then the download fails.
STATIC_MANIFEST = ('{{"version":"v0.2.0","notes":"Fixes.","pub_date":"2026-01-02T03:04:05.500+01:00",'
                   '"platforms":{{"linux-x86_64":{{"url":"{origin}/desktop/body.bin",'
                   '"signature":"c2ln"}}}}}}')
STATIC_RECORD = ('{{"rid":{rid},"currentVersion":"0.1.7","version":"0.2.0",'
                 '"date":"2026-01-02T03:04:05.5+01:00","body":"Fixes.",'
                 '"rawJson":{{"version":"v0.2.0","notes":"Fixes.",'
                 '"pub_date":"2026-01-02T03:04:05.500+01:00","platforms":{{"linux-x86_64":'
                 '{{"url":"{origin}/desktop/body.bin","signature":"c2ln"}}}}}}}}')
DYNAMIC_MANIFEST = '{{"url":"{origin}/desktop/body.bin","version":"0.2.0","signature":"c2ln"}}'
DYNAMIC_RECORD = ('{{"rid":{rid},"currentVersion":"0.1.7","version":"0.2.0","date":null,'
                  '"body":null,"rawJson":{{"url":"{origin}/desktop/body.bin","version":"0.2.0",'
                  '"signature":"c2ln"}}}}')
RECORD_CASES = (
    ("declared length", STATIC_MANIFEST, STATIC_RECORD, two_chunks(True),
     ['{"event":"Started","data":{"contentLength":10}}',
      '{"event":"Progress","data":{"chunkLength":6}}',
      '{"event":"Progress","data":{"chunkLength":4}}',
      '{"event":"Finished"}']),
    ("chunked, no notes or date", DYNAMIC_MANIFEST, DYNAMIC_RECORD, two_chunks(False),
     ['{"event":"Started","data":{"contentLength":null}}',
      '{"event":"Progress","data":{"chunkLength":6}}',
      '{"event":"Progress","data":{"chunkLength":4}}',
      '{"event":"Finished"}']),
    ("empty body", DYNAMIC_MANIFEST, DYNAMIC_RECORD, lambda h: h.send(200, b"", "text/plain"),
     ['{"event":"Finished"}']),
)

# The check's record and the download's events as JSON text of what the page received, and the
# download's error.
CHECK_AND_DOWNLOAD_TEXT = """(async () => {
  const b = window.__quillmereBridge;
  const found = await b.invoke("plugin:updater|check", {});
  const events = [];
  let finished;
  const done = new Promise((r) => finished = r);
  const channel = makeChannel((m) => {
    events.push(JSON.stringify(m));
    if (m.event === "Finished") finished();
  });
  let error = null;
  try { await b.invoke("plugin:updater|download", {rid: found.rid, onEvent: channel.arg}); }
  catch (e) { error = String(e); }
  await Promise.race([done, new Promise((r) => setTimeout(r, 5000))]);
  return {rid: found.rid, found: JSON.stringify(found), events, error};
})()"""


class StalledServer:
    """Routes whose answers never end: `stall` sends nothing, `trickle` a byte a second of a
    declared body. Each sets its event once the shell's request is in, and records when the
    shell closed the connection (bounded: a minute at most)."""

    LIMIT = 60

    def __init__(self, length):
        self.length = length
        self.entered = {"stall": threading.Event(), "trickle": threading.Event()}
        self.closed = {"stall": threading.Event(), "trickle": threading.Event()}

    def stall(self, h):
        self.entered["stall"].set()
        # Waits for the shell to hang up: the socket reads as ended then.
        ready, _, _ = select.select([h.connection], [], [], self.LIMIT)
        if ready and h.connection.recv(1) == b"":
            self.closed["stall"].set()
        h.close_connection = True

    def trickle(self, h):
        h.send_response(200)
        h.send_header("Content-Type", "application/octet-stream")
        h.send_header("Content-Length", str(self.length))
        h.end_headers()
        self.entered["trickle"].set()
        try:
            for _ in range(min(self.length, self.LIMIT)):
                h.wfile.write(b"x")
                h.wfile.flush()
                time.sleep(1)
        except OSError:
            self.closed["trickle"].set()
        h.close_connection = True


# Starts a command and reports its answer whenever it comes; the agent does not wait for it.
START = """void window.__quillmereBridge.invoke({cmd}, {args}).then(
  (v) => report({{event: {name}, value: v}}), (e) => report({{event: {name}, error: String(e)}}));"""

# How long a command takes to answer, timed in the page.
TIMED = """(async () => {{
  const t = performance.now();
  let r;
  try {{ r = {{value: await window.__quillmereBridge.invoke({cmd}, {args})}}; }}
  catch (e) {{ r = {{error: String(e)}}; }}
  return {{...r, ms: performance.now() - t}};
}})()"""


if __name__ == "__main__":
    unittest.main()
