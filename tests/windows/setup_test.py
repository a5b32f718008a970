#!/usr/bin/env python3
"""The Windows packages under Wine, as a user meets them: the setup program installs the test
build, the shell starts from the Start-menu shortcut, updates itself through the page from a
loopback update server, refuses a tampered installer, and the uninstaller leaves nothing of ours.

Run by CTest (windows_setup) inside tests/windows/run, which gives the Wine prefix and the X
display; QM_SETUP_OLD and QM_SETUP_NEW name the test build's setup programs of this version and
the next (scripts/package --windows --preset test [--version next]), QM_STANDIN_FOLDER the
stand-in runtime's build and QM_TOOL quillmere-tool. The steps share one prefix and run in order.
The stand-in renders nothing and runs no script, so the test plays the page's side of the bridge
through the stand-in's command file, as tests/windows/shell_webview_test.cpp does.
"""

import hashlib
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PUBLIC_KEY = os.path.join(ROOT, "tests", "keys", "test-update.pub")
IDENTIFIER = "com.corvane.tamsel.quenlow"
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{IDENTIFIER}"
RUNTIME_GUID = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
STANDIN_VERSION = "144.0.3719.77"
OURS = re.compile(r"quillmere|" + re.escape(IDENTIFIER), re.IGNORECASE)
# The shell's own arguments for the update: one outside ASCII, one with a space, one with quotes,
# one ending in a backslash inside quotes, one that looks like a setup switch.
SHELL_ARGS = ["--dir", "C:\\café ✓", 'say "hi"', "C:\\dir with space\\", "/S", "--x=1"]
# The same through msiexec's LAUNCHAPPARGS. Wine's msiexec drops the double quotes inside a
# property's value (Windows reads "" there as one "), so an argument with a space or a quote
# cannot come through under Wine: these need no quoting, one is outside ASCII.
MSI_ARGS = ["--minimized", "--dir=C:\\Données\\Zoë✓", "/S"]
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"


def unix_path(windows_path):
    out = subprocess.run(["winepath", "-u", windows_path], check=True, capture_output=True,
                         text=True).stdout.strip()
    return os.path.realpath(out)  # not through dosdevices/


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True,
                          text=True).stdout.strip()


def wine(*args, check=True, timeout=120, env=None):
    return subprocess.run(["wine", *args], check=check, capture_output=True, text=True,
                          timeout=timeout, env=env)


def reg_query(key, value=None):
    """A value of a key, or None; without a value name, whether the key exists."""
    args = ["reg", "query", key] + (["/v", value] if value else [])
    done = wine(*args, check=False)
    if done.returncode != 0:
        return None
    if not value:
        return done.stdout
    for line in done.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0] == value:
            return parts[2] if len(parts) == 3 else ""
    return None


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def our_files(prefix):
    """Files and folders of the prefix whose path names us."""
    found = set()
    drive = os.path.join(prefix, "drive_c")
    for folder, dirs, files in os.walk(drive):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if OURS.search(os.path.relpath(path, drive)):
                found.add(os.path.relpath(path, drive))
    return found


def our_registry():
    """Keys, and values of other keys, that name us, in the user's and the machine's hives."""
    found = set()
    with tempfile.TemporaryDirectory() as scratch:
        for hive in ("HKCU", "HKLM"):
            out = os.path.join(scratch, hive + ".reg")
            wine("reg", "export", hive, windows_path(out), "/y")
            with open(out, encoding="utf-16") as f:
                key = None
                for line in f:
                    line = line.rstrip("\r\n")
                    if line.startswith("["):
                        key = line
                        if OURS.search(line):
                            found.add(line)
                    elif OURS.search(line):
                        found.add(f"{key} {line}")
    return found


def wine_processes(pattern):
    """Processes of this prefix whose first argument matches: {pid: argv} (Wine shows a
    program's Windows argv)."""
    found = {}
    own_prefix = ("WINEPREFIX=" + os.environ["WINEPREFIX"]).encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if own_prefix not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().decode("utf-8", "replace").split("\0")
        except OSError:
            continue
        while argv and argv[-1] == "":
            argv.pop()
        if argv and re.search(pattern, argv[0], re.IGNORECASE):
            found[int(pid)] = argv
    return found


