"""Downloads in the real shell: saved into the user's Downloads folder under a free name, never
over a file already there, nothing left behind when the server cuts the body; the list below
the page, what frames and scripts may save without asking, and the limits."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import Case, FixtureServer, Xvfb

BODY = b"clip bytes " * 1000
SHOTS = os.environ.get("QM_DOWNLOAD_SHOTS")  # a folder: the list's screenshots go there


def endless(h):
    """An attachment that never ends."""
    h.send_response(200)
    h.send_header("Content-Type", "application/octet-stream")
    h.send_header("Content-Disposition", 'attachment; filename="endless.bin"')
    h.end_headers()
    chunk = b"e" * (64 << 10)
    try:
        while True:
            h.wfile.write(chunk)
    except OSError:
        pass


class DownloadPage:
    """Opening the fixture page and reading what the shell did with its downloads."""

    def open_page(self, home=None, env=None):
        self.sh = self.shell(home=home, env=env)
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/downloads.html'")
        self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/downloads.html"))
        self.wid = self.sh.window_id()
        return self.sh

    def lines(self, kind):
        return re.findall(rf"^\[test\] download {kind}: (.*)$", self.sh.log(), re.M)

    def wait_lines(self, kind, count, timeout=20):
        deadline = time.monotonic() + timeout
        while len(self.lines(kind)) < count:
            if time.monotonic() > deadline:
                raise AssertionError(f"fewer than {count} '{kind}' lines: {self.sh.log()}")
            time.sleep(0.1)
        return self.lines(kind)

    def outcomes(self, count, timeout=20):
        """The first count downloads that ended: (what, text)."""
        deadline = time.monotonic() + timeout
        while True:
            found = re.findall(r"^\[test\] download (saved|failed|cancelled|stopped): (.*)$",
                               self.sh.log(), re.M)
            if len(found) >= count:
                return found[:count]
            if time.monotonic() > deadline:
                raise AssertionError(f"{len(found)} of {count} downloads ended: {self.sh.log()}")
            time.sleep(0.1)

    def click_link(self, selector):
        at = self.server.ask(f"rect({selector!r})")["value"]
        self.sh.click(self.wid, at["x"], at["y"])

    def start(self, href_js, name=None):
        """Starts a download with a real click on a link to it, as a user would."""
        name_js = "undefined" if name is None else repr(name)
        at = self.server.ask(f"prepare({href_js}, {name_js})")["value"]
        self.sh.click(self.wid, at["x"], at["y"])

    def button(self, name, timeout=15):
        """Where the list's button of that accessible name is now, in window coordinates."""
        deadline = time.monotonic() + timeout
        pattern = rf"^\[test\] download button {re.escape(name)} at (-?\d+),(-?\d+)$"
        while True:
            found = re.findall(pattern, self.sh.log(), re.M)
            if found:
                return int(found[-1][0]), int(found[-1][1])
            if time.monotonic() > deadline:
                raise AssertionError(f"no button {name!r}: {self.sh.log()}")
            time.sleep(0.1)

    def press(self, name):
        self.sh.click(self.wid, *self.button(name))

    def type_keys(self, wid, *keys):
        """Keys as the keyboard sends them (the engine ignores synthetic ones), to wid."""
        self.sh.x("xdotool", "windowfocus", "--sync", str(wid))
        self.sh.x("xdotool", "key", *keys)

    def focus(self):
        found = self.lines("focus")
        return found[-1] if found else None

    def tab_to(self, name, tries=12):
        for _ in range(tries):
            if self.focus() == name:
                return
            self.type_keys(self.wid, "Tab")
            time.sleep(0.3)
        self.assertEqual(self.focus(), name, "not reached with Tab")

    def folder_contents(self, folder):
        out = {}
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            with open(os.path.join(folder, name), "rb") as f:
                out[name] = f.read()
        return out

    def make_home(self):
        home = tempfile.mkdtemp(prefix="qm-e2e-dl-")
        self.addCleanup(shutil.rmtree, home, True)
        return home

    def start_stalled_download(self, folder):
        """Starts /stall.bin and waits for its partial file to hold bytes: (names, partial)."""
        self.start("'/stall.bin'", "stall.bin")
        deadline = time.monotonic() + 15
        while True:
            names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
            partial = [n for n in names if n.startswith(".stall.bin.")
                       and os.path.getsize(os.path.join(folder, n)) > 0]
            if partial:
                return names, partial
            self.assertLess(time.monotonic(), deadline, f"no partial file: {names}")
            time.sleep(0.1)

    def screenshot(self, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            self.sh.x("import", "-window", str(self.wid), os.path.join(SHOTS, name))


class Downloads(DownloadPage, Case, unittest.TestCase):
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
        self.server.routes["/endless"] = endless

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
            ("'data:text/plain,from%20data'", "../../.escape.txt", "escape.txt", b"from data"),
            ("URL.createObjectURL(new Blob(['from blob']))", ".profile", "profile", b"from blob"),
            ("'/attach'", None, "report.csv", b"a,b\n"),
            ("'/unknown'", None, "unknown", b"\x00\x01"),
            # A launcher dressed as a document shows its one real extension.
            ("'data:text/plain,launcher'", "invoice.pdf.desktop", "invoice_pdf.desktop",
             b"launcher"),
        ]
        for i, (href, name, _, _) in enumerate(cases):
            self.start(href, name)
            self.outcomes(i + 1)
        saved = [os.path.basename(s[1]) for s in self.outcomes(len(cases))]
        self.assertEqual(saved, [c[2] for c in cases])
        self.assertEqual(self.folder_contents(folder), {c[2]: c[3] for c in cases})
        self.assertEqual(self.lines("asking"), [])

    def test_download_linked_file_is_named_from_the_address_and_type(self):
        self.server.routes["/export"] = lambda h: h.send(200, b"a,b\n", "text/csv")
        home = self.make_home()
        self.open_page(home)
        at = self.server.ask("rect('#export')")["value"]
        self.sh.click(self.wid, at["x"], at["y"], button=3)
        time.sleep(1)
        # Open Link, Open Link in New Window, Download Linked File.
        for key in ["Down", "Down", "Down", "Return"]:
            self.sh.x("xdotool", "key", key)
            time.sleep(0.3)
        # The user chose it in the shell's own menu: saved without asking.
        self.assertEqual(self.outcomes(1),
                         [("saved", os.path.join(home, "Downloads", "export.csv"))])

    def test_a_body_cut_by_the_server_leaves_nothing(self):
        home = self.make_home()
        self.open_page(home)
        self.click_link("#cut")
        what, reason = self.outcomes(1)[0]
        self.assertEqual(what, "failed", reason)
        self.assertEqual(self.folder_contents(os.path.join(home, "Downloads")), {})

    def test_a_running_download_writes_a_hidden_partial_file_and_cancel_leaves_nothing(self):
        home = self.make_home()
        folder = os.path.join(home, "Downloads")
        self.open_page(home)
        names, partial = self.start_stalled_download(folder)
        # The name is held by an empty reservation; the bytes are in the hidden file beside it.
        self.assertEqual(names[-1], "stall.bin")
        self.assertEqual(os.path.getsize(os.path.join(folder, "stall.bin")), 0)
        self.assertRegex(partial[0], r"^\.stall\.bin\.[A-Za-z0-9]{16}\.part(\.wkdownload)?$")
        self.press("Cancel download stall.bin")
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

    def test_a_file_put_in_place_of_a_reservation_is_left_alone(self):
        home = self.make_home()
        folder = os.path.join(home, "Downloads")
        self.open_page(home)
        self.start("'/stall.bin'", "stall.bin")
        reserved = os.path.join(folder, "stall.bin")
        deadline = time.monotonic() + 15
        while not os.path.exists(reserved):
            self.assertLess(time.monotonic(), deadline, "no reservation")
            time.sleep(0.1)
        # The user saves a file of their own under that name meanwhile.
        with open(reserved + ".tmp", "wb") as f:
            f.write(b"the user's own")
        os.replace(reserved + ".tmp", reserved)
        self.press("Cancel download stall.bin")
        self.assertEqual(self.outcomes(1)[0][0], "cancelled")
        self.assertEqual(self.folder_contents(folder), {"stall.bin": b"the user's own"})

    def test_closing_the_window_during_a_download_asks_first(self):
        home = self.make_home()
        folder = os.path.join(home, "Downloads")
        self.open_page(home)
        self.start_stalled_download(folder)
        self.sh.close(self.wid)
        question = "Cancel the download and close?"
        self.assertEqual(self.wait_lines("close question", 1), [question])
        dialog = self.sh.window_id(re.escape(question))
        # Esc keeps the window and the download.
        self.type_keys(dialog, "Escape")
        time.sleep(1)
        self.assertIsNone(self.sh.proc.poll())
        self.assertIn("stall.bin", os.listdir(folder))
        self.assertEqual(self.lines("cancelled"), [])
        # Asked again, "Cancel and Close" ends both: nothing is left.
        self.sh.close(self.wid)
        self.wait_lines("close question", 2)
        dialog = self.sh.window_id(re.escape(question))
        self.type_keys(dialog, "alt+c")
        self.assertEqual(self.sh.wait(20), 0)
        self.assertEqual(os.listdir(folder), [])

    def test_the_list_by_keyboard(self):
        home = self.make_home()
        folder = os.path.join(home, "Downloads")
        self.open_page(home)
        full = self.server.ask("innerHeight")["value"]
        self.start_stalled_download(folder)
        # Tab leaves the page for the list; Cancel on the focused row gives the page the focus.
        self.tab_to("Cancel download stall.bin")
        self.type_keys(self.wid, "space")
        self.assertEqual(self.outcomes(1)[0][0], "cancelled")
        time.sleep(0.5)
        self.assertEqual(self.focus(), "page")
        # The list's Close button is reachable too; Esc closes the list, back to the page.
        self.tab_to("Close the downloads list")
        self.type_keys(self.wid, "Escape")
        deadline = time.monotonic() + 10
        while self.focus() != "page" or self.server.ask("innerHeight")["value"] != full:
            self.assertLess(time.monotonic(), deadline, f"list still open: {self.sh.log()}")
            time.sleep(0.2)

    def test_frames_and_scripts_download_nothing_without_the_user(self):
        home = self.make_home()
        folder = os.path.join(home, "Downloads")
        other = FixtureServer()
        self.addCleanup(other.stop)
        other.routes["/frame.html"] = lambda h: h.send(200, FRAME.encode())
        for i in range(40):
            other.routes[f"/f/{i}"] = lambda h: h.send(200, b"x" * 1000, "application/pdf")
        other.routes["/f/clicked.bin"] = lambda h: h.send(200, b"c", "application/octet-stream")
        other.routes["/f/topnav"] = lambda h: h.send(
            200, b"t", "text/plain", {"Content-Disposition": "attachment; filename=topnav.txt"})
        self.open_page(home)
        # A script of the top-level page, without the user: asked first; Discard writes nothing.
        self.server.run_js("download('/file/clip.bin', 'clip.bin')")
        self.assertEqual(self.wait_lines("asking", 1), ["clip.bin"])
        self.press("Discard download clip.bin")
        self.wait_lines("discarded", 1)
        # The user's own click inside a cross-origin frame: still the frame's download.
        self.server.run_js(FRAME_IN_PAGE % other.origin)
        self.server.wait_report(lambda r: r.get("event") == "frame")
        self.sh.click(self.wid, 100, 25)
        self.assertEqual(self.wait_lines("asking", 2)[1], "clicked.bin")
        self.assertEqual(self.folder_contents(folder), {})
        self.press("Save download clicked.bin")
        self.assertEqual(self.outcomes(1), [("saved", os.path.join(folder, "clicked.bin"))])
        # Clicked inside the frame, it sends the window to an attachment: still the frame's.
        self.sh.click(self.wid, 100, 85)
        self.assertEqual(self.wait_lines("asking", 3)[2], "topnav.txt")
        self.press("Discard download topnav.txt")
        self.wait_lines("discarded", 2)
        # The frame's flood: 4 wait for an answer, the rest are refused, nothing is written.
        self.server.run_js(
            "document.querySelector('iframe').contentWindow.postMessage('flood', '*')")
        self.server.wait_report(lambda r: r.get("event") == "flooded", timeout=40)
        time.sleep(2)
        self.assertEqual(self.lines("asking")[3:], ["invoice_pdf.desktop"] * 4)
        # A loaded machine may merge a few of the frame's navigations: most, not all 36.
        self.assertGreater(len(self.lines("refused")), 20)
        self.assertEqual(set(self.lines("refused")),
                         {"Refused: too many downloads are waiting for an answer"})
        self.assertEqual(len(self.lines("saved")), 1)
        self.assertEqual(self.folder_contents(folder), {"clicked.bin": b"c"})

    def test_an_endless_attachment_stops_at_the_limit(self):
        home = self.make_home()
        folder = os.path.join(home, "Downloads")
        other = FixtureServer()
        self.addCleanup(other.stop)
        other.routes["/frame.html"] = lambda h: h.send(200, FRAME.encode())
        other.routes["/endless"] = endless
        limit = 4 << 20
        self.open_page(home, env={"QUILLMERE_TEST_DOWNLOAD_LIMIT": str(limit)})
        # The page's own: saved at once, until it outgrows the limit.
        self.start("'/endless'")
        self.assertEqual(self.outcomes(1)[0],
                         ("stopped", "Stopped: larger than 4 MiB, the most a download may be"))
        self.assertEqual(self.folder_contents(folder), {})
        # A frame's: nothing is written until Save, and then it stops the same.
        self.server.run_js(FRAME_IN_PAGE % other.origin)
        self.server.wait_report(lambda r: r.get("event") == "frame")
        self.server.run_js("document.querySelector('iframe').contentWindow.postMessage('endless', '*')")
        self.assertEqual(self.wait_lines("asking", 1), ["endless.bin"])
        time.sleep(1)
        self.assertEqual(self.folder_contents(folder), {})
        self.press("Save download endless.bin")
        self.assertEqual(self.outcomes(2)[1][0], "stopped")
        self.assertEqual(self.folder_contents(folder), {})


