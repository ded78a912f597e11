"""End to end: every record reaches its own row exactly once in effect, in the order
received, followed by its macro; a kill, a closed workbook, busy spells, a full disk, a
second copy of an instance and a former workbook change only when, never whether or what."""

import collections
import os
import signal
import subprocess
import sys
import time
import unittest
import zlib

from harness import BIN, free_port, port_listening, settings_lines, wait_for
from scripted_sheet import ScriptedSheetCase, record_of
from test_program import ProgramCase

CONFIG = "C:\\Glimmerstation.CFG"
IN_FLIGHT_WINDOW = 64
MACRO = "Totals"
BUSY = "org.orvo.dde.Error.Busy"  # as the scripted sheet logs it


def journal_entries(data):
    """(kind, number, payload) of every line of a journal; fails on a line that is not
    a whole, intact entry (a torn or glued line fails its length or its check)."""
    entries = []
    for line in data.split(b"\n")[:-1] if data else []:
        kind, number, length, check, payload = line.split(b" ", 4)
        header = b" ".join((kind, number, length)) + b" "
        assert int(length) == len(payload), f"length of {line[:80]!r}"
        assert int(check, 16) == zlib.crc32(payload, zlib.crc32(header)), f"check of {line[:80]!r}"
        entries.append((kind.decode(), int(number), payload))
    assert data.endswith(b"\n") or not data, "a torn last line"
    return entries


def recorded(entries, text):
    """Whether a record entry holds `text`."""
    return any(kind == "R" and text.encode("latin-1") in payload for kind, _n, payload in entries)


class ExactDeliveryCase(ScriptedSheetCase):
    def config_folder(self, instance=""):
        return self.drive.path(CONFIG + instance)

    def journal(self, instance=""):
        path = self.config_folder(instance) / "DDE_Journal.txt"
        return path.read_bytes() if path.exists() else b""

    def toggle_absent(self, sheet, state):
        before = sheet.output().count(f"ABSENT {state}")
        os.kill(sheet.proc.pid, signal.SIGUSR2)
        wait_for(lambda: sheet.output().count(f"ABSENT {state}") > before, what=f"absent {state}")

    def accepted_records(self):
        """Record -> how many times the sheet accepted a poke of it."""
        return collections.Counter(record for _row, record, answer in self.pokes() if answer == "accept")


class KillTest(ExactDeliveryCase):
    def test_a_kill_in_a_burst_pokes_again_at_most_the_calls_in_flight(self):
        self.drive.write_settings(settings_lines(self.port))
        self.start_scripted_sheet()
        plugin = self.start_plugin()
        host = self.start([str(BIN / "orvo-host-sim"), "--port", str(self.port), "--count", "6000",
                           "--rate", "3000"], "host")
        wait_for(lambda: len(self.pokes()) >= 1500, 30, "the sheet taking the burst")
        plugin.stop(signal.SIGKILL)
        host.proc.wait(timeout=30)
        taken_before = len(self.accepted_records())

        self.start_plugin()
        self.send("after")
        wait_for(lambda: "after" in self.accepted_records(), 30, "the record after the restart")
        accepted = self.accepted_records()
        kept = len(accepted) - 1
        self.assertGreaterEqual(kept, taken_before)
        # Record k goes into row k: the sheet holds every record kept, each in its own row,
        # and "after" below them. The kill may have left one row taken but its record not
        # yet kept (as if it had not been received).
        sheet = self.sheet()
        after_row = next(row for row, record in sheet.items() if record == "after")
        self.assertIn(after_row, (kept + 1, kept + 2))
        del sheet[after_row]
        self.assertEqual({row: int(record) for row, record in sheet.items()},
                         {k: k for k in range(1, kept + 1)})
        again = sum(accepted.values()) - len(accepted)
        print(f"\n{again} records poked again after a kill in a burst", file=sys.stderr)
        self.assertLessEqual(again, IN_FLIGHT_WINDOW)

    def test_a_stop_pokes_nothing_again(self):
        self.drive.write_settings(settings_lines(self.port))
        self.start_scripted_sheet()
        plugin = self.start_plugin()
        host = self.start([str(BIN / "orvo-host-sim"), "--port", str(self.port), "--count", "500"], "host")
        host.proc.wait(timeout=30)
        wait_for(lambda: len(self.accepted_records()) == 500, 30, "the burst in the sheet")
        plugin.stop(signal.SIGTERM)

        self.start_plugin()
        self.send("after")
        wait_for(lambda: "after" in self.accepted_records(), 30, "the record after the restart")
        accepted = self.accepted_records()
        self.assertEqual(len(accepted), 501)
        self.assertEqual([record for record, count in accepted.items() if count > 1], [])


