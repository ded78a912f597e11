"""Helpers for the end-to-end tests: a temporary drive root, the real plug-in, the
spreadsheet stand-in and the host simulator, all on the session bus of the test run."""

import os
import pathlib
import signal
import socket
import subprocess
import tempfile
import time

BIN = pathlib.Path(os.environ.get("ORVO_BIN", "build/ci/bin")).resolve()
CRLF = "\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, timeout=10.0, what="condition"):
    """Polls `condition` until it returns a true value or the time runs out."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def settings_lines(port, folder="C:\\Data\\", book="Book.xlsx", sheet="Sheet1", macro="",
                   language=1, date=1, time_=1):
    return [folder, book, sheet, "1", "65536", "1", f" {date} ", f" {time_} ", "0.0.0.0",
            str(port), f" {language}", "COLUMN", "ROW", " 0 ", " 0 ", macro]


class Drive:
    """A temporary drive root: C: is <root>/drive_c."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="orvo-e2e-")
        self.root = pathlib.Path(self._dir.name)
        self.runtime = self.root / "runtime"
        self.runtime.mkdir(mode=0o700)
        self.c = self.root / "drive_c"
        self.c.mkdir()

    def path(self, windows_path):
        """The Linux path of a C: path (exact case as given)."""
        assert windows_path[:3].upper() == "C:\\"
        return self.c.joinpath(*[p for p in windows_path[3:].split("\\") if p])

    def write_settings(self, lines, instance=""):
        folder = self.path("C:\\Glimmerstation.CFG" + instance)
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "DDE_Ethernet.cfg").write_bytes(CRLF.join(lines).encode("latin-1") + b"\r\n")
        return folder

    def env(self):
        env = dict(os.environ)
        env.update(ORVO_DRIVE_ROOT=str(self.root), XDG_RUNTIME_DIR=str(self.runtime),
                   QT_QPA_PLATFORM="offscreen")
        return env

    def cleanup(self):
        self._dir.cleanup()


class Process:
    """A child process whose standard output is collected in a file."""

    def __init__(self, args, env, name):
        self.log = tempfile.NamedTemporaryFile(prefix=f"{name}-", suffix=".log", delete=False)
        self.proc = subprocess.Popen(args, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.PIPE)

    def output(self):
        return pathlib.Path(self.log.name).read_text(encoding="latin-1")

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc.stdin:
            self.proc.stdin.close()
        return self.proc.returncode


def port_listening(port):
    """True when a socket listens on the port (read from /proc, so no connection is made)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            lines = pathlib.Path(table).read_text().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            if int(fields[1].rsplit(":", 1)[1], 16) == port and fields[3] == "0A":
                return True
    return False
