"""scripts/windows-msi on Linux, its package read back with msiinfo (msitools): every staged file
in its folder, the old version removed before the new one's files, the launch after the
installation with LAUNCHAPPARGS, and the inputs it refuses. What the package does under Windows
Installer is shown under Wine by tests/windows/setup_test.py."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "windows-msi")


def table(package, name):
    """A table's rows as lists of columns (msiinfo export without its three header lines)."""
    out = subprocess.run(["msiinfo", "export", package, name], check=True, capture_output=True,
                         text=True).stdout
    return [line.split("\t") for line in out.splitlines()[3:]]


@unittest.skipUnless(shutil.which("wixl") and shutil.which("msiinfo"),
                     "wixl and msiinfo (scripts/install-test-deps) are not installed")
class WindowsMsi(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="qm-msi-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.staged = os.path.join(self.scratch, "staged")
        for name in ("quillmere.exe", "WebView2Loader.dll", "notices/COPYRIGHT.txt",
                     "notices/third-party/zlib.txt"):
            os.makedirs(os.path.dirname(os.path.join(self.staged, name)), exist_ok=True)
            with open(os.path.join(self.staged, name), "w") as f:
                f.write(name)
        self.out = os.path.join(self.scratch, "Quillmere-1.2.3-x64.msi")

    def make(self, version="1.2.3"):
        return subprocess.run([SCRIPT, self.staged, version, self.out], capture_output=True,
                              text=True)

    def test_package(self):
        made = self.make()
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(made.stdout.strip(), self.out)

        # Each staged file in its folder under INSTALLDIR, the program under its fixed key.
        folders = {row[0]: (row[1], row[2]) for row in table(self.out, "Directory")}

        def path(directory):
            parent, name = folders[directory]
            return name if directory == "INSTALLDIR" else path(parent) + "/" + name
        components = {row[0]: row[2] for row in table(self.out, "Component")}
        installed = {path(components[row[1]]) + "/" + row[2]: row[0]
                     for row in table(self.out, "File")}
        self.assertEqual(set(installed), {
            "Quillmere/quillmere.exe", "Quillmere/WebView2Loader.dll",
            "Quillmere/notices/COPYRIGHT.txt", "Quillmere/notices/third-party/zlib.txt"})
        self.assertEqual(installed["Quillmere/quillmere.exe"], "QuillmereExe")
        self.assertEqual(path("INSTALLDIR"), "Quillmere")
        self.assertEqual(folders["UserProgramsFolder"], ("LocalAppDataFolder", "Programs"))
        # Each subfolder goes once empty on uninstall.
        removed = {path(row[3]) for row in table(self.out, "RemoveFile")}
        self.assertEqual(removed, {"Quillmere", "Quillmere/notices",
                                   "Quillmere/notices/third-party"})

        # The old version goes before the new files; the shell starts after the installation.
        sequence = {row[0]: (row[1], int(row[2])) for row in table(self.out,
                                                                   "InstallExecuteSequence")}
        self.assertLess(sequence["InstallValidate"][1], sequence["RemoveExistingProducts"][1])
        self.assertLess(sequence["RemoveExistingProducts"][1], sequence["InstallInitialize"][1])
        self.assertGreater(sequence["LaunchApplication"][1], sequence["InstallFinalize"][1])
        self.assertEqual(sequence["LaunchApplication"][0],
                         'AUTOLAUNCHAPP ~= "True" AND NOT REMOVE')
        # Type 18 (an installed program) + 0x40 + 0x80: not waited for, its result ignored.
        self.assertEqual([row[:4] for row in table(self.out, "CustomAction")],
                         [["LaunchApplication", "210", "QuillmereExe", "[LAUNCHAPPARGS]"]])

        # A newer version replaces this one (same upgrade code), an older one refuses.
        upgrades = {row[6]: row[1:3] for row in table(self.out, "Upgrade")}
        self.assertEqual(upgrades, {"WIX_UPGRADE_DETECTED": ["", "1.2.3"],
                                    "WIX_DOWNGRADE_DETECTED": ["1.2.3", ""]})
        properties = dict(row[:2] for row in table(self.out, "Property"))
        self.assertEqual(properties["UpgradeCode"], "{709CB1C4-566C-4CC4-8237-14723AB44680}")
        self.assertEqual(properties["ProductVersion"], "1.2.3")
        self.assertNotIn("ALLUSERS", properties)  # per user

    def test_refused_inputs(self):
        symlink_target = os.path.join(self.staged, "WebView2Loader.dll")
        cases = [
            ("1.2.3-rc.1", None, "is not X.Y.Z"),
            ("1.2", None, "is not X.Y.Z"),
            ("256.0.0", None, "out of an MSI version's range"),
            ("1.2.3", "no program", "has no quillmere.exe"),
            ("1.2.3", "a link", "is not a regular file"),
        ]
        for version, staged_change, message in cases:
            with self.subTest(version=version, staged=staged_change):
                program = os.path.join(self.staged, "quillmere.exe")
                link = os.path.join(self.staged, "loader-link.dll")
                if staged_change == "no program":
                    os.rename(program, program + ".away")
                if staged_change == "a link":
                    os.symlink(symlink_target, link)
                try:
                    made = self.make(version)
                finally:
                    if staged_change == "no program":
                        os.rename(program + ".away", program)
                    if staged_change == "a link":
                        os.remove(link)
                self.assertEqual(made.returncode, 1)
                self.assertIn(message, made.stderr)
                self.assertFalse(os.path.exists(self.out))


if __name__ == "__main__":
    unittest.main()