# A cross-origin frame: a link for the user to click, and downloads of its own on request.
FRAME = """<!doctype html><body style="margin: 0">
<a href="/f/clicked.bin" download="clicked.bin"
   style="display: block; width: 300px; height: 50px; background: #fcc">save</a>
<button onclick="top.location = '/f/topnav'"
   style="display: block; width: 300px; height: 50px; margin-top: 10px">away</button>
<script>
  const save = (href, name) => {
    const a = document.createElement("a");
    a.href = href;
    a.download = name;
    document.body.append(a);
    a.click();
  };
  addEventListener("message", (e) => {
    // Spaced out: a frame's next navigation would cancel the previous one's download.
    if (e.data === "flood")
      for (let i = 0; i <= 40; i++)
        setTimeout(() => i < 40 ? save("/f/" + i, "invoice.pdf.desktop")
                                : parent.postMessage("flooded", "*"), 200 * i);
    if (e.data === "endless") save("/endless", "endless.bin");
  });
</script>"""

FRAME_IN_PAGE = """(() => {
  const f = document.createElement("iframe");
  f.src = "%s/frame.html";
  f.style = "position: fixed; left: 0; top: 0; width: 320px; height: 120px; border: 0";
  f.onload = () => report({event: "frame"});
  addEventListener("message", (e) => { if (e.data === "flooded") report({event: "flooded"}); });
  document.body.append(f);
})()"""