class BusySpellsTest(ExactDeliveryCase):
    """1,500 records into rows 1 to 6, through a few spells of busy answers. The last
    records meet a busy answer with the records behind them on their way, some of them
    into the same row: a record that went again after them would leave an older text there."""

    COUNT = 1500
    ROWS = 6
    TAIL = 2 * ROWS

    def model(self, count):
        return {(k - 1) % self.ROWS + 1: k for k in range(count - self.ROWS + 1, count + 1)}

    def wait_model(self, count):
        wait_for(lambda: {row: int(record) for row, record in self.sheet().items()} == self.model(count),
                 60, f"the newest of {count} records in every row")

    def run_burst(self, macro, *busy_calls):
        lines = settings_lines(self.port, macro=macro)
        lines[3], lines[4] = "1", str(self.ROWS)
        self.drive.write_settings(lines)
        script = []
        for call in busy_calls:
            script += ["--answer", f"{call}=busy"]
        sheet = self.start_scripted_sheet(*script)
        self.start_plugin()
        burst = self.COUNT - self.TAIL
        host = self.start([str(BIN / "orvo-host-sim"), "--port", str(self.port), "--count", str(burst)],
                          "host")
        host.proc.wait(timeout=60)
        self.wait_model(burst)

        sheet.stop()
        openings = self.openings()
        self.start_scripted_sheet("--answer", "Poke#1=busy")
        # The plug-in keeps its conversation: the tail waits until the monitor has opened one
        # with the new sheet, so that its first poke meets the busy answer with the rest on
        # their way behind it.
        wait_for(lambda: self.openings() > openings, 10, "the conversation with the new sheet")
        self.send(*[f"{k:010d}" for k in range(burst + 1, self.COUNT + 1)])
        every = set(range(1, self.COUNT + 1))
        wait_for(lambda: {int(record) for record in self.accepted_records()} == every, 60, "every record")
        self.wait_model(self.COUNT)
        for row, record, _answer in self.pokes():
            self.assertEqual(row, (int(record) - 1) % self.ROWS + 1, "each record in its own row")

    def openings(self):
        return sum(1 for call in self.calls() if call[0] == "Initiate" and call[-1] == "accept")

    def test_every_record_lands_and_the_sheet_ends_as_the_model(self):
        spells = [range(200, 204), range(700, 702), range(1200, 1206)]
        self.run_burst("", *[f"Poke#{n}" for spell in spells for n in spell])
        self.assertIn(BUSY, {answer for _row, _record, answer in self.pokes()})
        # The case the tail is for: a newer record into the busy record's row was taken first.
        taken = [int(record) for _row, record, answer in self.pokes() if answer == "accept"]
        first_of_tail = self.COUNT - self.TAIL + 1
        self.assertIn(first_of_tail + self.ROWS, taken[:taken.index(first_of_tail)])

    def test_each_macro_runs_once_after_its_record(self):
        spells = [f"Poke#{n}" for n in range(300, 303)] + [f"Execute#{n}" for n in range(900, 904)]
        self.run_burst(MACRO, *spells)
        # Accepted calls alternate: record k's poke, then its macro, then record k + 1.
        last_record = None
        runs = []
        for method, _topic, _item, data, answer in self.calls():
            if answer != "accept":
                continue
            if method == "Poke":
                last_record = int(record_of(data))
            elif method == "Execute":
                self.assertIn(MACRO, data)
                runs.append(last_record)
        self.assertEqual(runs, list(range(1, self.COUNT + 1)))
        self.assertIn(BUSY, [answer for method, *_call, answer in self.calls() if method == "Execute"])


