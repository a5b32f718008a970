"""Start-up with what the shell finds on disk, and an end nobody asked for: a permissions file
with a bad line starts and keeps the good answers; a missing web-process extension stops the
start with a clear message; a lost display ends the shell with a message, leaving nothing behind."""

import os
import shutil
import tempfile
import unittest

from harness import SHELL, Case, Xvfb

PROFILE = os.path.join("data", "com.corvane.tamsel.quenlow")


class StartAndEnd(Case, unittest.TestCase):
    def test_a_bad_line_in_the_permissions_file_is_ignored_with_a_warning(self):
        home = tempfile.mkdtemp(prefix="qm-e2e-home-")
        self.addCleanup(shutil.rmtree, home, True)
        os.makedirs(os.path.join(home, PROFILE))
        with open(os.path.join(home, PROFILE, "permissions"), "w") as f:
            f.write("allow notifications http://127.0.0.2:PORTx\n"
                    f"allow notifications {self.server.origin}\n")
        sh = self.shell(home=home)
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.server.run_js("location.href = '/permissions.html'")
        loaded = self.server.wait_report(
            lambda r: r.get("event") == "loaded" and r["href"].endswith("/permissions.html"))
        self.assertEqual(loaded["permission"], "granted")  # the good line still counts
        self.assertIn("[Corvane Desktop] permissions file "
                      f"{os.path.join(home, PROFILE, 'permissions')}: line 1 ignored: the origin "
                      "is not a URL (invalid port number)", sh.log())
        self.assertIsNone(sh.proc.poll())

    def test_without_its_web_process_extension_the_shell_does_not_start(self):
        # The executable alone in a folder, without webext/ beside it.
        folder = tempfile.mkdtemp(prefix="qm-e2e-bare-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = os.path.join(folder, "quillmere")
        shutil.copy(SHELL, program)
        sh = self.shell(program=program)
        self.assertEqual(sh.wait(60), 101)
        self.assertIn("[Corvane Desktop] fatal: error while running corvane desktop app: cannot "
                      "find the web-process extension: "
                      f"{folder}/webext/libqm-webext.so is missing", sh.log())
        self.assertEqual(self.server.paths(), [])  # no page was ever asked for

    def test_a_lost_display_ends_the_shell_with_a_message(self):
        tmp = tempfile.mkdtemp(prefix="qm-e2e-tmp-")
        self.addCleanup(shutil.rmtree, tmp, True)
        xvfb = Xvfb()
        sh = self.shell(env={"DISPLAY": xvfb.display, "TMPDIR": tmp})
        self.server.wait_report(lambda r: r.get("event") == "loaded")
        self.assertNotEqual(os.listdir(tmp), [])  # the navigation socket's folder
        xvfb.proc.kill()
        xvfb.proc.wait(10)
        self.assertEqual(sh.wait(30), 1)
        self.assertIn("[Corvane Desktop] lost the connection to the display", sh.log())
        self.assertEqual(os.listdir(tmp), [])


if __name__ == "__main__":
    unittest.main()
