"""The shell in a user's session: a logout's SIGTERM (or SIGINT, SIGHUP) ends it with the close
box's clean-up and the signal's own status; folders of shells that died are swept at start; a
second start raises the running window and ends with 0, while a restart or an update's new
shell still starts beside an old one that is slow to end."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import harness
from harness import Case, Shell
from recorder import Desktop
from test_update_flow import CHECK_AND_DOWNLOAD, DEB, TOOL, update_release

STALL_SIZE = 10 << 20


def stall_body(h):
    # Sends a part, then keeps the connection open without sending more.
    h.send_response(200)
    h.send_header("Content-Type", "application/octet-stream")
    h.send_header("Content-Length", str(STALL_SIZE))
    h.end_headers()
    h.wfile.write(b"s" * (1 << 20))
    h.wfile.flush()
    time.sleep(60)


def wait_for(pred, what, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = pred()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"{what} within {timeout}s")


class SessionCase(Case):
    def setUp(self):
        super().setUp()
        self.tmp = tempfile.mkdtemp(prefix="qm-e2e-tmp-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.home = tempfile.mkdtemp(prefix="qm-e2e-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        # Shells started by shells (a restart's, an installer's) carry the mark: all end here.
        self.mark = os.urandom(6).hex()
        self.addCleanup(self.kill_marked)

    def marked_pids(self):
        """The processes that carry this test's mark."""
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if f"QM_E2E_MARK={self.mark}".encode() in f.read().split(b"\0"):
                        yield int(pid)
            except OSError:
                pass

    def kill_marked(self):
        for pid in self.marked_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def marked_processes(self):
        """Their command lines, for a failure's report."""
        lines = []
        for pid in self.marked_pids():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    lines.append(f"{pid}: " + f.read().replace(b"\0", b" ").decode(errors="replace"))
            except OSError:
                pass
        return "marked processes:\n" + ("\n".join(lines) or "none")

    def start(self, env=None, **kw):
        sh = Shell(self.xvfb, self.server.origin, home=self.home,
                   env={"TMPDIR": self.tmp, "QM_E2E_MARK": self.mark, **(env or {})}, **kw)
        # Shells of one home each get their own log.
        sh.stderr_path = os.path.join(self.home, f"stderr-{len(self.shells)}.log")
        self.shells.append(sh)
        return sh.start()

    def ours(self):
        return sorted(d for d in os.listdir(self.tmp) if d.startswith("quillmere-"))

    def windows(self):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quillmere$"],
                           env={**os.environ, "DISPLAY": self.xvfb.display},
                           capture_output=True, text=True, check=False)
        return [int(w) for w in r.stdout.split()]


class Signals(SessionCase, unittest.TestCase):
    def test_each_end_signal_cleans_up_like_the_close_box_and_ends_by_that_signal(self):
        self.server.routes["/stall.bin"] = stall_body
        downloads = os.path.join(self.home, "Downloads")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig.name):
                self.server.clear_reports()
                sh = self.start()
                try:
                    self.end_a_running_download(sh, sig, downloads)
                finally:
                    sh.kill()  # a failed row must not hold the next one's name

    def end_a_running_download(self, sh, sig, downloads):
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/downloads.html'")
        self.server.wait_report(lambda r: r.get("event") == "loaded"
                                and r["href"].endswith("/downloads.html"))
        self.assertEqual(len(self.ours()), 1)
        # A real click on a link to it, as a user starts a download.
        at = self.server.ask("prepare('/stall.bin', 'stall.bin')")["value"]
        sh.click(sh.window_id(), at["x"], at["y"])
        # The reserved name and a partial file holding bytes: the download runs.
        wait_for(lambda: os.path.isdir(downloads) and any(
            n.startswith(".stall.bin.") and os.path.getsize(os.path.join(downloads, n))
            for n in os.listdir(downloads)), "a running download")
        os.kill(sh.proc.pid, sig)
        self.assertEqual(sh.wait(20), -sig, sh.log())
        self.assertIn("[test] pre-exit clean-up: window main hidden", sh.log())
        self.assertEqual(self.ours(), [], "no socket folder of ours is left")
        self.assertEqual(os.listdir(downloads), [], "no file is left in Downloads")


def make_leftover(folder, name, socket_alive=False, extra=None):
    path = os.path.join(folder, name)
    os.mkdir(path, 0o700)
    s = socket.socket(socket.AF_UNIX)
    s.bind(os.path.join(path, "navigation"))
    if socket_alive:
        s.listen(1)
    else:
        s.close()
    if extra:
        open(os.path.join(path, extra), "w").close()
    return s


class Sweep(SessionCase, unittest.TestCase):
    def test_folders_of_dead_shells_go_and_everything_else_stays(self):
        dead = subprocess.Popen(["true"])
        dead.wait()
        live = os.getpid()
        kept_open = []
        rows = [
            # name, live socket, extra file, owner, removed
            (f"quillmere-{dead.pid}-Ab12Cd", False, None, None, True),
            ("quillmere-Zz09yY", False, None, None, True),  # an older shell's name, no pid
            ("quillmere-Qq11rR", True, None, None, False),  # someone still answers there
            (f"quillmere-{live}-Ab12Cd", False, None, None, False),
            (f"quillmere-{dead.pid}-Xy12Zz", False, "notes.txt", None, False),
            (f"quillmere-{dead.pid}-Ow12Nr", False, None, 65534, False),  # another user's
            (f"quillmere-0{dead.pid}-Lz12Nr", False, None, None, False),  # not a name we make
        ]
        for name, alive, extra, owner, _ in rows:
            kept_open.append(make_leftover(self.tmp, name, alive, extra))
            if owner is not None:
                os.chown(os.path.join(self.tmp, name), owner, owner)
        self.addCleanup(lambda: [s.close() for s in kept_open])
        sh = self.start()
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        left = set(self.ours())
        for name, _, _, _, removed in rows:
            with self.subTest(name):
                self.assertEqual(name not in left, removed)
        self.assertIn("[test] leftover socket folders removed: 2", sh.log())
        own = [d for d in left if d.startswith(f"quillmere-{sh.proc.pid}-")]
        self.assertEqual(len(own), 1, left)