class SmallScreen(DownloadPage, Case, unittest.TestCase):
    """A 1366x768 screen, where every line the list takes is missed by the page."""

    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb("1366x768x24")
        cls.server = FixtureServer()

    def test_thirty_downloads_keep_the_page_and_the_window(self):
        self.server.routes["/file/clip.bin"] = lambda h: h.send(
            200, BODY, "application/octet-stream")
        self.server.routes["/stall.bin"] = Downloads.stall_body
        home = self.make_home()
        self.open_page(home)
        before = self.sh.geometry(self.wid)
        for i in range(30):
            self.click_link("#clip")
            self.outcomes(i + 1)
        # And one running, one asking: 32 rows.
        self.start("'/stall.bin'", "stall.bin")
        self.button("Cancel download stall.bin")
        time.sleep(6)  # past the clicks' transient activation: the script acts on its own
        self.server.run_js("download('/file/clip.bin', 'photo.png')")
        self.wait_lines("asking", 1)
        time.sleep(1)
        self.screenshot("downloads-list.png")
        after = self.sh.geometry(self.wid)
        self.assertEqual((after["width"], after["height"]), (before["width"], before["height"]))
        page = self.server.ask("innerHeight")["value"]
        self.assertGreaterEqual(page, 0.7 * after["height"], (page, after))
        # Newest first and in sight: its row lies between the page and the window's bottom.
        x, y = self.button("Save download photo.png")
        self.assertTrue(page < y < after["height"], (y, page, after))
        # The oldest rows are scrolled out of sight below.
        self.assertGreater(self.button("Open clip.bin")[1], after["height"])
        # Scrolled to the end, the oldest comes into sight.
        self.sh.x("xdotool", "mousemove", "--window", str(self.wid), str(x - 400), str(y))
        for _ in range(20):
            if self.button("Open clip.bin")[1] < after["height"]:
                break
            self.sh.x("xdotool", "click", "--repeat", "10", "5")
            time.sleep(0.3)
        self.assertLess(self.button("Open clip.bin")[1], after["height"], "the list does not scroll")
        self.screenshot("downloads-list-scrolled.png")


if __name__ == "__main__":
    unittest.main()