def wait_until(predicate, seconds=60, step=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class StandIn:
    """One channel to the stand-in runtime: its command file and its log."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder)
        self.ids = iter(range(1, 1_000_000))

    def command(self, c):
        with open(os.path.join(self.folder, "commands.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(c) + "\n")

    def entries(self, event=None):
        try:
            with open(os.path.join(self.folder, "log.jsonl"), encoding="utf-8") as f:
                lines = f.read().split("\n")[:-1]
        except FileNotFoundError:
            return []
        out = []
        for line in lines:
            try:
                entry = json.loads(line)
            except ValueError:
                continue
            if event is None or entry.get("event") == event:
                out.append(entry)
        return out

    def environment(self, after=0):
        """The nth environment entry after `after` (a program's start), waited for."""
        def found():
            envs = self.entries("environment")
            return envs[after] if len(envs) > after else None
        return wait_until(found, 90)

    def workbench_document(self, after_documents=0):
        def found():
            docs = [d for d in self.entries("document") if d.get("frame") == 1]
            return docs[after_documents] if len(docs) > after_documents else None
        return wait_until(found, 60)

    def _posts(self, doc):
        return [p for p in self.entries("post")
                if p.get("frame") == 1 and p.get("document") == doc
                and isinstance(p.get("json"), dict)]

    def greet(self, doc, origin):
        nonce = f"n-{next(self.ids)}"
        self.command({"do": "message", "frame": 1, "document": doc,
                      "json": {"quillmere": "hello", "nonce": nonce, "origin": origin}})
        post = wait_until(lambda: next((p for p in self._posts(doc)
                                        if p["json"].get("quillmere") == "token"
                                        and p["json"].get("nonce") == nonce), None), 30)
        return post["json"]["token"] if post else None

    def call(self, doc, token, cmd, args=None, wait=60):
        """Sends a call; returns (ok, value) or None when no reply came within wait seconds."""
        call_id = next(self.ids)
        payload = {"cmd": cmd, "args": args or {}, "options": None}
        self.command({"do": "message", "frame": 1, "document": doc,
                      "json": {"quillmere": "call", "id": call_id, "token": token,
                               "payload": json.dumps(payload)}})
        if not wait:
            return None
        post = wait_until(lambda: next((p for p in self._posts(doc)
                                        if p["json"].get("quillmere") == "reply"
                                        and p["json"].get("id") == call_id), None), wait)
        if not post:
            return None
        text = post["json"]["text"]
        return post["json"]["ok"], (json.loads(text) if post["json"]["ok"] else text)


class UpdateServer:
    """The workbench's origin on loopback: the update manifest and the installers."""

    def __init__(self, folder):
        self.folder = folder
        handler = lambda *a: http.server.SimpleHTTPRequestHandler(*a, directory=folder)  # noqa: E731
        http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        os.makedirs(os.path.join(folder, "desktop"), exist_ok=True)

    def offer(self, version, installer, served_bytes=None, key="windows-x86_64-nsis"):
        """latest.json offering installer (signed beside it) as version under the platform key;
        the bytes served may differ from the signed ones."""
        name = os.path.basename(installer)
        made = subprocess.run(
            [os.environ["QM_TOOL"], "manifest", "make", "--version", version, "--notes", "test",
             "--platform", f"{key}={self.origin}/desktop/{name},{installer}.minisig",
             "--public-key", PUBLIC_KEY], check=True, capture_output=True, text=True)
        with open(os.path.join(self.folder, "desktop", "latest.json"), "w") as f:
            f.write(made.stdout)
        with open(os.path.join(self.folder, "desktop", name), "wb") as f:
            with open(installer, "rb") as signed:
                f.write(served_bytes if served_bytes is not None else signed.read())

    def close(self):
        self.server.shutdown()


@unittest.skipUnless(os.environ.get("QM_SETUP_OLD") and os.environ.get("QM_SETUP_NEW"),
                     "QM_SETUP_OLD and QM_SETUP_NEW name no setup programs")
class SetupProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.old = os.environ["QM_SETUP_OLD"]
        cls.new = os.environ["QM_SETUP_NEW"]
        cls.scratch = tempfile.mkdtemp(prefix="qm-setup-")
        cls.prefix = os.environ["WINEPREFIX"]
        os.environ["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
        os.environ["LC_ALL"] = "C.UTF-8"  # arguments outside ASCII reach Wine intact
        cls.server = UpdateServer(os.path.join(cls.scratch, "www"))
        os.environ["QUILLMERE_TEST_WORKBENCH"] = cls.server.origin
        cls.files_before = our_files(cls.prefix)
        cls.registry_before = our_registry()
        cls.local = unix_path(wine("cmd", "/c", "echo %LOCALAPPDATA%").stdout.strip())
        cls.temp = unix_path(wine("cmd", "/c", "echo %TEMP%").stdout.strip())
        cls.broken = None

    def setUp(self):
        # The steps build on each other: after a failed one the rest would only time out.
        if type(self).broken:
            self.skipTest(f"{type(self).broken} failed")

    def run(self, result=None):
        failures = len(result.failures) + len(result.errors) if result else 0
        super().run(result)
        if result and len(result.failures) + len(result.errors) > failures:
            type(self).broken = self._testMethodName

    @classmethod
    def tearDownClass(cls):
        for pid in wine_processes(r"quillmere\.exe$|-installer\.exe$|uninstall\.exe$"):
            subprocess.run(["kill", str(pid)], check=False)
        for key in ("Clients", "ClientState"):
            wine("reg", "delete", rf"HKCU\Software\Microsoft\EdgeUpdate\{key}\{RUNTIME_GUID}", "/f",
                 check=False)
        shutil.rmtree(os.path.join(cls.prefix, "drive_c", "qm-webview2"), ignore_errors=True)
        cls.server.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    # Paths in the prefix.
    @property
    def install_dir(self):
        return os.path.join(self.local, "Programs", "Quillmere")

    @property
    def shortcut(self):
        roaming = os.path.join(os.path.dirname(self.local), "Roaming")
        return os.path.join(roaming, "Microsoft", "Windows", "Start Menu", "Programs",
                            "Quillmere.lnk")

    def install_standin(self):
        folder = rf"C:\qm-webview2\{STANDIN_VERSION}"
        dll_folder = os.path.join(self.prefix, "drive_c", "qm-webview2", STANDIN_VERSION,
                                  "EBWebView", "x64")
        os.makedirs(dll_folder, exist_ok=True)
        shutil.copy(os.path.join(os.environ["QM_STANDIN_FOLDER"], "EBWebView", "x64",
                                 "EmbeddedBrowserWebView.dll"), dll_folder)
        base = r"HKCU\Software\Microsoft\EdgeUpdate"
        wine("reg", "add", rf"{base}\ClientState\{RUNTIME_GUID}", "/v", "EBWebView", "/d", folder,
             "/f")
        wine("reg", "add", rf"{base}\Clients\{RUNTIME_GUID}", "/v", "pv", "/d", STANDIN_VERSION,
             "/f")

    def channel(self, name):
        standin = StandIn(os.path.join(self.scratch, name))
        os.environ["QM_STANDIN_DIR"] = windows_path(standin.folder)
        return standin

    def installed_state(self):
        """What an update would change: the installed files' hashes and the Apps entry."""
        files = {}
        for folder, _, names in os.walk(self.install_dir):
            for name in names:
                path = os.path.join(folder, name)
                files[os.path.relpath(path, self.install_dir)] = sha256(path)
        return files, reg_query(UNINSTALL_KEY)

    def staging_folders(self):
        return sorted(n for n in os.listdir(self.temp) if re.match(r"Quillmere-.*-updater-", n))

    def test_1_install_and_start_from_the_shortcut(self):
        # Without a runtime the setup says so by its exit code alone, and installs nothing.
        missing = wine(self.old, "/S", check=False)
        self.assertEqual(missing.returncode, 4)
        self.assertFalse(os.path.exists(self.install_dir))

        self.install_standin()
        self.assertEqual(wine(self.old, "/S").returncode, 0)
        program = os.path.join(self.install_dir, "quillmere.exe")
        for name in ("quillmere.exe", "WebView2Loader.dll", "quillmere.ico", "uninstall.exe",
                     "notices/COPYRIGHT.txt", "notices/WebView2-SDK-LICENSE.txt"):
            self.assertTrue(os.path.isfile(os.path.join(self.install_dir, name)), name)
        self.assertTrue(os.path.isfile(self.shortcut))
        install_win = reg_query(UNINSTALL_KEY, "InstallLocation")
        self.assertEqual(unix_path(install_win), self.install_dir)
        expected = {
            "DisplayName": "Quillmere", "Publisher": "Quillmere E-commerce",
            "DisplayVersion": "0.1.7", "DisplayIcon": install_win + r"\quillmere.exe,0",
            "UninstallString": f'"{install_win}\\uninstall.exe"',
            "QuietUninstallString": f'"{install_win}\\uninstall.exe" /S',
        }
        for value, text in expected.items():
            self.assertEqual(reg_query(UNINSTALL_KEY, value), text, value)
        size_kib = int(reg_query(UNINSTALL_KEY, "EstimatedSize"), 16)
        on_disk = sum(os.path.getsize(os.path.join(d, n))
                      for d, _, ns in os.walk(self.install_dir) for n in ns)
        self.assertAlmostEqual(size_kib, on_disk / 1024, delta=on_disk / 1024 * 0.1)

        # The shortcut opens the installed program, which shows the workbench.
        standin = self.channel("from-shortcut")
        # (The shell would hold captured output pipes open.)
        subprocess.run(["wine", "start", windows_path(self.shortcut)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        env = standin.environment()
        self.assertIsNotNone(env, "the shell made no webview environment")
        started = wait_until(lambda: wine_processes(r"quillmere\.exe$"), 10)
        self.assertEqual([unix_path(argv[0]) for argv in started.values()], [program])
        doc = standin.workbench_document()
        self.assertIsNotNone(doc)
        self.assertEqual(doc["uri"], self.server.origin + "/?desktop=1")
        token = standin.greet(doc["document"], self.server.origin)
        self.assertIsNotNone(token)
        self.assertEqual(standin.call(doc["document"], token, "plugin:app|version"),
                         (True, "0.1.7"))
        type(self).from_shortcut = (standin, doc["document"], token)

    def test_2_tampered_installer_is_refused_and_a_setup_waits_for_the_shell(self):
        standin, doc, token = self.from_shortcut
        with open(self.new, "rb") as f:
            tampered = bytearray(f.read())
        tampered[len(tampered) // 2] ^= 0x01
        self.server.offer("0.1.8", self.new, bytes(tampered))
        before = self.installed_state()
        staging = self.staging_folders()

        ok, found = standin.call(doc, token, "plugin:updater|check")
        self.assertTrue(ok, found)
        self.assertEqual(found["version"], "0.1.8")
        ok, text = standin.call(doc, token, "plugin:updater|download_and_install",
                                {"rid": found["rid"], "onEvent": "__CHANNEL__:1"})
        self.assertFalse(ok)
        self.assertIn("signature", text.lower())
        self.assertEqual(wine_processes(r"-installer\.exe$"), {})
        self.assertEqual(self.staging_folders(), staging)
        self.assertEqual(self.installed_state(), before)
        self.assertEqual(standin.call(doc, token, "plugin:app|version"), (True, "0.1.7"))

        # A setup told it updates waits for the running shell (found by its image path) and
        # goes on once it has ended.
        setup = subprocess.Popen(["wine", self.old, "/S", "/UPDATE"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(3)
        self.assertIsNone(setup.poll(), "the setup did not wait for the running shell")
        standin.call(doc, token, "plugin:process|exit", {"code": 0}, wait=0)
        self.assertTrue(wait_until(lambda: not wine_processes(r"quillmere\.exe$"), 30))
        self.assertEqual(setup.wait(60), 0)
        self.assertEqual(reg_query(UNINSTALL_KEY, "DisplayVersion"), "0.1.7")

    def test_3_update_through_the_page(self):
        setup = self.update_case(self.new, "0.1.8", r"-installer\.exe$")[0]
        self.assertRegex(setup[0], r"\\Quillmere-0\.1\.8-updater-[A-Za-z0-9]{6}"
                                   r"\\Quillmere-0\.1\.8-installer\.exe$")
        self.assertEqual(setup[1:], ["/P", "/R", "/UPDATE", "/ARGS", *SHELL_ARGS])

    def update_case(self, package, version, setup_program, key="windows-x86_64-nsis",
                    args=SHELL_ARGS, installed_version=None):
        """The shell started with args updates itself to package (offered under key) through the
        page and the new version starts with args; returns the argv of each setup process (whose
        program matches setup_program) as Wine split its command line. installed_version reads
        the version the Apps list shows (default: the setup's entry)."""
        self.server.offer(version, package, key=key)
        standin = self.channel(f"update-{version}-{key}")
        program = os.path.join(self.install_dir, "quillmere.exe")
        replaced = sha256(program)
        shell = subprocess.Popen(["wine", windows_path(program), *args],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            doc = standin.workbench_document()
            self.assertIsNotNone(doc, "the shell showed no workbench")
            token = standin.greet(doc["document"], self.server.origin)
            ok, found = standin.call(doc["document"], token, "plugin:updater|check")
            self.assertTrue(ok, found)
            self.assertEqual(found["version"], version)
            standin.call(doc["document"], token, "plugin:updater|download_and_install",
                         {"rid": found["rid"], "onEvent": "__CHANNEL__:1"}, wait=0)
            # The setup's command line, as Wine split it, while it runs.
            setups = {}
            def setup_seen():
                setups.update(wine_processes(setup_program))
                return shell.poll() is not None and setups
            wait_until(setup_seen, 90, 0.02)
            self.assertEqual(shell.wait(30), 0)
        finally:
            if shell.poll() is None:
                shell.kill()
        self.assertTrue(setups, "no setup program ran")

        # The new version starts with exactly the old one's arguments.
        env = standin.environment(after=1)
        self.assertIsNotNone(env, "the new version did not start")
        new_shells = wait_until(lambda: wine_processes(r"quillmere\.exe$"), 10)
        self.assertEqual([argv[1:] for argv in new_shells.values()], [args])
        self.assertEqual(unix_path(next(iter(new_shells.values()))[0]), program)
        self.assertNotEqual(sha256(program), replaced)
        installed_version = installed_version or (lambda: reg_query(UNINSTALL_KEY, "DisplayVersion"))
        self.assertEqual(installed_version(), version)

        doc = standin.workbench_document(after_documents=1)
        token = standin.greet(doc["document"], self.server.origin)
        self.assertEqual(standin.call(doc["document"], token, "plugin:app|version"),
                         (True, version))
        standin.call(doc["document"], token, "plugin:process|exit", {"code": 0}, wait=0)
        self.assertTrue(wait_until(lambda: not wine_processes(r"quillmere\.exe$"), 30))
        return list(setups.values())

    def uninstall(self, *switches):
        quiet = reg_query(UNINSTALL_KEY, "QuietUninstallString")
        self.assertIsNotNone(quiet, "no Apps entry to uninstall with")
        program, rest = re.fullmatch(r'"([^"]+)"(.*)', quiet).groups()
        self.assertEqual(wine(program, *rest.split(), *switches).returncode, 0)
        # The uninstaller runs on from a copy of itself in the temporary folder.
        self.assertTrue(wait_until(lambda: not wine_processes(r"~nsu\w*\.tmp\\|\\uninstall\.exe$")
                                   and not os.path.exists(self.install_dir), 60))

    def test_5_uninstall_leaves_nothing_of_ours(self):
        self.assertTrue(self.staging_folders(), "the update left no staging folder to remove")
        profile = os.path.join(self.local, IDENTIFIER)
        self.assertTrue(os.path.isdir(profile), "the shell made no profile folder")

        # While the shell runs the uninstaller removes nothing (silent, it says so by the exit
        # code of its copy in the temporary folder alone).
        standin = self.channel("uninstall")
        subprocess.run(["wine", "start", windows_path(self.shortcut)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        doc = standin.workbench_document()
        self.assertIsNotNone(doc)
        before = self.installed_state()
        quiet = reg_query(UNINSTALL_KEY, "QuietUninstallString")
        uninstaller = re.fullmatch(r'"([^"]+)"(.*)', quiet).group(1)
        wine(uninstaller, "/S")
        self.assertTrue(wait_until(lambda: not wine_processes(r"~nsu\w*\.tmp\\"), 60))
        self.assertEqual(self.installed_state(), before)
        token = standin.greet(doc["document"], self.server.origin)
        standin.call(doc["document"], token, "plugin:process|exit", {"code": 0}, wait=0)
        self.assertTrue(wait_until(lambda: not wine_processes(r"quillmere\.exe$"), 30))

        # The user's data stays unless asked for.
        self.uninstall()
        self.assertEqual(our_files(self.prefix) - self.files_before,
                         {os.path.relpath(p, os.path.join(self.prefix, "drive_c"))
                          for p in [profile] + [os.path.join(f, n) for f, ds, fs in os.walk(profile)
                                                for n in ds + fs]})
        self.assertEqual(our_registry() - self.registry_before, set())

        self.assertEqual(wine(self.new, "/S").returncode, 0)
        self.uninstall("/PROFILE")
        self.assertEqual(our_files(self.prefix) - self.files_before, set())
        self.assertEqual(our_registry() - self.registry_before, set())
    def msi_entry(self):
        """The Apps entry of the MSI package ({value: text}), wherever the installer wrote it
        (the user's or the machine's list), or None."""
        for hive in ("HKCU", "HKLM"):
            listed = reg_query(rf"{hive}\{UNINSTALL}") or ""
            for key in re.findall(r"^HKEY_\S.*\\\{[0-9A-F-]+\}$", listed, re.MULTILINE):
                if reg_query(key, "DisplayName") == "Quillmere":
                    return {name: reg_query(key, name)
                            for name in ("Publisher", "DisplayVersion", "UninstallString")}
        return None

    @unittest.skipUnless(os.environ.get("QM_MSI_OLD") and os.environ.get("QM_MSI_NEW"),
                         "QM_MSI_OLD and QM_MSI_NEW name no MSI packages")
    def test_6_msi_package(self):
        old, new = os.environ["QM_MSI_OLD"], os.environ["QM_MSI_NEW"]
        files_before, registry_before = our_files(self.prefix), our_registry()

        # No runtime, or one whose version is 0.0.0.0: the package says so, names the download
        # page, and installs nothing.
        runtime = rf"HKCU\Software\Microsoft\EdgeUpdate\Clients\{RUNTIME_GUID}"
        for pv in (None, "0.0.0.0"):
            with self.subTest(runtime=pv):
                if pv:
                    wine("reg", "add", runtime, "/v", "pv", "/d", pv, "/f")
                else:
                    wine("reg", "delete", runtime, "/f", check=False)
                said = wine(os.environ["QM_MSI_MESSAGES"], windows_path(old), timeout=300)
                self.assertEqual(said.stdout.splitlines(), [
                    "box: Quillmere needs the Microsoft WebView2 Runtime, which is not installed "
                    "for this user. Download it from "
                    "https://developer.microsoft.com/microsoft-edge/webview2/ and run this package "
                    "again.",
                    "status: 1603"])
                self.assertFalse(os.path.exists(self.install_dir))
        self.install_standin()

        # Per user, quietly: the files, the shortcut and the Apps entry with the product icon.
        self.assertEqual(wine("msiexec", "/i", windows_path(old), "/quiet").returncode, 0)
        for name in ("quillmere.exe", "WebView2Loader.dll", "quillmere.ico",
                     "notices/COPYRIGHT.txt", "notices/third-party/curl.txt"):
            self.assertTrue(os.path.isfile(os.path.join(self.install_dir, name)), name)
        with open(self.shortcut, "rb") as f:
            link = f.read()
        target = r"Programs\Quillmere\quillmere.exe"
        self.assertTrue(target.encode() in link or target.encode("utf-16-le") in link)
        entry = self.msi_entry()
        self.assertIsNotNone(entry, "no Apps entry")
        self.assertEqual(entry["Publisher"], "Quillmere E-commerce")
        self.assertEqual(entry["DisplayVersion"], "0.1.7")
        product = re.search(r"\{[0-9A-F-]+\}", entry["UninstallString"]).group(0)
        packed = "".join(part[::-1] for part in product[1:-1].split("-")[:3]) + "".join(
            pair[::-1] for part in product[1:-1].split("-")[3:]
            for pair in re.findall("..", part))
        icon = reg_query(rf"HKCU\Software\Microsoft\Installer\Products\{packed}", "ProductIcon")
        self.assertIsNotNone(icon, "the Apps entry has no icon")
        self.assertTrue(os.path.isfile(unix_path(icon)), icon)

        # The update: the page installs the next version's MSI through msiexec with the
        # properties, and the new version starts with the old one's arguments.
        msiexecs = self.update_case(new, "0.1.8", r"\\msiexec\.exe$", key="windows-x86_64",
                                    args=MSI_ARGS,
                                    installed_version=lambda: (self.msi_entry() or {}).get(
                                        "DisplayVersion"))
        installs = [argv for argv in msiexecs if "/i" in argv]
        self.assertEqual(len(installs), 1, msiexecs)
        self.assertRegex(installs[0][2], r"\\Quillmere-0\.1\.8-updater-[A-Za-z0-9]{6}"
                                         r"\\Quillmere-0\.1\.8-installer\.msi$")
        self.assertEqual(installs[0][3:], ["/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
                                           "LAUNCHAPPARGS=" + " ".join(MSI_ARGS)])
        # Every installed file is the new package's: the upgrade removed the old version first.
        shipped = os.path.join(self.scratch, "msi-new")
        subprocess.run(["msiextract", "-C", shipped, new], check=True, capture_output=True)
        root = next(folder for folder, _, names in os.walk(shipped) if "quillmere.exe" in names)
        for folder, _, names in os.walk(root):
            for name in names:
                relative = os.path.relpath(os.path.join(folder, name), root)
                self.assertEqual(sha256(os.path.join(folder, name)),
                                 sha256(os.path.join(self.install_dir, relative)), relative)

        # msiexec /x removes the package's files, shortcut and keys; the user's data folder and
        # the update's staging folder are not the package's and stay.
        self.assertEqual(wine("msiexec", "/x", windows_path(new), "/quiet").returncode, 0)
        self.assertFalse(os.path.exists(self.install_dir))
        drive = os.path.join(self.prefix, "drive_c")
        left = {p for p in our_files(self.prefix) - files_before
                if not p.startswith(os.path.relpath(os.path.join(self.local, IDENTIFIER), drive))
                and not re.search(r"[\\/]Quillmere-0\.1\.8-updater-[A-Za-z0-9]{6}([\\/]|$)", p)}
        self.assertEqual(left, set())
        self.assertEqual(our_registry() - registry_before, set())
        self.assertIsNone(self.msi_entry())


if __name__ == "__main__":
    unittest.main(verbosity=2)
