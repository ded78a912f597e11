"""The scripted sheet (orvo-scripted-sheet) as Excel in an end-to-end test: started with its
script, and read back from its log of every call it took. It takes one call at a time, in
the order they came, as a real sheet does (`--parallel` answers on each call's own clock)."""

import os
import signal
import subprocess

from harness import BIN, wait_for
from test_program import ProgramCase


def record_of(data):
    """The record in a poke's data: the first cell, before the date and time."""
    return data.split("\\t")[0]


class ScriptedSheetCase(ProgramCase):
    """The scripted sheet plays Excel; its log is every call it took."""

    def setUp(self):
        super().setUp()
        # The workbook it plays: the connection monitor looks for its file before it asks
        # the sheet, and the row position file goes beside it.
        workbook = self.drive.path("C:\\Data\\Book.xlsx")
        workbook.parent.mkdir()
        workbook.touch()

    def start_scripted_sheet(self, *script):
        self.sheet_log = self.drive.root / "sheet.log"
        sheet = self.start([str(BIN / "orvo-scripted-sheet"), "--log", str(self.sheet_log), *script],
                           "scripted-sheet")
        wait_for(lambda: "READY" in sheet.output(), what="the scripted sheet")
        return sheet

    def calls(self):
        """(method, topic, item, data, answer) of every call the sheet took, in order."""
        if not self.sheet_log.exists():
            return []
        # The last line may be half written yet.
        lines = self.sheet_log.read_text(encoding="latin-1").split("\n")[:-1]
        return [tuple(line.split("\t")[1:]) for line in lines]

    def play_busy(self, sheet, state):
        """Turns the sheet's busy spell "on" or "off": while on, every call is answered busy."""
        before = sheet.output().count(f"BUSY {state}")
        os.kill(sheet.proc.pid, signal.SIGUSR1)
        wait_for(lambda: sheet.output().count(f"BUSY {state}") > before, what=f"busy {state}")

    def wait_connected(self):
        """Until the plug-in's connection monitor has opened a conversation with the sheet."""
        wait_for(lambda: ("Initiate", "accept") in [(c[0], c[-1]) for c in self.calls()], 10,
                 "the plug-in connected to the sheet")

    def sync_with_sheet(self):
        """Returns once the sheet has answered every call taken before: it answers this one
        after them."""
        call = subprocess.run(["gdbus", "call", "--session", "--timeout", "120", "--dest",
                               "org.orvo.dde.Excel", "--object-path", "/org/orvo/dde", "--method",
                               "org.orvo.dde.Server.Initiate", "System"],
                              env=self.env, capture_output=True, timeout=150)
        self.assertEqual(call.returncode, 0, call.stderr)

    def work(self):
        """What the sheet did, in order: ("P", record) for each poke it took, ("M", record)
        for each macro it ran, the record being the one poked last before it."""
        work = []
        last = None
        for method, _topic, _item, data, _answer in self.calls():
            if method == "Poke":
                last = record_of(data)
                work.append(("P", last))
            elif method == "Execute":
                work.append(("M", last))
        return work

    def pokes(self):
        """(row, record, answer) of every poke the sheet took, in order."""
        pokes = []
        for method, _topic, item, data, answer in self.calls():
            if method == "Poke":
                row = int(item.split("C")[0][1:])  # R<row>C1:R<row>C3
                pokes.append((row, record_of(data), answer))
        return pokes

    def sheet(self):
        """Row -> record: what the sheet holds after every poke it accepted."""
        rows = {}
        for row, record, answer in self.pokes():
            if answer == "accept":
                rows[row] = record
        return rows
