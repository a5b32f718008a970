"""The shell's Debian packages (scripts/package) on this machine, with real dpkg: a package
validates, installs, answers --version and --help, and removing it leaves nothing of it; the
installed test build runs on the demo workbench, then updates itself through the page to a newer
package of itself, which a handler installs with dpkg -i.

Needs root. scripts/test runs it with the packages' paths: QM_DEB (the package to validate),
QM_OLD_DEB and QM_NEW_DEB (the test build's package at two versions)."""

import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from harness import ROOT, Case, Shell  # noqa: E402
from recorder import Desktop  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "demo"))
import update_release  # noqa: E402

APP_ID = "com.corvane.tamsel.quenlow"
DESKTOP_ENTRY = f"/usr/share/applications/{APP_ID}.desktop"
METAINFO = f"/usr/share/metainfo/{APP_ID}.metainfo.xml"
DEB_TYPE = "application/vnd.debian.binary-package"
ICON_SIZES = ["16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512",
              "scalable"]


def run(*cmd):
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{cmd} failed ({done.returncode}): {done.stdout}{done.stderr}")
    return done.stdout


def version_of(deb):
    """The program's version: the package's, with Debian's ~ for a pre-release back to -."""
    return run("dpkg-deb", "-f", deb, "Version").strip().replace("~", "-")


def wait_for(path, timeout):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError(f"{path} did not appear within {timeout}s")
        time.sleep(0.1)


