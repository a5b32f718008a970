"""The demo's update release: a small Debian package of version 0.1.8 (or a package of the shell
itself), signed with the test-only key, and the manifest that offers it. Built once when the demo
server starts."""

import io
import json
import os
import shutil
import subprocess
import tarfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEST_KEY = os.path.join(ROOT, "tests", "keys", "test-update.key")
TEST_PUBLIC_KEY = os.path.join(ROOT, "tests", "keys", "test-update.pub")
VERSION = "0.1.8"
PACKAGE_NAME = f"Quillmere-{VERSION}.deb"


def _tar_gz(files):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as tar:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = int(time.time())
            tar.addfile(info, io.BytesIO(data))
    return buf.getvalue()


def _ar_member(name, data):
    header = (f"{name:<16}{int(time.time()):<12}{0:<6}{0:<6}{'100644':<8}{len(data):<10}`\n")
    return header.encode() + data + (b"\n" if len(data) % 2 else b"")


def debian_package():
    """An installable package that puts one text file into /usr/share/doc."""
    control = (f"Package: quillmere-demo-update\nVersion: {VERSION}\nArchitecture: all\n"
               "Maintainer: Quillmere demo <demo@localhost>\n"
               "Description: Quillmere demo update package\n").encode()
    data = {"./usr/share/doc/quillmere-demo-update/README": b"Quillmere demo update\n"}
    return (b"!<arch>\n" + _ar_member("debian-binary", b"2.0\n")
            + _ar_member("control.tar.gz", _tar_gz({"./control": control}))
            + _ar_member("data.tar.gz", _tar_gz(data)))


def build_release(tool, folder, origin, notes="A local test release.", deb=None):
    """Writes the package (the small one above, or a copy of deb, a package of the shell itself
    from scripts/package), its signature and latest.json into folder; returns the manifest."""
    version, name = VERSION, PACKAGE_NAME
    if deb:
        version = subprocess.run(["dpkg-deb", "-f", deb, "Version"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        name = os.path.basename(deb)
    package = os.path.join(folder, name)
    if deb:
        shutil.copyfile(deb, package)
    else:
        with open(package, "wb") as f:
            f.write(debian_package())
    subprocess.run(["minisign", "-S", "-s", TEST_KEY, "-m", package], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    url = f"{origin}/desktop/{name}"
    made = subprocess.run(
        [tool, "manifest", "make", "--version", version, "--notes", notes,
         "--platform", f"linux-x86_64-deb={url},{package}.minisig",
         "--public-key", TEST_PUBLIC_KEY],
        check=True, capture_output=True, text=True)
    with open(os.path.join(folder, "latest.json"), "w") as f:
        f.write(made.stdout)
    return json.loads(made.stdout)
