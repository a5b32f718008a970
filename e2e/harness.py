"""End-to-end harness: runs the real test build of the shell under Xvfb against a loopback
fixture server, and reads what the window and the pages did."""

import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("QM_BUILD_DIR", os.path.join(ROOT, "build", "test"))
SHELL = os.path.join(BUILD, "src", "app", "quillmere")
XCLOSE = os.path.join(BUILD, "e2e", "qm-xclose")
PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")


class Xvfb:
    """A private X server with a 1920x1080 screen."""

    def __init__(self, size="1920x1080x24", first=None):
        """first: the lowest display number to take, for a server in a network namespace of its
        own. There its abstract socket cannot tell it that a number is taken outside, and it
        would replace that server's socket file (and another server starting outside would
        replace its file): engine processes in a sandbox reach the display by that file."""
        for number in ([None] if first is None else range(first, first + 100)):
            if number is not None and os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            r, w = os.pipe()
            chosen = [] if number is None else [f":{number}"]
            self.proc = subprocess.Popen(
                ["Xvfb", *chosen, "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp"],
                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(w)
            with os.fdopen(r) as f:
                line = f.readline().strip()
            if line:
                self.display = ":" + line
                return
            self.proc.wait(10)  # taken meanwhile: the next number
        raise RuntimeError("no free X display number")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class FixtureServer:
    """Loopback HTTP server: serves e2e/pages/, records every request, and collects the
    reports that pages POST to /__report. Tests may add routes: path -> fn(handler)."""

    def __init__(self, port=0):
        self.requests = []
        self.reports = []
        self.routes = {}
        self.commands = []
        self.cond = threading.Condition()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _record(self, body=b""):
                with outer.cond:
                    outer.requests.append({"method": self.command, "path": self.path,
                                           "headers": dict(self.headers), "body": body})
                    outer.cond.notify_all()

            def do_GET(self):
                self._record()
                outer._serve(self)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length)
                self._record(body)
                path = urllib.parse.urlsplit(self.path).path
                if path == "/__next":
                    with outer.cond:
                        cmd = outer.commands.pop(0) if outer.commands else ""
                    self.send(200, cmd.encode(), "text/plain")
                    return
                if path == "/__report":
                    with outer.cond:
                        outer.reports.append(json.loads(body or b"null"))
                        outer.cond.notify_all()
                    self.send(204, b"")
                    return
                outer._serve(self)

            def send(self, status, body, ctype="text/html; charset=utf-8", headers=None):
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for k, v in (headers or {}).items():
                    self.send_header(k, v)
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # pages that go away drop their connections

        self.httpd = Server(("127.0.0.1", port), Handler)
        self.port = self.httpd.server_address[1]
        self.origin = f"http://127.0.0.1:{self.port}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def _serve(self, h):
        path = urllib.parse.urlsplit(h.path).path
        if path in self.routes:
            self.routes[path](h)
            return
        name = "index.html" if path == "/" else path.lstrip("/")
        file = os.path.normpath(os.path.join(PAGES, name))
        if not file.startswith(PAGES + os.sep) or not os.path.isfile(file):
            h.send(404, b"not found", "text/plain")
            return
        ctype = "text/html; charset=utf-8" if file.endswith(".html") else "application/javascript"
        with open(file, "rb") as f:
            h.send(200, f.read(), ctype)

    def run_js(self, code):
        """Queues script for the top-level fixture page to run (see pages/agent.js)."""
        with self.cond:
            self.commands.append(code)

    def ask(self, expr, timeout=20):
        """Evaluates expr in the top-level page (awaiting a promise) and returns the report
        with its JSON value (or its error, as "error")."""
        token = os.urandom(6).hex()
        self.run_js(f"(async () => {{ let r; try {{ r = {{value: await ({expr})}}; }} "
                    f"catch (e) {{ r = {{error: String(e)}}; }} "
                    f"report({{event: 'answer', token: '{token}', ...r}}); }})()")
        return self.wait_report(lambda r: r.get("token") == token, timeout)

    def clear_reports(self):
        with self.cond:
            self.reports.clear()

    def wait_report(self, pred=lambda r: True, timeout=20):
        """Returns the first report that pred accepts, waiting for it."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for r in self.reports:
                    if pred(r):
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no matching report within {timeout}s: {self.reports}")
                self.cond.wait(left)

    def paths(self, method=None):
        with self.cond:
            return [r["path"] for r in self.requests if method in (None, r["method"])]

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Shell:
    """The test build of the shell (or another program, such as an installed one) in a private
    home with its own XDG folders."""

    def __init__(self, xvfb, workbench, home=None, env=None, args=(), program=SHELL, cwd=None):
        self.own_home = home is None
        self.cwd = cwd
        self.home = home or tempfile.mkdtemp(prefix="qm-e2e-home-")
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "DISPLAY": xvfb.display,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": runtime,
            "QUILLMERE_TEST_WORKBENCH": workbench,
            "NO_AT_BRIDGE": "1",
            # Else the web process still starts an accessibility bus that outlives the shell.
            "AT_SPI_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "no-a11y-bus"),
        }
        self.env.update(env or {})
        self.display = xvfb.display
        self.args = list(args)
        self.program = program
        self.stderr_path = os.path.join(self.home, "stderr.log")
        self.proc = None

    def start(self):
        with open(self.stderr_path, "wb") as log:
            self.proc = subprocess.Popen([self.program, *self.args], env=self.env, stdout=log,
                                         stderr=log, start_new_session=True, cwd=self.cwd)
        return self

    def x(self, *cmd):
        return subprocess.run(cmd, env={**os.environ, "DISPLAY": self.display},
                              capture_output=True, text=True, check=False)

    def window_id(self, name="Quillmere", timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            r = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$")
            ids = r.stdout.split()
            if ids:
                return int(ids[0])
            if self.proc.poll() is not None:
                raise AssertionError(f"shell exited with {self.proc.returncode}: {self.log()}")
            time.sleep(0.1)
        raise AssertionError("no window named " + name)

    def geometry(self, wid):
        out = self.x("xwininfo", "-id", str(wid)).stdout
        g = {}
        for line in out.splitlines():
            k, _, v = line.strip().partition(":")
            g[k] = v.strip()
        return {"x": int(g["Absolute upper-left X"]), "y": int(g["Absolute upper-left Y"]),
                "width": int(g["Width"]), "height": int(g["Height"])}

    def xprop(self, wid, prop):
        return self.x("xprop", "-id", str(wid), prop).stdout

    def close(self, wid):
        subprocess.run([XCLOSE, str(wid)], env={**os.environ, "DISPLAY": self.display}, check=True)

    def click(self, wid, x, y, button=1, modifiers=()):
        """A real pointer click at page coordinates (x, y), with modifier keys held."""
        self.x("xdotool", "mousemove", "--window", str(wid), str(x), str(y))
        for m in modifiers:
            self.x("xdotool", "keydown", m)
        self.x("xdotool", "click", str(button))
        for m in modifiers:
            self.x("xdotool", "keyup", m)

    def asked(self):
        """The addresses the test build's navigation probe was asked about, in order."""
        prefix = "[test] navigation asked (main): "
        return [l[len(prefix):] for l in self.log().splitlines() if l.startswith(prefix)]

    def key(self, wid, *keys):
        self.x("xdotool", "windowactivate", "--sync", str(wid))
        self.x("xdotool", "key", "--window", str(wid), *keys)

    def wait(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise

    def log(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def kill(self):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(10)

    def cleanup(self):
        self.kill()
        if self.proc:
            # WebKit's child processes outlive the UI process briefly.
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)


class Case:
    """Mixin for unittest cases: one Xvfb and fixture server per test class."""

    display_first = None  # see Xvfb's first

    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb(first=cls.display_first)
        cls.server = FixtureServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.xvfb.stop()

    def setUp(self):
        with self.server.cond:
            self.server.requests.clear()
            self.server.reports.clear()
            self.server.routes.clear()
            self.server.commands.clear()
        self.shells = []

    def tearDown(self):
        for s in self.shells:
            s.cleanup()

    def shell(self, **kw):
        s = Shell(self.xvfb, kw.pop("workbench", self.server.origin), **kw)
        self.shells.append(s)
        return s.start()
