"""End to end: a sheet that goes away mid-stream. Answers that are not the sheet's own
refusal (a closing sheet's unknown object or method, an access error, an error name of the
sheet's own) leave the record waiting, and it lands later, once, in its row; a sheet that
leaves the bus and comes back many times while records stream misses none of them."""

import os
import signal
import time
import unittest

from harness import BIN, settings_lines, wait_for
from scripted_sheet import ScriptedSheetCase
from test_program import ProgramCase


class SheetErrorsTest(ScriptedSheetCase):
    def test_records_answered_with_errors_other_than_a_refusal_land_later_once(self):
        errors = ["org.freedesktop.DBus.Error.UnknownObject",
                  "org.freedesktop.DBus.Error.UnknownMethod",
                  "org.freedesktop.DBus.Error.AccessDenied",
                  "org.example.Sheet.Error.Closing"]
        script = []
        for poke, error in zip((3, 5, 7, 9), errors):
            script += ["--answer", f"Poke#{poke}={error}"]
        self.drive.write_settings(settings_lines(self.port))
        # Initiate answered later than the pokes behind it, as the LibreOffice bridge does.
        self.start_scripted_sheet("--parallel", "--delay", "Initiate=30", *script)
        self.start_plugin()
        records = [f"record {n}" for n in range(1, 13)]
        self.send(*records)

        model = {n: record for n, record in enumerate(records, start=1)}
        wait_for(lambda: self.sheet() == model, 30, "every record in its row")
        pokes = self.pokes()
        failed = [record for _row, record, answer in pokes if answer in errors]
        self.assertEqual(len(failed), 4, pokes)
        for record in failed:
            accepted = [p for p in pokes if p[1] == record and p[2] == "accept"]
            self.assertEqual(len(accepted), 1, f"{record} lands once: {pokes}")
        for row, record, _answer in pokes:
            self.assertEqual(record, model[row], "no record is written into another row")


class StandinLeavesTest(ProgramCase):
    def test_every_record_lands_while_the_sheet_leaves_and_comes_back(self):
        self.drive.write_settings(settings_lines(self.port))
        standin = self.start_standin()
        self.start_plugin()
        count = 12000
        host = self.start([str(BIN / "orvo-host-sim"), "--port", str(self.port), "--count", str(count),
                           "--rate", "2000"], "host")
        # Over the 6 s of the stream, the sheet leaves 30 times, each time with calls on
        # their way to it: 0.1 s gone, 0.1 s back.
        for _ in range(30):
            for state in ("on", "off"):
                before = standin.output().count(f"PLAY absent {state}")
                os.kill(standin.proc.pid, signal.SIGUSR2)
                wait_for(lambda: standin.output().count(f"PLAY absent {state}") > before,
                         what=f"absent {state}")
                time.sleep(0.1)
        host.proc.wait(timeout=30)

        expected = [[str(n), str(n)] for n in range(1, count + 1)]
        wait_for(lambda: [[row[0], str(int(row[1]))] for row in self.rows()] == expected, 20,
                 "every record in its row")


if __name__ == "__main__":
    unittest.main()
