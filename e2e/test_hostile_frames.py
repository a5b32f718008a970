"""Another site framed inside the workbench (an advertisement, an embedded video, a compromised
widget) never counts as the workbench: not as the built-in origin, not for permissions, not in
a dialog's heading, and it cannot keep the window open.

The module runs in a network namespace of its own (made at import, before any thread), so that
it may put a service on 127.0.0.1:80 and a proxy beside it without touching the machine's."""

import ctypes
import os
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse
import http.server

CLONE_NEWNET = 0x40000000


def _own_network():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), "unshare(CLONE_NEWNET)")
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


_own_network()

from harness import Case  # noqa: E402  (after the namespace: its servers live in it)
from recorder import Desktop  # noqa: E402

PROFILE = os.path.join("data", "com.corvane.tamsel.quenlow")
ACL = "Command {} not allowed by ACL"
COMMANDS = [("plugin:app|version", {}),
            ("plugin:opener|open_url", {"url": "https://127.0.0.1:9/opened-by-a-frame"}),
            ("plugin:process|exit", {"code": 77})]


def bridge_probe(report_url):
    """A script that tries the bridge and posts what it got to report_url."""
    return ("<script>(async () => { const out = []; for (const [c, a] of "
            + repr([list(c) for c in COMMANDS]).replace("'", '"')
            + ") { try { out.push({ok: true, value: await window.__quillmereBridge.invoke(c, a)}); }"
            " catch (e) { out.push({ok: false, error: String(e)}); } }"
            f" fetch({report_url!r}, {{method: 'POST', mode: 'no-cors',"
            " body: JSON.stringify({event: 'reflected', origin: location.origin, out})}); })()"
            "</script>")


