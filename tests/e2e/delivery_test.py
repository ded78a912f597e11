"""End to end: records sent while the sheet program is away, busy or hung are kept by the
plug-in and reach the sheet once each, in order, in their own rows; a killed plug-in
delivers what it kept after its restart; and its window keeps answering while the sheet
hangs. The stand-in plays the sheet program: SIGUSR2 absent, SIGUSR1 busy, SIGSTOP hung."""

import os
import signal
import subprocess
import time
import unittest

from harness import BIN, settings_lines, wait_for
from test_program import ProgramCase

TOPIC = "C:\\Data\\[Book.xlsx]Sheet1"
# The VESTRAL source answers within this while the sheet hangs.
ANSWER_WITHIN = "250ms"


class DeliveryTest(ProgramCase):
    def play(self, standin, sig, told):
        """Sends `sig` to the stand-in and waits until it tells `told`."""
        before = standin.output().count(told)
        os.kill(standin.proc.pid, sig)
        wait_for(lambda: standin.output().count(told) > before, what=told)

    def sync_with(self, standin):
        """Returns once the stand-in has answered every call the plug-in made before: calls
        reach it in the order the bus took them, and this one is answered after them."""
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.orvo.dde.Excel",
                        "--object-path", "/org/orvo/dde", "--method",
                        "org.orvo.dde.Server.Initiate", "System"],
                       env=self.env, capture_output=True, timeout=30)

    def accepted_pokes(self, standin):
        """(item, record) of every poke the stand-in took, in the order it took them."""
        pokes = []
        for line in standin.output().splitlines():
            if line.startswith("POKE ") and line.endswith(" accepted"):
                _, _topic, item, data = line[:-len(" accepted")].split(" ", 3)
                pokes.append((item, data.split("\\t")[0]))
        return pokes

    def expect_delivered(self, standin, records, once=True):
        expected = [[str(n), record] for n, record in enumerate(records, start=1)]
        wait_for(lambda: [row[:2] for row in self.rows()] == expected, 30, f"rows {expected}")
        if not once:
            return
        self.assertEqual(self.accepted_pokes(standin),
                         [(f"R{n}C1:R{n}C3", record) for n, record in enumerate(records, start=1)])

    def test_records_sent_while_the_sheet_is_absent_busy_or_hung_land_once_in_order(self):
        self.drive.write_settings(self.settings())
        standin = self.start_standin("--verbose")
        self.play(standin, signal.SIGUSR2, "PLAY absent on")
        self.start_plugin()
        self.send("absent 1", "absent 2")
        wait_for(lambda: self.row_file() == b"3\r\n", what="the rows of the records kept")

        self.play(standin, signal.SIGUSR1, "PLAY busy on")
        self.play(standin, signal.SIGUSR2, "PLAY absent off")
        self.send("busy 1", "busy 2")
        wait_for(lambda: self.row_file() == b"5\r\n", what="the rows of the records kept")
        wait_for(lambda: "BUSY " in standin.output(), what="a call answered busy")

        os.kill(standin.proc.pid, signal.SIGSTOP)
        self.send("hung 1", "hung 2")
        wait_for(lambda: self.row_file() == b"7\r\n", what="the rows of the records kept")
        time.sleep(4)  # past the plug-in's time limit for a call
        os.kill(standin.proc.pid, signal.SIGCONT)
        # The calls left while it hung are answered busy before the sheet takes anything.
        self.sync_with(standin)
        self.assertEqual(self.accepted_pokes(standin), [])
        self.play(standin, signal.SIGUSR1, "PLAY busy off")

        self.expect_delivered(standin, ["absent 1", "absent 2", "busy 1", "busy 2", "hung 1", "hung 2"])
        self.send("after")
        self.expect_delivered(standin, ["absent 1", "absent 2", "busy 1", "busy 2", "hung 1", "hung 2",
                                        "after"])

    def test_records_kept_by_a_killed_plugin_are_delivered_after_its_restart(self):
        self.drive.write_settings(self.settings())
        standin = self.start_standin("--verbose")
        self.play(standin, signal.SIGUSR2, "PLAY absent on")
        plugin = self.start_plugin()
        self.send("kept 1", "kept 2", "kept 3")
        wait_for(lambda: self.row_file() == b"4\r\n", what="the rows of the records kept")
        wait_for(lambda: self.journal().count(b"\nR ") + self.journal().startswith(b"R ") >= 3,
                 what="the records in the journal")
        plugin.stop(signal.SIGKILL)

        self.play(standin, signal.SIGUSR2, "PLAY absent off")
        self.start_plugin()
        self.expect_delivered(standin, ["kept 1", "kept 2", "kept 3"])
        self.send("new")
        self.expect_delivered(standin, ["kept 1", "kept 2", "kept 3", "new"])

    def test_the_window_answers_commands_while_the_sheet_hangs(self):
        self.drive.write_settings(self.settings())
        standin = self.start_standin("--verbose")
        self.start_plugin()
        self.send("before")
        self.expect_delivered(standin, ["before"])

        os.kill(standin.proc.pid, signal.SIGSTOP)
        try:
            # The host stays connected, so that each command has somewhere to go.
            host = self.start([str(BIN / "orvo-host-sim"), "--port", str(self.port), "--stay"], "host")
            host.proc.stdin.write(b"hung 1\nhung 2\nhung 3\nhung 4\n")
            host.proc.stdin.close()

            def print_command():
                return subprocess.run(["busctl", "--user", f"--timeout={ANSWER_WITHIN}", "call",
                                       "org.orvo.dde.orvo_dde_excel", "/org/orvo/dde",
                                       "org.orvo.dde.Server", "Execute", "say", "VESTRAL",
                                       "7", *[str(b) for b in b"[Print]"]],
                                      env=self.env, capture_output=True, timeout=30)

            # A command is refused until the plug-in has taken the host's connection; a window
            # that froze would not take it either.
            wait_for(lambda: print_command().returncode == 0, 2.0, "the host connected")
            # Through the call's time limit and past it, the window answers every command.
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                call = print_command()
                self.assertEqual(call.returncode, 0, call.stderr)
                time.sleep(0.1)
        finally:
            os.kill(standin.proc.pid, signal.SIGCONT)
        # A call that timed out may still be taken late: a record may come twice, into its row.
        self.expect_delivered(standin, ["before", "hung 1", "hung 2", "hung 3", "hung 4"], once=False)
        self.assertIn("[Print]", host.output())

    def journal(self):
        path = self.drive.path("C:\\Glimmerstation.CFG\\DDE_Journal.txt")
        return path.read_bytes() if path.exists() else b""

    def settings(self):
        return settings_lines(self.port)


if __name__ == "__main__":
    unittest.main()
