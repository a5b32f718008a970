"""The user's desktop as the shell's open operation meets it, made private for one test: recorder
programs registered as the default handlers (.desktop files and mimeapps.list in the home's
XDG folders, read by real GIO) and a private D-Bus session bus.

Run as a program (`recorder.py record <log> <handler> <args...>`), this file is the recorder
itself: it appends one JSON line {"handler", "args"} to the log."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.abspath(__file__)

# Which recorder handles which scheme; mail and phone get their own, like a user's desktop.
DEFAULT_HANDLERS = {
    "http": "browser",
    "https": "browser",
    "mailto": "mail",
    "tel": "phone",
    "sms": "phone",
}

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/>
  </policy>
</busconfig>
"""


def mime_type(key):
    """A handler table's key: a URI scheme, or a content type such as application/pdf."""
    return key if "/" in key else f"x-scheme-handler/{key}"


class Desktop:
    """A home folder for Shell(home=...) with recorders as default handlers.

    handlers: scheme or content type -> recorder name. broken: the same -> name of a handler that cannot be
    started (its working folder does not exist). Schemes in neither have no handler."""

    def __init__(self, handlers=None, broken=None):
        self.home = tempfile.mkdtemp(prefix="qm-e2e-desktop-")
        self.log = os.path.join(self.home, "handled.jsonl")
        self.missing_folder = os.path.join(self.home, "gone")
        apps = os.path.join(self.home, "data", "applications")
        os.makedirs(apps)
        os.makedirs(os.path.join(self.home, "config"))
        defaults = {}
        for table, extra in ((handlers or DEFAULT_HANDLERS, ""),
                             (broken or {}, f"Path={self.missing_folder}\n")):
            by_name = {}
            for scheme, name in table.items():
                by_name.setdefault(name, []).append(scheme)
            for name, schemes in by_name.items():
                desktop_id = f"qm-recorder-{name}.desktop"
                types = "".join(f"{mime_type(s)};" for s in schemes)
                with open(os.path.join(apps, desktop_id), "w") as f:
                    # NoFuse: GIO hands over the address as given, never a local path for it.
                    f.write("[Desktop Entry]\nType=Application\n"
                            f"Name=Recorder {name}\n"
                            f'Exec="{sys.executable}" -S "{HERE}" record "{self.log}" {name} %u\n'
                            f"MimeType={types}\nNoDisplay=true\nX-GIO-NoFuse=true\n{extra}")
                for s in schemes:
                    defaults[mime_type(s)] = desktop_id
        with open(os.path.join(self.home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for mime, desktop_id in defaults.items():
                f.write(f"{mime}={desktop_id}\n")
        self.bus = self._start_bus()

    def _start_bus(self):
        folder = os.path.join(self.home, "bus")
        os.makedirs(folder)
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(dir=folder))
        proc = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = proc.stdout.readline().strip()
        if not self.bus_address:
            raise AssertionError("the private session bus did not start")
        return proc

    def env(self):
        """Extra environment for the shell."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.bus_address}

    def records(self):
        try:
            with open(self.log) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_record(self, pred, timeout=15):
        """The first record that pred accepts; the handlers run after the shell has moved on."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for r in self.records():
                if pred(r):
                    return r
            time.sleep(0.05)
        raise AssertionError(f"no matching handler record within {timeout}s: {self.records()}")

    def cleanup(self):
        self.bus.terminate()
        self.bus.wait(10)
        self.bus.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)


def record(log, handler, args):
    line = json.dumps({"handler": handler, "args": args}) + "\n"
    # One append per line, so recorders started close together do not interleave.
    fd = os.open(log, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
    try:
        os.write(fd, line.encode())
    finally:
        os.close(fd)


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "record":
        record(sys.argv[2], sys.argv[3], sys.argv[4:])
        # An installer that starts the new version at once (QM_RECORDER_THEN_RUN, from the
        # environment of the program that launched the handler).
        then = os.environ.get("QM_RECORDER_THEN_RUN")
        if then:
            os.execv(then, [then])
    else:
        sys.exit("usage: recorder.py record <log> <handler> <args...>")