class FullDiskTest(ExactDeliveryCase):
    """The configuration folder on a small file system that fills up, then empties."""

    def setUp(self):
        super().setUp()
        folder = self.config_folder()
        folder.mkdir(parents=True)
        mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0700", "tmpfs", str(folder)],
                               capture_output=True)
        if mount.returncode != 0:
            self.skipTest(f"cannot mount a small file system: {mount.stderr.decode().strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", str(folder)], check=True)
        # No floor of free space: the journal's writes themselves fail.
        (folder / "access.cfg").write_text("journal_free_floor_mib=0\n")
        self.filler = folder / "filler"

    def fill(self):
        with open(self.filler, "wb", buffering=0) as filler:
            try:
                while True:
                    filler.write(b"\0" * 4096)
            except OSError:
                pass  # full

    def test_records_are_delivered_while_the_journal_cannot_be_written(self):
        told = "Records cannot be written to"
        self.drive.write_settings(settings_lines(self.port))
        sheet = self.start_scripted_sheet()
        plugin = self.start_plugin()
        self.send("before")
        wait_for(lambda: self.sheet() == {1: "before"}, 30, "the first record")

        self.fill()
        full = [f"full {n} " + "x" * 500 for n in range(1, 41)]
        self.send(*full)
        model = {n: record.split(" x")[0] for n, record in enumerate(["before", *full], start=1)}
        wait_for(lambda: {row: r.split(" x")[0] for row, r in self.sheet().items()} == model, 30,
                 "the records sent while the disk is full")
        wait_for(lambda: told in plugin.output(), what="the write error on standard error")
        journal_entries(self.journal())
        self.send("still full")
        wait_for(lambda: 42 in self.sheet(), 30, "the next record while the disk is full")

        self.filler.unlink()
        wait_for(lambda: "again." in plugin.output(), what="the journal written again")
        self.assertEqual(plugin.output().count(told), 1, plugin.output())
        # Records that wait now are kept: a kill loses none of them.
        self.toggle_absent(sheet, "on")
        self.send("kept 1", "kept 2")
        wait_for(lambda: recorded(journal_entries(self.journal()), "kept 2"),
                 what="the records in the journal")
        plugin.stop(signal.SIGKILL)
        self.toggle_absent(sheet, "off")
        self.start_plugin()
        wait_for(lambda: self.sheet().get(43) == "kept 1" and self.sheet().get(44) == "kept 2", 30,
                 "the kept records after the restart")
        journal_entries(self.journal())


    def test_nothing_delivered_while_the_journal_cannot_be_written_goes_again(self):
        """Records kept, then delivered with their macros while the disk is full; room comes
        back for their answers but not for the records waiting in memory meanwhile; a stop,
        room for all, a restart."""
        self.drive.write_settings(settings_lines(self.port, macro=MACRO))
        sheet = self.start_scripted_sheet()
        self.toggle_absent(sheet, "on")
        plugin = self.start_plugin()
        kept = [f"kept {k:03d} " + "x" * 300 for k in range(1, 61)]
        self.send(*kept)
        wait_for(lambda: recorded(journal_entries(self.journal()), kept[-1][:8]),
                 what="the records in the journal")

        room = self.filler.with_name("room")
        room.write_bytes(b"\0" * (64 << 10))
        self.fill()
        full = "full 061 " + "z" * 5000
        self.send(full)
        wait_for(lambda: "Records cannot be written to" in plugin.output(), what="the write error")
        self.toggle_absent(sheet, "off")
        wait_for(lambda: [kind for kind, _record in self.work()].count("M") == len(kept) + 1, 30,
                 "the records and their macros while the disk is full")

        self.toggle_absent(sheet, "on")
        held = [f"held {k:03d} " + "y" * 2000 for k in range(62, 122)]
        self.send(*held)
        room.unlink()
        # The answers fit in the room; the records waiting in memory do not.
        wait_for(lambda: any(kind == "A" for kind, _n, _p in journal_entries(self.journal())), 10,
                 "the answers written in the room")
        plugin.stop(signal.SIGTERM)
        self.assertIn("60 waiting records could not be kept and are lost (rows 62 to 121)",
                      plugin.output())
        self.assertNotIn("will be sent again", plugin.output())

        self.filler.unlink()
        self.toggle_absent(sheet, "off")
        self.start_plugin()
        self.send("after")
        wait_for(lambda: "after" in self.accepted_records(), 30, "the record after the restart")
        self.sync_with_sheet()
        names = [record[:8] for record in kept] + [full[:8], "after"]
        self.assertEqual([(kind, record[:8]) for kind, record in self.work()],
                         [(kind, name) for name in names for kind in ("P", "M")],
                         "each record once, followed by its macro once")


