"""The process commands in the real shell: exit ends with the requested status after the
pre-exit clean-up, refused arguments leave the shell running, and restart starts a new shell
with exactly the starting arguments (or, with the executable gone, just ends with status 0).
Every orderly end removes the shell's private socket folder."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import Case, Shell

CLEANUP_HIDDEN = "[test] pre-exit clean-up: window main hidden"


class CopiedShell(Shell):
    """The shell started from a copy of the executable (with its web-process extension), so a
    test can delete it while it runs."""

    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.folder = tempfile.mkdtemp(prefix="qm-e2e-exe-")
        self.exe = os.path.join(self.folder, "quillmere")
        shutil.copy2(harness.SHELL, self.exe)
        shutil.copytree(os.path.join(os.path.dirname(harness.SHELL), "webext"),
                        os.path.join(self.folder, "webext"))

    def start(self):
        with open(self.stderr_path, "wb") as log:
            self.proc = subprocess.Popen([self.exe, *self.args], env=self.env, stdout=log,
                                         stderr=log, start_new_session=True)
        return self

    def cleanup(self):
        super().cleanup()
        shutil.rmtree(self.folder, ignore_errors=True)


def new_shells(mark, old_pid):
    """Shell processes other than old_pid whose environment carries QM_E2E_MARK=mark (their
    web processes carry it too), with their executable and arguments."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"QM_E2E_MARK={mark}".encode() not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = [a.decode() for a in f.read().split(b"\0")[:-1]]
            exe = os.readlink(f"/proc/{pid}/exe")
        except OSError:
            continue
        if int(pid) != old_pid and os.path.basename(exe).startswith("quillmere"):
            found.append({"pid": int(pid), "exe": exe, "argv": argv})
    return found


class ProcessCase(Case):
    def start(self, shell_class=Shell, args=()):
        self.mark = os.urandom(6).hex()
        self.tmp = tempfile.mkdtemp(prefix="qm-e2e-tmp-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        sh = shell_class(self.xvfb, self.server.origin,
                         env={"QM_E2E_MARK": self.mark, "TMPDIR": self.tmp}, args=args)
        self.shells.append(sh)
        sh.start()
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        return sh

    def socket_folders(self):
        """The shell's private socket folders in its temporary directory."""
        return [d for d in os.listdir(self.tmp) if d.startswith("quillmere-")]

    def invoke_js(self, cmd, args):
        return f"window.__quillmereBridge.invoke({json.dumps(cmd)}, {json.dumps(args)})"


class Exit(ProcessCase, unittest.TestCase):
    def test_exit_ends_with_the_code_after_the_clean_up(self):
        sh = self.start()
        stored = self.server.ask(self.invoke_js("plugin:bridge-test|store", {}))
        self.assertIsInstance(stored.get("value"), int, stored)
        self.assertEqual(len(self.socket_folders()), 1)
        self.server.run_js(self.invoke_js("plugin:process|exit", {"code": 3}))
        self.assertEqual(sh.wait(20), 3)
        log = sh.log()
        self.assertIn(CLEANUP_HIDDEN, log)
        self.assertIn("[test] pre-exit clean-up: 1 resources released", log)
        self.assertEqual(self.socket_folders(), [])

    def test_refused_arguments_leave_the_shell_running(self):
        sh = self.start()
        cases = [
            ({}, "invalid args `code` for command `exit`: command exit missing required key code"),
            ({"code": 2147483648},
             "invalid args `code` for command `exit`: invalid value: integer `2147483648`, "
             "expected i32"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                answer = self.server.ask(self.invoke_js("plugin:process|exit", args))
                self.assertEqual(answer.get("error"), text)
        time.sleep(0.5)
        self.assertIsNone(sh.proc.poll())
        self.assertEqual(self.server.ask("1 + 1")["value"], 2)

    def test_closing_the_window_also_runs_the_clean_up(self):
        sh = self.start()
        sh.close(sh.window_id())
        self.assertEqual(sh.wait(20), 0)
        self.assertIn("[test] pre-exit clean-up: 0 resources released", sh.log())
        self.assertEqual(self.socket_folders(), [])


class Restart(ProcessCase, unittest.TestCase):
    ARGS = ["", "two words", 'say "hi"', "back\\slash", "trailing\\", "\\\"", "--flag=x", "\t"]

    def test_restart_starts_a_new_shell_with_exactly_the_starting_arguments(self):
        sh = self.start(args=self.ARGS)
        old = sh.proc.pid
        self.server.clear_reports()
        self.server.run_js(self.invoke_js("plugin:process|restart", {"extra": "ignored"}))
        self.assertEqual(sh.wait(20), 0)
        log = sh.log()
        self.assertIn(CLEANUP_HIDDEN, log)
        # The new shell shows the workbench again.
        self.server.wait_report(lambda r: r.get("event") == "loaded", timeout=30)
        shells = new_shells(self.mark, old)
        self.assertEqual(len(shells), 1, shells)
        new = shells[0]
        self.assertEqual(new["exe"], os.path.realpath(harness.SHELL))
        self.assertEqual(new["argv"], [os.path.realpath(harness.SHELL), *self.ARGS])

    def test_with_the_executable_deleted_the_shell_still_exits_0(self):
        sh = self.start(shell_class=CopiedShell, args=["a b"])
        old = sh.proc.pid
        os.unlink(sh.exe)
        self.server.run_js(self.invoke_js("plugin:process|restart", {}))
        self.assertEqual(sh.wait(20), 0)
        time.sleep(1.0)
        self.assertEqual(new_shells(self.mark, old), [])
        log = sh.log()
        self.assertIn(CLEANUP_HIDDEN, log)
        self.assertIn("[test] shell log: failed to restart app: No such file or directory "
                      "(os error 2)", log)
        self.assertEqual(self.socket_folders(), [])


if __name__ == "__main__":
    unittest.main()
