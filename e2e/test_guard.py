"""The navigation guard in the real shell: addresses off the lists reach the user's default
handler (a recorder, through real GIO) exactly as parsed, and the window stays; own and allowed
hosts stay in the window; frames go anywhere."""

import http.server
import json
import os
import shutil
import tempfile
import threading
import time
import unittest

from harness import PAGES, Case
from recorder import Desktop

LOG_PREFIX = "[Corvane Desktop] failed to open external URL: "


class OutsideServer:
    """A site that is on neither list, on another loopback address: it records every request,
    so a test can tell that a handed-out navigation sent nothing."""

    def __init__(self, host="127.0.0.2"):
        self.requests = []
        self.reports = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                outer.requests.append(("GET", self.path))
                name = self.path.split("?")[0].lstrip("/")
                file = os.path.join(PAGES, name)
                if not name or not os.path.isfile(file):
                    self.send_response(404)
                    self.end_headers()
                    return
                with open(file, "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "text/html" if name.endswith(".html")
                                 else "application/javascript")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                outer.requests.append(("POST", self.path))
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                if self.path == "/__report":
                    outer.reports.append(json.loads(body or b"null"))
                self.send_response(204)
                self.end_headers()

        self.httpd = http.server.ThreadingHTTPServer((host, 0), Handler)
        self.origin = f"http://{host}:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class GuardCase(Case):
    handlers = None
    broken = None
    cwd = None  # the shell's working folder

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.outside = OutsideServer()

    @classmethod
    def tearDownClass(cls):
        cls.outside.stop()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.outside.requests.clear()
        self.outside.reports.clear()
        self.desktop = Desktop(self.handlers, self.broken)
        self.addCleanup(self.desktop.cleanup)
        self.sh = self.shell(home=self.desktop.home, env=self.desktop.env(), cwd=self.cwd)
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/guard.html'")
        self.page = self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/guard.html"))["page"]
        self.wid = self.sh.window_id()

    def still_on_page(self):
        answer = self.server.ask("pageId")
        self.assertEqual(answer["value"], self.page, "the page was replaced")
        self.assertTrue(answer["href"].endswith("/guard.html"), answer["href"])

    def click(self, selector):
        pos = self.server.ask(f"rect('{selector}')")["value"]
        self.sh.click(self.wid, pos["x"], pos["y"])

    def handed_out(self, url):
        return self.desktop.wait_record(lambda r: r["args"] == [url])

    def assert_each_handed_out_once(self, urls):
        time.sleep(0.5)  # a second launch would have landed by now
        got = [r["args"] for r in self.desktop.records()]
        for url in urls:
            self.assertEqual(got.count([url]), 1, got)