class Reflector:
    """A search page that writes its query back unescaped, on 127.0.0.1:port; it also answers
    requests a proxy forwards (absolute addresses)."""

    def __init__(self, port):
        self.paths = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                outer.paths.append(self.path)
                query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
                body = ("<!doctype html><p>Results for " + query.get("q", [""])[0]).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class HostileFrames(Case, unittest.TestCase):
    # A display number the servers of the other tests, outside this namespace, never try.
    display_first = 600
    def setUp(self):
        super().setUp()
        self.desktop = Desktop()
        self.addCleanup(self.desktop.cleanup)
        self.other = self.server.origin.replace("127.0.0.1", "localhost")

    def start(self, env=None):
        sh = self.shell(home=self.desktop.home, env={**self.desktop.env(), **(env or {})})
        # A first start in a fresh home builds the engine's caches: slow on a busy machine.
        try:
            self.server.wait_report(lambda r: r.get("event") == "loaded", timeout=60)
        except AssertionError as e:
            state = "running" if sh.proc.poll() is None else f"ended with {sh.proc.poll()}"
            raise AssertionError(f"{e}\nthe shell is {state}; its log:\n{sh.log()}") from None
        return sh, sh.window_id()

    def frame(self, src, allow="", style="width:320px;height:200px"):
        self.server.run_js(
            "(() => { const f = document.createElement('iframe'); "
            f"f.src = {src!r}; f.allow = {allow!r}; "
            f"f.style = 'position:fixed;left:0;top:0;border:0;{style}'; "
            "document.body.append(f); })()")

    def wait_log(self, sh, text, timeout=20):
        deadline = time.monotonic() + timeout
        while text not in sh.log():
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} not logged: {sh.log()}")
            time.sleep(0.05)

    def window_gone(self, sh, timeout, name="Quillmere"):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = sh.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").stdout
            if not found.split():
                return True
            time.sleep(0.05)
        return False

    def wait_window(self, sh, name, timeout=10):
        deadline = time.monotonic() + timeout
        while not sh.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").stdout.split():
            self.assertLess(time.monotonic(), deadline, f"no window named {name}")
            time.sleep(0.1)

    # Item 1: on this platform http://velmar.localhost is whatever answers port 80 or the proxy.
    def test_a_frame_of_http_velmar_localhost_is_an_ordinary_remote_page(self):
        probe = urllib.parse.quote(bridge_probe(self.server.origin + "/__report"))
        for way in ("service on port 80", "proxy"):
            with self.subTest(way=way):
                self.server.clear_reports()
                if way == "proxy":
                    reflector = Reflector(0)
                    conf = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
                    self.addCleanup(os.unlink, conf.name)
                    conf.write("Port 8888\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n"
                               f"Upstream http 127.0.0.1:{reflector.httpd.server_address[1]}\n")
                    conf.close()
                    proxy = subprocess.Popen(["tinyproxy", "-d", "-c", conf.name],
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    self.addCleanup(proxy.wait, 10)
                    self.addCleanup(proxy.terminate)
                    env = {"http_proxy": "http://127.0.0.1:8888", "no_proxy": "127.0.0.1"}
                else:
                    reflector = Reflector(80)
                    env = {}
                self.addCleanup(reflector.stop)
                sh, _ = self.start(env)
                self.frame(f"http://velmar.localhost/search?q={probe}")
                got = self.server.wait_report(lambda r: r.get("event") == "reflected", timeout=30)
                self.assertEqual(got["origin"], "http://velmar.localhost")
                self.assertEqual(got["out"], [{"ok": False, "error": ACL.format(c)}
                                              for c, _ in COMMANDS])
                self.assertTrue(reflector.paths, "the page did not come from the test's server")
                time.sleep(0.5)  # an open or an exit would have happened by now
                self.assertEqual(self.desktop.records(), [])
                self.assertIsNone(sh.proc.poll(), sh.log())
                sh.cleanup()

    # Item 7: the built-in start page framed by another page has no built-in rights.
    def test_the_built_in_start_page_in_a_frame_checks_nothing_and_offers_nothing(self):
        manifest = (b'{"version":"9.9.9","url":"' + self.server.origin.encode()
                    + b'/installer.deb","signature":"c2ln"}')
        self.server.routes["/desktop/latest.json"] = lambda h: h.send(200, manifest,
                                                                       "application/json")
        sh, wid = self.start()
        self.frame("velmar://localhost/index.html", style="width:800px;height:500px")
        time.sleep(4)  # the start page asks at once and offers the installer as soon as it hears
        self.assertFalse([p for p in self.server.paths() if p.startswith("/desktop/")])
        self.assertEqual(self.desktop.records(), [])
        self.assertIsNone(sh.proc.poll(), sh.log())

    # Item 2: a frame's permission requests never reach the workbench's bar or answers.
    def test_a_frame_gets_neither_the_bar_nor_the_workbench_answers(self):
        os.makedirs(os.path.join(self.desktop.home, PROFILE), exist_ok=True)
        with open(os.path.join(self.desktop.home, PROFILE, "permissions"), "w") as f:
            for kind in ("notifications", "geolocation", "clipboard-read", "camera"):
                f.write(f"allow {kind} {self.server.origin}\n")
        self.server.routes["/asker"] = lambda h: h.send(200, ASKER)
        sh, wid = self.start()
        self.frame(self.other + "/asker", allow="geolocation; clipboard-read; camera")
        self.server.wait_report(lambda r: r.get("event") == "asker-loaded")
        sh.click(wid, 160, 100)
        answers = self.server.wait_report(lambda r: r.get("event") == "asker-asked",
                                          timeout=40)["answers"]
        # A position that is unavailable was allowed (there is no location service here).
        granted = {k: v for k, v in answers.items()
                   if v in (True, "granted", "error 2") or str(v).startswith("read")}
        self.assertEqual(granted, {}, answers)
        self.assertNotIn("[test] consent", sh.log())

    # Item 3: a frame's dialog is headed with the frame's origin.
    def test_a_frame_dialog_names_the_frame(self):
        self.server.routes["/prompter"] = lambda h: h.send(
            200, b"<script>setTimeout(() => prompt('Your session expired, enter your password'),"
                 b" 100)</script>")
        sh, wid = self.start()
        self.frame(self.other + "/prompter")
        self.wait_log(sh, "[test] script dialog 2: ")
        line = next(l for l in sh.log().splitlines() if l.startswith("[test] script dialog 2: "))
        self.assertEqual(line, f"[test] script dialog 2: {self.other} says")

    # Item 4: the close box works whatever dialog a page keeps open.
    def test_the_window_closes_during_a_dialog_loop_and_print_is_not_repeated(self):
        for loop in ("alert", "print"):
            with self.subTest(loop=loop):
                self.server.clear_reports()
                sh, wid = self.start()
                if loop == "alert":
                    self.server.run_js("setTimeout(() => { for (;;) alert('again'); })")
                    self.wait_log(sh, "[test] script dialog 0: ")
                else:
                    self.server.run_js("setTimeout(() => { for (let i = 0; i < 20; ++i) print(); "
                                       "report({event: 'printed'}); })")
                    self.server.wait_report(lambda r: r.get("event") == "printed")
                    self.wait_window(sh, "Print")
                sh.close(wid)
                self.assertTrue(self.window_gone(sh, 2), sh.log())
                self.assertEqual(sh.wait(), 0)
                if loop == "print":
                    self.assertEqual(sh.log().count("[test] print dialog shown"), 1, sh.log())


ASKER = b"""<!doctype html><meta charset="utf-8">
<style>body { margin: 0 } button { width: 100%; height: 200px }</style>
<button id="ask">ask</button><div id="ed" contenteditable></div>
<script>
  const report = (data) => fetch("/__report", {method: "POST", body: JSON.stringify(data)});
  const settle = (p) => Promise.race([p, new Promise((r) => setTimeout(() => r("no answer"), 5000))]);
  const position = (geo) => settle(new Promise((ok) => geo.getCurrentPosition(
      () => ok("granted"), (e) => ok("error " + e.code))));
  document.getElementById("ask").addEventListener("click", async () => {
    const answers = {};
    document.getElementById("ed").focus();
    answers.paste = document.execCommand("paste");
    // A child of this origin in a sandbox without scripts: its document never runs a script of
    // the shell's, and this frame calls its functions.
    const f = document.createElement("iframe");
    f.sandbox = "allow-same-origin";
    document.body.append(f);
    const child = f.contentWindow;
    child.document.designMode = "on";
    answers.childPaste = child.document.execCommand("paste");
    answers.childClipboard = await settle(child.navigator.clipboard.readText().then(
        (t) => "read " + t, String));
    answers.clipboard = await settle(navigator.clipboard.readText().then((t) => "read " + t, String));
    answers.childNotification = await settle(child.Notification.requestPermission());
    answers.notification = await settle(Notification.requestPermission());
    answers.childGeolocation = await position(child.navigator.geolocation);
    answers.geolocation = await position(navigator.geolocation);
    answers.childCamera = await settle(child.navigator.mediaDevices.getUserMedia({video: true})
        .then(() => "granted", String));
    report({event: "asker-asked", answers});
  });
  report({event: "asker-loaded"});
</script>"""


if __name__ == "__main__":
    unittest.main()
