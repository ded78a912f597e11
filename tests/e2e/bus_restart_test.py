"""End to end: the session bus restarts under the running plug-in. It takes its bus names
again, answers local clients again, and delivers the records that came while the bus was
away, each in its row. The test runs its own bus daemon on a fixed address."""

import os
import signal
import subprocess
import unittest

from harness import settings_lines, wait_for
from scripted_sheet import ScriptedSheetCase

SHARED_NAME = "org.orvo.dde.orvo_dde_excel"


class BusDaemon:
    """A session bus daemon on a socket in the drive root; it can be killed and started
    again on the same address."""

    def __init__(self, folder):
        self.socket = folder / "bus"
        self.address = f"unix:path={self.socket}"
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                      f"--address={self.address}"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.proc.stdout.readline()  # printed once it listens

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
            self.proc.stdout.close()
        if self.socket.exists():
            self.socket.unlink()


class BusRestartTest(ScriptedSheetCase):
    def setUp(self):
        super().setUp()
        self.bus = BusDaemon(self.drive.root)
        self.bus.start()
        self.addCleanup(self.bus.kill)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address

    def bus_call(self, *arguments):
        return subprocess.run(["gdbus", "call", "--session", *arguments], env=self.env,
                              capture_output=True, timeout=30)

    def owned(self, name):
        call = self.bus_call("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                             "--method", "org.freedesktop.DBus.NameHasOwner", name)
        return call.returncode == 0 and b"true" in call.stdout

    def command_taken(self):
        """Whether the plug-in answers a VESTRAL command; with no host connected it is
        answered "not processed", which still shows the plug-in serves."""
        call = self.bus_call("--dest", SHARED_NAME, "--object-path", "/org/orvo/dde", "--method",
                             "org.orvo.dde.Server.Execute", "VESTRAL", "b'[Print]'")
        return call.returncode == 0 or b"org.orvo.dde.Error.NotProcessed" in call.stderr

    def test_names_calls_and_waiting_records_come_back_with_the_bus(self):
        self.drive.write_settings(settings_lines(self.port))
        sheet = self.start_scripted_sheet()
        self.start_plugin()
        wait_for(lambda: self.owned(SHARED_NAME), what="the plug-in's name")
        self.send("before 1", "before 2")
        wait_for(lambda: self.sheet() == {1: "before 1", 2: "before 2"}, 30, "the first records")

        self.bus.kill()
        sheet.stop()
        self.send("away 1", "away 2")  # the host's link does not need the bus
        wait_for(lambda: self.row_file() == b"5\r\n", what="the rows of the records kept")
        self.bus.start()

        wait_for(lambda: self.owned(SHARED_NAME), 10, "the plug-in's name again")
        wait_for(self.command_taken, 10, "a command answered again")
        self.start_scripted_sheet()
        self.send("after")
        model = {1: "before 1", 2: "before 2", 3: "away 1", 4: "away 2", 5: "after"}
        wait_for(lambda: self.sheet() == model, 30, "every record in its row")


if __name__ == "__main__":
    unittest.main()