class HandOut(GuardCase, unittest.TestCase):
    def test_each_navigation_kind_to_an_unlisted_host_is_handed_out_and_the_page_stays(self):
        out = self.outside.origin

        def redirect(h):
            h.send(302, b"", headers={"Location": f"{out}/redirected?from=server"})

        self.server.routes["/redirect-out"] = redirect
        cases = [
            ("link", f"{out}/link?q=a%20b#frag",
             f"document.getElementById('link').href = '{out}/link?q=a b#frag'", "#link"),
            ("script", "http://example.com:8080/x?y#z",
             "location.assign('http://Example.COM:8080/script/../x?y#z')", None),
            ("form post", f"{out}/form?from=post",
             f"document.getElementById('form').action = '{out}/form?from=post';"
             "document.getElementById('form').submit()", None),
            ("server redirect", f"{out}/redirected?from=server",
             "location.href = '/redirect-out'", None),
        ]
        for name, url, action, click in cases:
            with self.subTest(name):
                self.server.run_js(action)
                if click:
                    self.click(click)  # asked after the action, so the link is ready
                record = self.handed_out(url)
                self.assertEqual(record["handler"], "browser")
                self.still_on_page()
        self.assert_each_handed_out_once([c[1] for c in cases])
        self.assertEqual(self.outside.requests, [], "a handed-out navigation reached the site")
        self.assertIn("/redirect-out", self.server.paths())
        self.assertNotIn(LOG_PREFIX, self.sh.log())

    def test_look_alikes_of_listed_hosts_are_handed_out(self):
        port = self.server.port
        cases = [
            (f"http://[::1]:{port}/v6", f"http://[::1]:{port}/v6"),
            ("https://app.klingai.com/", "https://app.klingai.com/"),
            ("https://doubao.com/", "https://doubao.com/"),
            ("https://midjourney.com/", "https://midjourney.com/"),
            ("https://klingai.com./", "https://klingai.com./"),
            (f"http://localhost.:{port}/", f"http://localhost.:{port}/"),
            ("http://velmar.localhost/index.html", "http://velmar.localhost/index.html"),
        ]
        for target, url in cases:
            with self.subTest(target):
                self.server.run_js(f"location.href = '{target}'")
                self.assertEqual(self.handed_out(url)["handler"], "browser")
                self.still_on_page()
        self.assert_each_handed_out_once([c[1] for c in cases])

    def test_mail_and_phone_links_reach_their_handlers(self):
        cases = [
            ("#mail", "mailto:team@example.com?subject=Hello%20there", "mail"),
            ("#phone", "tel:+86-10-5555-0100", "phone"),
        ]
        for selector, url, handler in cases:
            with self.subTest(selector):
                self.click(selector)
                self.assertEqual(self.handed_out(url)["handler"], handler)
                self.still_on_page()
        # The parser lower-cases the scheme before it is handed out.
        self.server.run_js("location.href = 'MAILTO:Team@Example.com'")
        self.assertEqual(self.handed_out("mailto:Team@Example.com")["handler"], "mail")
        self.still_on_page()
        self.assert_each_handed_out_once([c[1] for c in cases])

    def test_schemes_the_webview_cannot_show_leave_the_page_in_place(self):
        # Left to the webview by the guard: neither handed out nor shown as an error page.
        self.server.run_js("window.marker = 'still here'")
        cases = [
            ("script ssh", "location.href = 'ssh://host/'", None),
            ("script smb", "location.assign('smb://host/share')", None),
            ("link ssh", "document.getElementById('link').href = 'ssh://user@host:2222/'",
             "#link"),
            ("link smb", "document.getElementById('link').href = 'smb://host/share/file'",
             "#link"),
        ]
        for name, action, click in cases:
            with self.subTest(name):
                self.server.run_js(action)
                if click:
                    self.click(click)
                time.sleep(1.0)
                self.still_on_page()
                self.assertEqual(self.server.ask("window.marker")["value"], "still here")
        self.assertEqual(self.desktop.records(), [])
        self.assertNotIn(LOG_PREFIX, self.sh.log())

    def test_the_built_in_scheme_is_refused_without_a_hand_out(self):
        self.server.run_js("location.href = 'velmar://localhost/index.html'")
        time.sleep(1.0)
        self.still_on_page()
        self.assertEqual(self.desktop.records(), [])
        self.assertFalse([u for u in self.sh.asked() if u.startswith("velmar:")])


class AddressesAreNotFiles(GuardCase, unittest.TestCase):
    """The shell's working folder holds files named like the addresses it hands out, and the
    desktop has handlers for such files and folders: the handlers must get the addresses."""
    handlers = {"http": "browser", "https": "browser", "mailto": "mail",
                "text/plain": "files", "inode/directory": "files"}

    def setUp(self):
        self.cwd = tempfile.mkdtemp(prefix="qm-e2e-cwd-")
        self.addCleanup(shutil.rmtree, self.cwd, True)
        os.makedirs(os.path.join(self.cwd, "https:", "example.com", "folder"))
        for name in ("https:/example.com/page.txt", "mailto:team@example.com"):
            with open(os.path.join(self.cwd, name), "w") as f:
                f.write("a file, not an address\n")
        super().setUp()

    def invoke(self, cmd, args):
        return self.server.ask(f"window.__quillmereBridge.invoke({json.dumps(cmd)}, "
                               f"{json.dumps(args)})")

    def test_the_guard_and_open_url_hand_out_the_address(self):
        cases = [
            ("https://example.com/page.txt", "browser"),
            ("https://example.com/folder", "browser"),
            ("mailto:team@example.com", "mail"),
        ]
        for url, handler in cases:
            with self.subTest(guard=url):
                self.server.run_js(f"location.href = '{url}'")
                self.assertEqual(self.handed_out(url)["handler"], handler)
                self.still_on_page()
        for url, handler in cases:
            with self.subTest(open_url=url):
                answer = self.invoke("plugin:opener|open_url", {"url": url})
                self.assertIsNone(answer.get("value"), answer)
                self.assertNotIn("error", answer)
        expected = sorted([(h, [u]) for u, h in cases] * 2)
        deadline = time.monotonic() + 15
        while len(self.desktop.records()) < len(expected) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)  # a further launch would have landed by now
        got = [(r["handler"], r["args"]) for r in self.desktop.records()]
        self.assertEqual(sorted(got), expected, got)