class OneCopyPerInstanceTest(ExactDeliveryCase):
    """An instance runs one copy at a time: a second copy of /#Line2#, say from the autostart
    and by hand, ends at once; two copies would write the same rows from one row file."""

    NAME = "/#Line2#"
    INSTANCE = "_Line2"

    def setUp(self):
        super().setUp()
        self.drive.write_settings(settings_lines(self.port), instance=self.INSTANCE)

    def start_second_copy(self):
        """Starts another copy of the instance and returns its output once it has ended."""
        second = self.start([str(BIN / "orvo-dde-excel"), self.NAME], "second")
        try:
            second.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.fail("the second copy of the instance runs on:\n" + second.output())
        self.assertEqual(second.proc.returncode, 0, second.output())
        self.assertIn("a copy of the instance Line2 is already running", second.output())
        return second.output()

    def test_a_second_copy_ends_and_the_first_keeps_writing_rows_in_order(self):
        self.start_scripted_sheet()
        first = self.start_plugin(self.NAME)
        records = [f"r{k:02d}" for k in range(1, 21)]
        self.send(*records[:10])
        wait_for(lambda: len(self.sheet()) == 10, 30, "the first ten records")

        self.start_second_copy()
        self.assertIsNone(first.proc.poll(), first.output())
        self.send(*records[10:])
        wait_for(lambda: len(self.accepted_records()) == 20, 30, "the next ten records")
        self.assertEqual(self.sheet(), {k: record for k, record in enumerate(records, start=1)})
        self.assertEqual(self.accepted_records(), {record: 1 for record in records})

    def test_of_copies_started_at_once_one_runs(self):
        for attempt in range(5):
            copies = [self.start([str(BIN / "orvo-dde-excel"), self.NAME], f"copy {attempt}.{n}")
                      for n in range(2)]
            wait_for(lambda: port_listening(self.port) or
                     all(copy.proc.poll() is not None for copy in copies), 20, "a copy to listen")
            wait_for(lambda: any(copy.proc.poll() is not None for copy in copies), 20,
                     "the other copy to end")
            ended = [copy for copy in copies if copy.proc.poll() is not None]
            self.assertEqual(len(ended), 1, [copy.output() for copy in copies])
            self.assertIn("a copy of the instance Line2 is already running", ended[0].output())
            running = next(copy for copy in copies if copy.proc.poll() is None)
            running.stop(signal.SIGTERM)

    def test_records_left_by_a_copy_that_ended_go_first_into_their_own_rows(self):
        sheet = self.start_scripted_sheet()
        self.toggle_absent(sheet, "on")
        first = self.start_plugin(self.NAME)
        left = [f"left {k}" for k in range(1, 6)]
        self.send(*left)
        wait_for(lambda: recorded(journal_entries(self.journal(self.INSTANCE)), "left 5"),
                 what="the records kept in the instance's journal")
        self.start_second_copy()
        first.stop(signal.SIGTERM)

        self.start_plugin(self.NAME)
        self.toggle_absent(sheet, "off")
        new = [f"new {k}" for k in range(6, 11)]
        self.send(*new)
        wait_for(lambda: len(self.accepted_records()) == 10, 30, "every record")
        self.assertEqual(self.sheet(), {k: record for k, record in enumerate(left + new, start=1)})
        self.assertEqual([record for kind, record in self.work()], left + new)
        self.assertEqual(self.accepted_records(), {record: 1 for record in left + new})


class FormerWorkbookTest(ProgramCase):
    """A record waits for workbook A, which is closed; the settings now name workbook B."""

    def start_book_standin(self, *books):
        opened = [arg for book in books for arg in ("--open", f"C:\\Data\\{book}")]
        standin = self.start([str(BIN / "orvo-excel-standin"), *opened, "--verbose"], "standin")
        wait_for(lambda: "READY" in standin.output(), what="the stand-in")
        return standin

    @staticmethod
    def landed(standin, book, record):
        """Whether the stand-in took a poke of `record` into the workbook."""
        return any(line.startswith("POKE ") and f"[{book}]" in line and f" {record}\\t" in line
                   and line.endswith(" accepted") for line in standin.output().splitlines())

    def test_new_records_land_at_once_and_the_former_workbooks_when_it_opens(self):
        self.drive.write_settings(settings_lines(self.port, book="A.xlsx"))
        only_b = self.start_book_standin("B.xlsx")
        plugin = self.start_plugin()
        self.send("old")
        journal = self.drive.path(CONFIG + "\\DDE_Journal.txt")
        wait_for(lambda: journal.exists() and recorded(journal_entries(journal.read_bytes()), "old"),
                 what="the record kept for A")
        plugin.stop()
        self.drive.write_settings(settings_lines(self.port, book="B.xlsx"))
        self.start_plugin()

        host = self.start([str(BIN / "orvo-host-sim"), "--port", str(self.port), "--stay"], "host")
        took = []
        for n in range(1, 11):
            start = time.monotonic()
            host.proc.stdin.write(f"new {n}\n".encode())
            host.proc.stdin.flush()
            while not self.landed(only_b, "B.xlsx", f"new {n}"):
                self.assertLess(time.monotonic() - start, 10, f"new {n} in B")
                time.sleep(0.001)
            took.append(time.monotonic() - start)
        print(f"\nnew records in B after (ms): {[round(t * 1000) for t in took]}", file=sys.stderr)
        # The former workbook is tried at the monitor's pace (1.5 s): a record that waited
        # behind it would take about that long.
        self.assertLess(max(took), 0.5)
        self.assertFalse(self.landed(only_b, "A.xlsx", "old"))

        only_b.stop()
        both = self.start_book_standin("A.xlsx", "B.xlsx")
        wait_for(lambda: self.landed(both, "A.xlsx", "old"), 30, "the former workbook's record in A")
        pokes_of_b = [line for line in only_b.output().splitlines() + both.output().splitlines()
                      if line.startswith("POKE ") and "[B.xlsx]" in line]
        self.assertEqual(len(pokes_of_b), 10, pokes_of_b)


