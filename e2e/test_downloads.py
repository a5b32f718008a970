"""Downloads in the real shell: saved into the user's Downloads folder under a free name, never
over a file already there, and nothing left behind when the server cuts the body."""

import os
import re
import time
import unittest

from harness import Case

BODY = b"clip bytes " * 1000


class Downloads(Case, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.server.routes["/file/clip.bin"] = lambda h: h.send(
            200, BODY, "application/octet-stream")
        self.server.routes["/attach"] = lambda h: h.send(
            200, b"a,b\n", "text/csv",
            {"Content-Disposition": 'attachment; filename=".hidden/../../report.csv"'})
        self.server.routes["/unknown"] = lambda h: h.send(200, b"\x00\x01", "application/x-qm-unknown")
        self.server.routes["/cut/cut.bin"] = self.cut_body
        self.server.routes["/stall.bin"] = self.stall_body

    @staticmethod
    def cut_body(h):
        # Promises 1 MiB, sends a little, then drops the connection.
        h.send_response(200)
        h.send_header("Content-Type", "application/octet-stream")
        h.send_header("Content-Length", str(1 << 20))
        h.end_headers()
        h.wfile.write(b"x" * 5000)
        h.wfile.flush()
        time.sleep(0.5)
        h.close_connection = True
        h.connection.shutdown(2)

    @staticmethod
    def stall_body(h):
        # Sends a part, then keeps the connection open without sending more.
        h.send_response(200)
        h.send_header("Content-Type", "application/octet-stream")
        h.send_header("Content-Length", str(10 << 20))
        h.end_headers()
        h.wfile.write(b"s" * (1 << 20))
        h.wfile.flush()
        time.sleep(60)

    def open_page(self, home=None):
        self.sh = self.shell(home=home)
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/downloads.html'")
        self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/downloads.html"))
        self.wid = self.sh.window_id()
        return self.sh

    def outcomes(self, count, timeout=20):
        """The first count "[test] download ..." lines: (what, text)."""
        deadline = time.monotonic() + timeout
        while True:
            found = re.findall(r"^\[test\] download (saved|failed|cancelled): (.*)$",
                               self.sh.log(), re.M)
            if len(found) >= count:
                return found[:count]
            if time.monotonic() > deadline:
                raise AssertionError(f"{len(found)} of {count} downloads ended: {self.sh.log()}")
            time.sleep(0.1)

    def click_link(self, selector):
        at = self.server.ask(f"rect({selector!r})")["value"]
        self.sh.click(self.wid, at["x"], at["y"])

    def folder_contents(self, folder):
        out = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                out[name] = f.read()
        return out

    def test_the_same_download_twice_onto_an_existing_file_keeps_all_three(self):
        home = self.make_home()
        folder = os.path.join(home, "Downloads")
        os.makedirs(folder)
        with open(os.path.join(folder, "clip.bin"), "wb") as f:
            f.write(b"the user's own")
        self.open_page(home)
        self.click_link("#clip")
        self.outcomes(1)
        self.click_link("#clip")
        saved = self.outcomes(2)
        self.assertEqual([s[1] for s in saved],
                         [os.path.join(folder, "clip (1).bin"), os.path.join(folder, "clip (2).bin")])
        self.assertEqual(self.folder_contents(folder),
                         {"clip.bin": b"the user's own", "clip (1).bin": BODY, "clip (2).bin": BODY})

    def test_page_sources_and_suggested_names_stay_in_the_folder(self):
        home = self.make_home()
        # The XDG download folder wins over ~/Downloads, and is made when missing.
        os.makedirs(os.path.join(home, "config"))
        with open(os.path.join(home, "config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Saved files"\n')
        folder = os.path.join(home, "Saved files")
        self.open_page(home)
        cases = [
            # The engine keeps only the last part of a suggested path; the rest is ours to clean.
            ("data:text/plain,from%20data", "../../.escape.txt", "escape.txt", b"from data"),
            ("URL.createObjectURL(new Blob(['from blob']))", ".profile", "profile", b"from blob"),
            ("'/attach'", None, "report.csv", b"a,b\n"),
            ("'/unknown'", None, "unknown", b"\x00\x01"),
        ]
        for href, name, _, _ in cases:
            href = href if not href.startswith("data:") else repr(href)
            self.server.run_js(f"download({href}, {'undefined' if name is None else repr(name)})")
            self.outcomes(len(self.seen_so_far()) + 1)
        saved = [os.path.basename(s[1]) for s in self.outcomes(len(cases))]
        self.assertEqual(saved, [c[2] for c in cases])
        self.assertEqual(self.folder_contents(folder), {c[2]: c[3] for c in cases})

    def test_a_body_cut_by_the_server_leaves_nothing(self):
        home = self.make_home()
        self.open_page(home)
        self.click_link("#cut")
        what, reason = self.outcomes(1)[0]
        self.assertEqual(what, "failed", reason)
        folder = os.path.join(home, "Downloads")
        self.assertEqual(os.listdir(folder) if os.path.isdir(folder) else [], [])

    def test_a_running_download_writes_a_hidden_partial_file_and_cancel_leaves_nothing(self):
        home = self.make_home()
        folder = os.path.join(home, "Downloads")
        self.open_page(home)
        names, partial = self.start_stalled_download(folder)
        # The name is held by an empty reservation; the bytes are in the hidden file beside it.
        self.assertEqual(names[-1], "stall.bin")
        self.assertEqual(os.path.getsize(os.path.join(folder, "stall.bin")), 0)
        self.assertRegex(partial[0], r"^\.stall\.bin\.[A-Za-z0-9]{16}\.part(\.wkdownload)?$")
        # Cancel, at the right end of the list's only row, at the bottom of the window.
        win = self.sh.geometry(self.wid)
        self.sh.click(self.wid, win["width"] - 40, win["height"] - 22)
        self.assertEqual(self.outcomes(1)[0][0], "cancelled")
        self.assertEqual(os.listdir(folder), [])

    def test_an_exit_during_a_download_leaves_nothing(self):
        home = self.make_home()
        folder = os.path.join(home, "Downloads")
        self.open_page(home)
        self.start_stalled_download(folder)
        self.server.run_js(
            "window.__quillmereBridge.invoke('plugin:process|exit', {code: 0})")
        self.assertEqual(self.sh.wait(20), 0)
        self.assertEqual(os.listdir(folder), [])

    def start_stalled_download(self, folder):
        """Starts /stall.bin and waits for its partial file to hold bytes: (names, partial)."""
        self.server.run_js("download('/stall.bin', 'stall.bin')")
        deadline = time.monotonic() + 15
        while True:
            names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
            partial = [n for n in names if n.startswith(".stall.bin.")
                       and os.path.getsize(os.path.join(folder, n)) > 0]
            if partial:
                return names, partial
            self.assertLess(time.monotonic(), deadline, f"no partial file: {names}")
            time.sleep(0.1)

    def test_a_file_put_in_place_of_a_reservation_is_left_alone(self):
        home = self.make_home()
        folder = os.path.join(home, "Downloads")
        self.open_page(home)
        self.server.run_js("download('/stall.bin', 'stall.bin')")
        reserved = os.path.join(folder, "stall.bin")
        deadline = time.monotonic() + 15
        while not os.path.exists(reserved):
            self.assertLess(time.monotonic(), deadline, "no reservation")
            time.sleep(0.1)
        # The user saves a file of their own under that name meanwhile.
        with open(reserved + ".tmp", "wb") as f:
            f.write(b"the user's own")
        os.replace(reserved + ".tmp", reserved)
        win = self.sh.geometry(self.wid)
        self.sh.click(self.wid, win["width"] - 40, win["height"] - 22)
        self.assertEqual(self.outcomes(1)[0][0], "cancelled")
        self.assertEqual(self.folder_contents(folder), {"stall.bin": b"the user's own"})

    def seen_so_far(self):
        return re.findall(r"^\[test\] download (?:saved|failed|cancelled): ", self.sh.log(), re.M)

    def make_home(self):
        import tempfile, shutil
        home = tempfile.mkdtemp(prefix="qm-e2e-dl-")
        self.addCleanup(shutil.rmtree, home, True)
        return home


if __name__ == "__main__":
    unittest.main()