class OneInstance(SessionCase, unittest.TestCase):
    def x(self, *cmd):
        return subprocess.run(cmd, env={**os.environ, "DISPLAY": self.xvfb.display},
                              capture_output=True, text=True, check=False).stdout

    def stacking(self):
        """Top-level windows of the screen, top to bottom."""
        out = self.x("xwininfo", "-root", "-children")
        return [int(line.split()[0], 16) for line in out.splitlines()
                if line.strip().startswith("0x")]

    def test_a_second_start_raises_the_first_window_and_ends_with_0(self):
        first = self.start()
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        wid = first.window_id()
        # Another program's window over it, with the focus.
        cover = subprocess.Popen(["xmessage", "-name", "cover", "-geometry", "1900x1000+0+0",
                                  "covering the shell"],
                                 env={**os.environ, "DISPLAY": self.xvfb.display})
        self.addCleanup(cover.kill)
        cover_id = int(wait_for(lambda: self.x("xdotool", "search", "--name", "^cover$").split(),
                                "the covering window")[0])
        self.x("xdotool", "windowraise", str(cover_id))
        self.x("xdotool", "windowfocus", "--sync", str(cover_id))
        frames = self.stacking()
        self.assertLess(frames.index(cover_id), frames.index(wid), "covered at first")

        second = self.start(env={"DESKTOP_STARTUP_ID": "qm-test-second-start"})
        self.assertEqual(second.wait(20), 0, second.log())
        self.assertIn("[test] handed over to the running shell", second.log())
        self.assertIn("[test] raised for a second start", first.log())
        self.assertIsNone(first.proc.poll())
        self.assertEqual(self.windows(), [wid])
        frames = self.stacking()
        self.assertLess(frames.index(wid), frames.index(cover_id), "raised over the cover")
        self.assertEqual(int(self.x("xdotool", "getwindowfocus").strip()), wid)

    LINGER = {"QUILLMERE_TEST_LINGER_MS": "20000"}

    def assert_new_shell_beside_the_ending_one(self, old):
        # The new shell shows the workbench while the old one is still ending.
        self.server.wait_report(lambda r: r.get("event") == "loaded", timeout=30)
        self.assertIsNone(old.proc.poll(), "the old shell is still there")
        self.assertEqual(old.wait(40), 0)
        self.assertNotIn("handed over", old.log())  # the new shell's lines are in it too
        # The old shell's windows go with its connection to the display; until the server has
        # taken them down a search of the window tree can miss or fail on them.
        try:
            wait_for(lambda: len(self.windows()) == 1, "one window: the new shell's", timeout=10)
        except AssertionError as e:
            raise AssertionError(f"{e}\n{self.marked_processes()}\n{old.log()}") from None

    def test_a_restart_starts_the_new_shell_beside_an_old_one_slow_to_end(self):
        old = self.start(env=self.LINGER)
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.clear_reports()
        self.server.run_js("window.__quillmereBridge.invoke('plugin:process|restart', {})")
        self.assert_new_shell_beside_the_ending_one(old)

    def test_an_update_whose_installer_starts_the_new_version_at_once(self):
        release = tempfile.mkdtemp(prefix="qm-e2e-release-")
        self.addCleanup(shutil.rmtree, release, True)
        update_release.build_release(TOOL, release, self.server.origin)
        for name in ("latest.json", update_release.PACKAGE_NAME):
            with open(os.path.join(release, name), "rb") as f:
                body = f.read()
            self.server.routes[f"/desktop/{name}"] = (
                lambda h, body=body: h.send(200, body, "application/octet-stream"))
        desktop = Desktop(handlers={DEB: "installer", "http": "browser"})
        self.addCleanup(desktop.cleanup)
        shutil.rmtree(self.home)
        self.home = desktop.home
        old = self.start(env={**desktop.env(), **self.LINGER,
                              "QM_RECORDER_THEN_RUN": harness.SHELL})
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("const s = document.createElement('script'); s.src = '/channel.js';"
                           "s.onload = () => report({event: 'channel'}); document.head.append(s);")
        self.server.wait_report(lambda r: r.get("event") == "channel")
        flow = self.server.ask(CHECK_AND_DOWNLOAD)["value"]
        self.server.clear_reports()
        self.server.run_js("window.__quillmereBridge.invoke('plugin:updater|install', "
                           f"{{updateRid: {flow['found']['rid']}, bytesRid: {flow['bytesRid']}}})")
        desktop.wait_record(lambda r: r["handler"] == "installer")
        self.assert_new_shell_beside_the_ending_one(old)


if __name__ == "__main__":
    unittest.main()
