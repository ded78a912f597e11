"""End to end: a sheet that is slow but answers is neither hung nor away. It takes its calls
one at a time, as a real sheet does: each record is poked once, in order, in about the
sheet's own time; each macro runs once, after its record, even when it runs past the
plug-in's limit for it, through a kill of the plug-in and a restart of the bus; and a busy
spell does not make "Reset on connect" start the rows again."""

import collections
import re
import signal
import sys
import time
import unittest

from bus_restart_test import BusDaemon
from harness import settings_lines, wait_for
from scripted_sheet import ScriptedSheetCase

MACRO = "Totals"
NAMES = ["alfa", "bravo", "charlie", "delta", "echo", "foxtrot"]
# Past the old time limit for a call and two ticks of the connection monitor: a record or a
# macro sent again after the last answer shows by then.
SETTLE = 3.5


class SlowSheetCase(ScriptedSheetCase):
    def write_settings(self, macro="", first_row=1, reset_on_connect=False, access=()):
        lines = settings_lines(self.port, macro=macro)
        lines[3] = str(first_row)
        # The row file holds the first row too: without one the plug-in starts in row 1.
        self.drive.path("C:\\Data\\Book..POS").write_bytes(f"{first_row}\r\n".encode())
        if reset_on_connect:
            lines[13] = " 1 "  # line 14: "Reset on connect" ticked
        folder = self.drive.write_settings(lines)
        if access:
            (folder / "access.cfg").write_text("".join(line + "\n" for line in access))

    def start_line(self, *script, **settings):
        """Settings, the sheet with its script and the plug-in, connected to each other."""
        self.write_settings(**settings)
        sheet = self.start_scripted_sheet(*script)
        plugin = self.start_plugin()
        self.wait_connected()
        return sheet, plugin

    def macro_ran(self, record):
        return ("M", record) in self.work()

    def settle(self):
        """Waits until the sheet has answered everything, then a while for anything sent again."""
        self.sync_with_sheet()
        time.sleep(SETTLE)
        self.sync_with_sheet()

    def assert_landed(self, first_row, records):
        """Each record in its own row, from `first_row` on, and no poke into another row."""
        self.assertEqual(self.sheet(), {first_row + n: r for n, r in enumerate(records)})
        for row, record, _answer in self.pokes():
            self.assertEqual(row, first_row + records.index(record), f"{record} in row {row}")

    def assert_not_left_waiting(self, plugin):
        told = [line for line in plugin.output().splitlines() if "no answer" in line.lower()]
        self.assertEqual(told, [], "a record waited on a sheet that answers")


class SlowSheetTest(SlowSheetCase):
    """Records sent at once into a sheet that takes its time: every poke and every macro
    goes once, in order (P1 M P2 M ...), in about the sheet's own time."""

    def deliver(self, records, script, own, bound, macro="", first_row=1, access=(), waits=False,
                meanwhile=lambda: None):
        """Sends the records at once, runs `meanwhile`, and checks what the sheet did; `own`
        is the sheet's own time for them, `bound` the time they may take (s). Returns the
        plug-in."""
        _sheet, plugin = self.start_line(*script, macro=macro, first_row=first_row, access=access)
        start = time.monotonic()
        self.send(*records)
        meanwhile()
        last = ("M" if macro else "P", records[-1])
        wait_for(lambda: last in self.work(), 60, f"the last record's {last[0]}")
        self.sync_with_sheet()
        took = time.monotonic() - start
        print(f"\n{len(records)} records in {took:.1f} s (the sheet's own time {own} s)",
              file=sys.stderr)
        time.sleep(SETTLE)
        self.sync_with_sheet()
        expected = [step for r in records for step in ([("P", r), ("M", r)] if macro else [("P", r)])]
        work = self.work()
        self.assertEqual(work, expected, f"{len(work) - len(expected)} calls more than once")
        self.assert_landed(first_row, records)
        if not waits:
            self.assert_not_left_waiting(plugin)
        self.assertLess(took, bound)
        return plugin

    def test_200_pokes_of_60_ms(self):
        self.deliver([str(n) for n in range(1, 201)], ["--delay", "Poke=60"], own=12, bound=20)

    def test_a_macro_of_4500_ms(self):
        self.deliver(NAMES, ["--delay", "Execute#3=4500"], own=4.5, bound=12, macro=MACRO)

    def test_a_macro_past_its_limit_is_not_run_again_and_delivery_goes_on(self):
        # The second macro runs 4 s against a limit of 2 s: it ends before the next record's
        # poke, sent once the limit passed and waiting behind it, has been out for a call's
        # limit (3 s), so that poke is answered in time.
        def next_record_before_the_macro_ends():
            wait_for(lambda: self.macro_ran("bravo"), 30, "the second macro")
            taken = time.monotonic()
            wait_for(lambda: ("P", "charlie") in self.work(), 30, "the third record")
            self.assertLess(time.monotonic() - taken, 3, "the third record sent once the limit passed")

        # Rows from 101, so that the row named on standard error is no date's or time's number.
        plugin = self.deliver(NAMES[:4], ["--delay", "Execute#2=4000"], own=4, bound=12, macro=MACRO,
                              first_row=101, access=["macro_answer_limit=2"], waits=True,
                              meanwhile=next_record_before_the_macro_ends)
        # The second record's macro, row 102, had no answer within its limit.
        told = [line for line in plugin.output().splitlines()
                if re.search("macro", line, re.IGNORECASE) and re.search(r"\b102\b", line)]
        print("\n".join(told), file=sys.stderr)
        self.assertTrue(told, plugin.output())