class Stay(GuardCase, unittest.TestCase):
    def test_own_hosts_stay_in_the_window(self):
        port = self.server.port
        cases = [
            (f"http://LOCALHOST:{port}/other.html?upper", f"http://localhost:{port}/other.html?upper"),
            (f"http://127.1:{port}/other.html?short", f"http://127.0.0.1:{port}/other.html?short"),
            (f"http://127.0.0.1:{port}/other.html?workbench",
             f"http://127.0.0.1:{port}/other.html?workbench"),
        ]
        for target, href in cases:
            with self.subTest(target):
                self.server.clear_reports()
                self.server.run_js(f"location.href = '{target}'")
                loaded = self.server.wait_report(lambda r: r.get("event") == "other-loaded")
                self.assertEqual(loaded["href"], href)
        self.assertEqual(self.desktop.records(), [])

    def test_frames_load_any_host(self):
        self.server.run_js(
            f"document.getElementById('frame').src = '{self.outside.origin}/frame.html'")
        deadline = time.monotonic() + 15
        while not any(r.get("event") == "frame-loaded" for r in self.outside.reports):
            self.assertLess(time.monotonic(), deadline, self.outside.requests)
            time.sleep(0.05)
        self.still_on_page()
        self.assertEqual(self.desktop.records(), [])

    def test_an_allowed_outside_host_proceeds_in_the_window(self):
        # No network here: the load fails, but the window went there and nothing was handed out.
        url = "https://www.doubao.com/guard-check"
        self.server.run_js("location.href = 'HTTPS://WWW.DOUBAO.COM/guard-check'")
        deadline = time.monotonic() + 15
        while url not in self.sh.asked():
            self.assertLess(time.monotonic(), deadline, self.sh.asked())
            time.sleep(0.05)
        time.sleep(1.0)
        self.assertEqual(self.desktop.records(), [])
        self.assertNotIn(LOG_PREFIX, self.sh.log())


class HandlerFailures(GuardCase, unittest.TestCase):
    handlers = {"http": "browser", "https": "browser"}  # no handler for tel
    broken = {"mailto": "mail"}  # registered, but cannot be started

    def test_a_failed_open_writes_the_log_line_tells_the_window_and_the_page_stays(self):
        broken = (f"Failed to change to directory \u201c{self.desktop.missing_folder}"
                  "\u201d (No such file or directory)")
        cases = [
            ("tel:+1-555-0100", LOG_PREFIX + "Operation not supported",
             "No app is set up to open tel: links"),
            ("mailto:team@example.com", LOG_PREFIX + broken,
             "The app for mailto: links could not be started: " + broken),
        ]
        for url, line, notice in cases:
            with self.subTest(url):
                self.server.run_js(f"location.href = '{url}'")
                deadline = time.monotonic() + 15
                while "[test] notice shown: " + notice not in self.sh.log().splitlines():
                    self.assertLess(time.monotonic(), deadline, self.sh.log())
                    time.sleep(0.05)
                self.assertIn(line, self.sh.log().splitlines())
                time.sleep(0.5)  # the refused navigation has ended before the page is asked
                self.still_on_page()
        self.assertEqual(self.desktop.records(), [])


class NoMailApp(GuardCase, unittest.TestCase):
    handlers = {"http": "browser", "https": "browser"}  # the mail recorder is not installed

    def test_a_mail_link_with_no_mail_app_shows_the_notice_over_the_page(self):
        at = self.server.ask("(() => { const a = document.createElement('a');"
                             " a.href = 'mailto:team@example.com'; a.textContent = 'Write to us';"
                             " a.id = 'mail'; a.style = 'display:block;font-size:40px;margin:80px';"
                             " document.body.prepend(a); return rect('#mail'); })()")["value"]
        wid = self.sh.window_id()
        self.sh.click(wid, at["x"], at["y"])
        notice = "[test] notice shown: No app is set up to open mailto: links"
        deadline = time.monotonic() + 15
        while notice not in self.sh.log().splitlines():
            self.assertLess(time.monotonic(), deadline, self.sh.log())
            time.sleep(0.05)
        self.still_on_page()
        self.assertEqual(self.desktop.records(), [])
        if os.environ.get("QM_SCREENSHOTS"):
            time.sleep(2.0)  # painted, and the bar's slide-in done
            self.sh.x("import", "-window", str(wid),
                      os.path.join(os.environ["QM_SCREENSHOTS"], "no-handler-notice.png"))


if __name__ == "__main__":
    unittest.main()
