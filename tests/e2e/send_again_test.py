"""End to end: rows the sheet lost come back. Records are delivered to the stand-in, which
is killed before it saves the last of them and started again on its saved workbook; the
plug-in's SendAgain, asked over the bus as a script would, sends the latest record of each
row of a range again: the workbook then equals what the host sent, and the macros run again
only when asked."""

import signal
import subprocess
import unittest

from harness import settings_lines, wait_for
from test_program import ProgramCase

RECORDS = ["r1", "r2", "r3", "r4", "r5"]


class SendAgainTest(ProgramCase):
    def accepted(self, standin):
        """The records the stand-in took, in order."""
        return [line.split(" ")[3] for line in standin.output().splitlines()
                if line.startswith("POKE ") and line.endswith(" accepted")]

    def call(self, *arguments):
        return subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.orvo.dde.orvo_dde_excel",
             "/org/orvo/dde/plugin", "org.orvo.dde.Plugin.SendAgain", *arguments],
            env=self.env, capture_output=True, text=True, timeout=10)

    def send_again(self, first, last, with_macros):
        """The count answered."""
        answer = self.call(f"uint32:{first}", f"uint32:{last}",
                           f"boolean:{'true' if with_macros else 'false'}")
        self.assertEqual(answer.returncode, 0, answer.stderr)
        kind, count = answer.stdout.split()
        self.assertEqual(kind, "uint32")
        return int(count)

    def saved_records(self):
        return [row[1] if len(row) > 1 else "" for row in self.rows()]

    def test_rows_lost_by_a_killed_sheet_are_sent_again_over_the_bus(self):
        self.drive.write_settings(settings_lines(self.port, macro="Totals", date=0, time_=0))
        standin = self.start_standin("--macro", "Totals", "--verbose")
        plugin = self.start_plugin()
        self.send(*RECORDS[:3])
        wait_for(lambda: self.saved_records() == RECORDS[:3], 15, "the first rows saved")
        self.send(*RECORDS[3:])
        wait_for(lambda: self.accepted(standin)[3:] == RECORDS[3:], 15, "the last rows taken")
        standin.stop(signal.SIGKILL)  # within the second before it saves
        self.assertEqual(self.saved_records(), RECORDS[:3], "the last rows were lost")

        standin = self.start_standin("--macro", "Totals", "--verbose")
        self.assertEqual(self.send_again(4, 100, False), 2)
        wait_for(lambda: self.saved_records() == RECORDS, 15, "the workbook as sent")
        self.assertEqual(self.accepted(standin), RECORDS[3:])
        self.assertNotIn("RUN Totals", standin.output(), "no macro unless asked")

        self.assertEqual(self.send_again(5, 5, True), 1)
        wait_for(lambda: "RUN Totals" in standin.output(), 15, "the macro asked for")
        self.assertEqual(self.accepted(standin), RECORDS[3:] + ["r5"])
        self.assertEqual(standin.output().count("RUN Totals"), 1)
        wait_for(lambda: self.saved_records() == RECORDS, 15, "the workbook as sent, saved")

        self.assertEqual(self.send_again(40, 50, True), 0, "no record in those rows")
        log = self.drive.path("C:\\Glimmerstation.CFG")
        self.assertTrue(any("sent again (asked over the bus), rows 4 and 5." in path.read_text("latin-1")
                            for path in log.glob("*.log")), "the log says it")
        self.assertIsNone(plugin.proc.poll())

    def test_a_call_with_the_wrong_arguments_is_refused(self):
        self.drive.write_settings(settings_lines(self.port))
        self.start_plugin()
        answer = self.call("uint32:4", "uint32:5")
        self.assertNotEqual(answer.returncode, 0)
        self.assertRegex(answer.stderr, "org.freedesktop.DBus.Error.Unknown(Method|Interface)")


if __name__ == "__main__":
    unittest.main()