class ClosedWorkbookTest(ProgramCase):
    """The sheet program runs and answers System, but the workbook is not open."""

    def test_no_macro_runs_before_its_record_lands(self):
        self.drive.write_settings(settings_lines(self.port, macro=MACRO))
        workbook = self.drive.path("C:\\Data\\Book.xlsx")
        workbook.parent.mkdir()
        workbook.touch()  # on disk, so the connection monitor asks the sheet for it
        other = self.start([str(BIN / "orvo-excel-standin"), "--open", "C:\\Data\\Other.xlsx",
                            "--macro", MACRO, "--verbose"], "other")
        wait_for(lambda: "READY" in other.output(), what="the stand-in")
        self.start_plugin()
        self.send("one", "two")
        wait_for(lambda: self.row_file() == b"3\r\n", what="the rows of the records")
        # Nothing to wait for: no macro may run. Two ticks of the connection monitor try
        # the workbook, while System answers.
        time.sleep(4)
        self.assertNotIn("RUN", other.output())

        other.stop()
        standin = self.start_standin("--macro", MACRO, "--verbose", "--replace")
        wait_for(lambda: standin.output().count("RUN ") == 2, 30, "both macros")
        calls = []
        for line in standin.output().splitlines():
            if line.startswith("POKE "):
                calls.append("POKE " + line.split(" ", 3)[3].split("\\t")[0])
            elif line.startswith("RUN "):
                calls.append("RUN")
        self.assertEqual(calls, ["POKE one", "RUN", "POKE two", "RUN"])


class BurstTest(ProgramCase):
    """A host bursting faster than the sheet takes records, past the memory that waiting
    records may hold: the host is held back, and every record lands, in order; none is set
    aside for the sheet being merely slower."""

    COUNT = 20000
    FRAME = 4000  # bytes: 80 MB in all, more than the memory bound

    def test_every_record_of_a_burst_past_the_memory_bound_lands_in_order(self):
        self.drive.write_settings(settings_lines(self.port))
        data = self.drive.path("C:\\Data\\")
        data.mkdir(parents=True, exist_ok=True)
        (data / "Book.xlsx").write_bytes(b"")
        log = self.drive.path("C:\\sink.tsv")
        sink = self.start([str(BIN / "orvo-dde-sink"), "--log", str(log)], "sink")
        wait_for(lambda: "READY" in sink.output(), what="the sink")
        plugin = self.start_plugin()
        host = self.start([str(BIN / "orvo-host-sim"), "--port", str(self.port), "--count",
                           str(self.COUNT), "--size", str(self.FRAME)], "host")
        wait_for(lambda: f"POKES {self.COUNT} " in sink.output(), 240, "every record in the sheet")
        self.assertEqual(host.proc.wait(timeout=30), 0)
        sink.stop()

        with open(log, "rb") as pokes:
            records = [int(line.split(b"\t")[2]) for line in pokes]
        self.assertEqual(records, list(range(1, self.COUNT + 1)))
        self.assertFalse(self.drive.path(CONFIG + "\\DDE_SetAside.txt").exists())
        self.assertNotIn("set aside", plugin.output())

if __name__ == "__main__":
    unittest.main()