class Package(Case, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.temp = tempfile.mkdtemp(prefix="qm-deb-")
        self.addCleanup(shutil.rmtree, self.temp, True)
        # Whatever a test leaves installed goes.
        self.addCleanup(subprocess.run, ["dpkg", "--purge", "quillmere"], capture_output=True)

    def leftovers_after_purge(self, deb):
        """Purges the package; returns what of deb's contents is still there: files and links,
        and empty folders that no other package owns."""
        listing = run("dpkg-deb", "-c", deb).splitlines()
        run("dpkg", "--purge", "quillmere")
        left = []
        for line in listing:
            path = line.split()[5].removeprefix(".").rstrip("/")
            if not path or not os.path.lexists(path):
                continue
            if line.startswith("d") and (
                    os.listdir(path)
                    or subprocess.run(["dpkg", "-S", path], capture_output=True).returncode == 0):
                continue
            left.append(path)
        return left

    def test_package_validates_installs_answers_and_leaves_nothing(self):
        deb = os.environ["QM_DEB"]
        lint = subprocess.run(["lintian", "--fail-on", "error", deb], capture_output=True,
                              text=True)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)
        unpacked = os.path.join(self.temp, "unpacked")
        run("dpkg-deb", "-x", deb, unpacked)
        run("desktop-file-validate", unpacked + DESKTOP_ENTRY)
        run("appstreamcli", "validate", "--no-net", unpacked + METAINFO)
        icons = unpacked + "/usr/share/icons/hicolor"
        self.assertEqual(sorted(os.listdir(icons)), sorted(ICON_SIZES))
        for size in ICON_SIZES:
            ext = "svg" if size == "scalable" else "png"
            self.assertTrue(os.path.isfile(f"{icons}/{size}/apps/{APP_ID}.{ext}"), size)

        run("dpkg", "-i", deb)
        self.assertEqual(run("quillmere", "--version"), f"Quillmere {version_of(deb)}\n")
        self.assertTrue(run("quillmere", "--help").startswith("Usage: quillmere"))
        self.assertIn("manifest", run("quillmere-tool", "--help"))
        self.assertEqual(os.path.realpath("/usr/bin/quillmere"), "/usr/lib/quillmere/quillmere")
        self.assertEqual(os.listdir("/usr/lib/quillmere/webext"), ["libqm-webext.so"])
        self.assertEqual(self.leftovers_after_purge(deb), [])

    def installed_shell(self, workbench, **kw):
        shell = Shell(self.xvfb, workbench, program="/usr/bin/quillmere", **kw)
        self.shells.append(shell)
        return shell.start()

    def test_installed_shell_runs_on_the_demo_and_updates_itself_to_a_newer_package(self):
        old, new = os.environ["QM_OLD_DEB"], os.environ["QM_NEW_DEB"]
        run("dpkg", "-i", old)

        # On the demo workbench; the desktop entry names the window's class; closing ends it.
        loaded = os.path.join(self.temp, "loaded")
        demo = subprocess.Popen([sys.executable, os.path.join(ROOT, "demo", "serve.py"),
                                 "--loaded-file", loaded, "--tool", "/usr/bin/quillmere-tool"],
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(demo.stdout.close)
        self.addCleanup(demo.wait, 10)
        self.addCleanup(demo.terminate)
        shell = self.installed_shell(demo.stdout.readline().strip())
        wait_for(loaded, 30)
        wid = shell.window_id()
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(DESKTOP_ENTRY)
        wm_class = entry["Desktop Entry"]["StartupWMClass"]
        self.assertRegex(shell.xprop(wid, "WM_CLASS"), f'= "[^"]*", "{wm_class}"$')
        shell.close(wid)
        self.assertEqual(shell.wait(), 0, shell.log())

        # The update: offered by the workbench's endpoint, checked and downloaded by the page.
        release = os.path.join(self.temp, "release")
        os.mkdir(release)
        update_release.build_release("/usr/bin/quillmere-tool", release, self.server.origin,
                                     deb=new)
        for name in os.listdir(release):
            self.server.routes[f"/desktop/{name}"] = self.release_file(release, name)
        desktop = self.dpkg_desktop()
        staging = os.path.join(self.temp, "tmp")
        os.mkdir(staging)
        sh = self.installed_shell(self.server.origin, home=desktop.home,
                                  env={**desktop.env(), "TMPDIR": staging})
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        got = self.server.ask("""(async () => {
          const b = window.__quillmereBridge;
          const found = await b.invoke("plugin:updater|check", {});
          const onEvent = "__CHANNEL__:" + b.transformCallback(() => {});
          const bytesRid = await b.invoke("plugin:updater|download", {rid: found.rid, onEvent});
          return {found, bytesRid};
        })()""", timeout=60)
        self.assertNotIn("error", got)
        found = got["value"]["found"]
        self.assertEqual((found["currentVersion"], found["version"]),
                         (version_of(old), version_of(new)))

        # Install: the shell hands the staged package over and ends; the handler runs dpkg -i.
        self.server.run_js("window.__quillmereBridge.invoke('plugin:updater|install', "
                           f"{{updateRid: {found['rid']}, bytesRid: {got['value']['bytesRid']}}})")
        self.assertEqual(sh.wait(), 0, sh.log())
        status = os.path.join(desktop.home, "dpkg.status")
        wait_for(status, 120)
        with open(status) as f, open(os.path.join(desktop.home, "dpkg.log")) as log:
            self.assertEqual(f.read().strip(), "0", log.read())
        self.assertEqual(run("dpkg-query", "-W", "-f=${Version}", "quillmere"),
                         run("dpkg-deb", "-f", new, "Version").strip())
        self.assertEqual(run("/usr/bin/quillmere", "--version"), f"Quillmere {version_of(new)}\n")

        profile = os.path.join(desktop.home, "data", APP_ID)
        self.assertTrue(os.path.isdir(profile))
        self.assertEqual(self.leftovers_after_purge(new), [])
        self.assertTrue(os.path.isdir(profile), "the user's profile stays")

    @staticmethod
    def release_file(folder, name):
        def serve(h):
            with open(os.path.join(folder, name), "rb") as f:
                h.send(200, f.read(), "application/octet-stream")
        return serve

    def dpkg_desktop(self):
        """A private desktop whose default handler for Debian packages installs them with
        dpkg -i, writing dpkg.log and then dpkg.status (its exit status) into the home."""
        desktop = Desktop(handlers={DEB_TYPE: "installer"})
        self.addCleanup(desktop.cleanup)
        handler = os.path.join(desktop.home, "install-handler")
        with open(handler, "w") as f:
            f.write('#!/bin/sh\nhome=$(dirname "$0")\n'
                    'dpkg -i "$1" >"$home/dpkg.log" 2>&1\necho $? >"$home/dpkg.status"\n')
        os.chmod(handler, 0o755)
        with open(os.path.join(desktop.home, "data", "applications",
                               "qm-recorder-installer.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Package installer\n"
                    f'Exec="{handler}" %f\nMimeType={DEB_TYPE};\nNoDisplay=true\n')
        return desktop


if __name__ == "__main__":
    unittest.main()
