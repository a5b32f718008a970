"""Serves the local demo workbench on loopback. Prints the origin on its first line; with
--loaded-file, touches that file when the page reports that it has loaded. It is also the
update endpoint: /desktop/latest.json offers a signed test package (made with --tool; with --deb,
that package of the shell itself), or answers 204 when no tool is at hand."""

import argparse
import functools
import http.server
import os
import sys
import tempfile

import update_release

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--loaded-file")
    ap.add_argument("--tool", default=os.path.join(
        update_release.ROOT, "build", "test", "src", "tool", "quillmere-tool"))
    ap.add_argument("--deb", help="offer this package of the shell (scripts/package) as the update")
    args = ap.parse_args()
    release = tempfile.TemporaryDirectory(prefix="quillmere-demo-release-")

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def do_GET(self):
            if self.path.split("?")[0].startswith("/desktop/"):
                return self.send_release_file(self.path.split("?")[0][len("/desktop/"):])
            return super().do_GET()

        def send_release_file(self, name):
            path = os.path.join(release.name, name)
            if "/" in name or not os.path.isfile(path):
                self.send_response(204 if name == "latest.json" else 404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/json" if name.endswith(".json")
                             else "application/vnd.debian.binary-package")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            if self.path == "/__loaded" and args.loaded_file:
                open(args.loaded_file, "w").close()
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()

    httpd = http.server.ThreadingHTTPServer(
        ("127.0.0.1", args.port), functools.partial(Handler, directory=SITE))
    origin = f"http://127.0.0.1:{httpd.server_address[1]}"
    if os.access(args.tool, os.X_OK):
        update_release.build_release(args.tool, release.name, origin, deb=args.deb)
    print(origin, flush=True)
    httpd.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