class MacroOnceTest(SlowSheetCase):
    """The plug-in, or the bus, goes away while a macro runs: that macro never runs again,
    and every record still lands in its row, followed by its macro."""

    RECORDS = NAMES[:3]

    def wait_second_macro(self):
        wait_for(lambda: self.macro_ran(self.RECORDS[1]), 30, "the second macro taken")

    def expect_each_once(self):
        wait_for(lambda: self.macro_ran(self.RECORDS[-1]), 60, "the last record's macro")
        self.settle()
        runs = collections.Counter(record for step, record in self.work() if step == "M")
        self.assertEqual(runs, {r: 1 for r in self.RECORDS}, self.work())
        self.assertEqual(self.sheet(), {n: r for n, r in enumerate(self.RECORDS, start=1)})

    def test_a_kill_while_a_macro_runs_never_runs_it_twice(self):
        _sheet, plugin = self.start_line("--delay", "Execute#2=3000", macro=MACRO)
        self.send(*self.RECORDS)
        self.wait_second_macro()
        plugin.stop(signal.SIGKILL)
        self.start_plugin()
        self.expect_each_once()

    def test_a_bus_restart_while_a_macro_runs_never_runs_it_twice(self):
        bus = BusDaemon(self.drive.root)
        bus.start()
        self.addCleanup(bus.kill)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        sheet, _plugin = self.start_line("--delay", "Execute#2=600", macro=MACRO)
        self.send(*self.RECORDS)
        self.wait_second_macro()
        bus.kill()
        sheet.stop()
        bus.start()
        # The sheet starts again with the bus; its log goes on in the same file.
        self.start_scripted_sheet()
        self.expect_each_once()


class ResetOnConnectTest(SlowSheetCase):
    def test_a_busy_spell_does_not_start_the_rows_again(self):
        sheet, _plugin = self.start_line(reset_on_connect=True)
        records = [f"record {n}" for n in range(1, 31)]
        self.send(*records[:20])
        wait_for(lambda: len(self.sheet()) == 20, 30, "the first 20 records")

        self.play_busy(sheet, "on")
        spell_from = len(self.calls())
        time.sleep(5)
        self.play_busy(sheet, "off")
        self.assertIn("org.orvo.dde.Error.Busy", [call[-1] for call in self.calls()[spell_from:]],
                      "the plug-in called the sheet during its busy spell")
        time.sleep(SETTLE)  # the connection monitor finds the sheet answering again

        self.send(*records[20:])
        wait_for(lambda: len(self.pokes()) >= 30, 30, "the last 10 records poked")
        self.settle()
        self.assert_landed(1, records)


if __name__ == "__main__":
    unittest.main()
