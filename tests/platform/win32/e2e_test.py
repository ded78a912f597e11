"""End to end under Wine: the plug-in orvo-dde-excel.exe, a fake Excel that answers DDE and
logs every poke and command, the host simulator sending records over loopback TCP, and a
local DDE client sending a command on the topic VESTRAL, and the icon's mouse messages as
the notification area sends them. The fake Excel answers busy while the file `busy` in
the test's folder exists, and hangs for the seconds written into the file `hang`.

Run by CTest with WINEPREFIX set to the build's prefix; the paths come as arguments:
    e2e_test.py WINE PLUGIN_EXE FAKE_EXCEL_EXE DDE_EXECUTE_EXE WINDOW_PROBE_EXE HOST_SIM SCREENSHOTS
                WINDOW_PING_EXE WINDOW_CLOSE_EXE
"""

import os
import pathlib
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest

WINE, PLUGIN, FAKE_EXCEL, DDE_EXECUTE, WINDOW_PROBE, HOST_SIM, SCREENSHOTS, WINDOW_PING, WINDOW_CLOSE = \
    sys.argv[1:10]
PREFIX = pathlib.Path(os.environ["WINEPREFIX"])
DRIVE_C = PREFIX / "drive_c"
COMMAND_PREFIX = bytes([221, 254]) + b"ORVOP" + bytes([1, 254, 222])
CRLF = "\r\n"
CAPTION = "Orvo DDE Excel (plugin)   Version: 1.0Q"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, timeout, what):
    """Polls `condition` until it returns a true value; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False



def end_all(processes):
    """Asks every process to end, then kills those that have not within 10 s."""
    for process in processes:
        process.terminate()
    for process in processes:
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()

class ExcelAndPlugin(unittest.TestCase):
    """The fake Excel and one named copy of the plug-in, each in its own folder."""

    excel_options = []  # more arguments for the fake Excel

    def settings(self):
        """The plug-in's settings file, one line each."""
        return [f"C:\\{self.folder.name}\\", "Book1.xls", "Sheet1", "1", "65536", "1", " 1 ", " 1 ",
                "0.0.0.0", str(self.port), " 0", "COLUMN", "ROW", " 0 ", " 0 ", "Macro1"]

    def setUp(self):
        self.instance = f"E2E{os.getpid()}"
        self.port = free_port()
        self.folder = DRIVE_C / f"OrvoE2E{os.getpid()}"
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir()
        (self.folder / "Book1.xls").write_bytes(b"workbook")
        self.topic = f"C:\\{self.folder.name}\\[Book1.xls]Sheet1"
        self.config = DRIVE_C / f"Glimmerstation.CFG_{self.instance}"
        shutil.rmtree(self.config, ignore_errors=True)
        self.config.mkdir()
        (self.config / "DDE_Ethernet.cfg").write_bytes((CRLF.join(self.settings()) + CRLF).encode("latin-1"))

        self.log = self.folder / "excel.log"
        self.busy_flag = self.folder / "busy"
        self.hang_file = self.folder / "hang"
        self.processes = []
        self.excel = self.start([WINE, FAKE_EXCEL, "--topic", self.topic,
                                 "--log", f"C:\\{self.folder.name}\\excel.log", "--seconds", "120",
                                 "--busy-while", f"C:\\{self.folder.name}\\busy",
                                 "--hang-file", f"C:\\{self.folder.name}\\hang", *self.excel_options])
        wait_for(lambda: self.log.exists() and self.log.read_bytes().startswith(b"READY"), 60,
                 "the fake Excel")
        self.start_plugin()

    def start_plugin(self):
        self.plugin = self.start([WINE, PLUGIN, f"/#{self.instance}#"])
        wait_for(lambda: listening(self.port), 60, "the plug-in to listen")

    def tearDown(self):
        end_all(self.processes)
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.config, ignore_errors=True)

    def start(self, command):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def row_file(self):
        """The row file's bytes; None until it is written."""
        try:
            return (self.folder / "Book1.POS").read_bytes()
        except OSError:
            return None

    def excel_lines(self):
        return self.log.read_bytes().decode("latin-1").splitlines()[1:]

    def settled(self):
        """Waits until the journal holds an answer for every record in it: nothing is on its
        way or waits, so nothing more will be sent."""
        wait_for(lambda: unanswered_in_journal(self.config / "DDE_Journal.txt") == 0, 30,
                 "every record answered")


class PluginEndToEnd(ExcelAndPlugin):

    def test_records_reach_excel_and_commands_reach_the_host(self):
        # Two records from the host: the second holds a TAB, so it fills one cell more.
        sent = subprocess.run([HOST_SIM, "--port", str(self.port)], input=b"A1\nB2\tC3\n",
                              capture_output=True, timeout=60)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        wait_for(lambda: sum(line.startswith("EXECUTE") for line in self.excel_lines()) == 2, 30,
                 "both records in Excel")
        lines = self.excel_lines()

        stamp = r"\t[^\t]+\t\d\d:\d\d:\d\d"  # the date in the user's format, the time
        accepted = [line for line in lines if line.startswith("POKE ")]
        self.assertEqual(len(accepted), 2, lines)
        self.assertRegex(accepted[0], "^" + re.escape(f"POKE {self.topic}|R1C1:R1C3|A1") + stamp + "$")
        self.assertRegex(accepted[1], "^" + re.escape(f"POKE {self.topic}|R2C1:R2C4|B2\tC3") + stamp + "$")
        # "All" pokes English first; Excel takes it, so the other notations are not tried.
        refused = [line.split("|")[1] for line in lines if line.startswith("REFUSED ")]
        self.assertEqual(refused, [])
        self.assertEqual([line for line in lines if line.startswith("EXECUTE")],
                         ['EXECUTE System|[RUN("Macro1")]'] * 2)
        # The row cursor moved on and was written beside the workbook.
        wait_for(lambda: (self.folder / "Book1.POS").read_bytes() == b"3\r\n", 10, "the row file")

        # A local DDE client's command reaches the connected host behind the prefix. A
        # command sent before the plug-in took the new connection is lost, so try again.
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as host:
            host.settimeout(2)
            received = b""
            for _ in range(10):
                answered = subprocess.run([WINE, DDE_EXECUTE, "orvo-dde-excel", "VESTRAL", "HELLO HOST"],
                                          capture_output=True, timeout=60)
                self.assertEqual(answered.returncode, 0, "the plug-in acknowledges the command")
                try:
                    received = host.recv(64)
                except socket.timeout:
                    continue
                break
            self.assertEqual(received, COMMAND_PREFIX + b"HELLO HOST")

        # The window's topic is the only one it serves.
        other = subprocess.run([WINE, DDE_EXECUTE, "orvo-dde-excel", "OTHER", "x"], capture_output=True,
                               timeout=60)
        self.assertEqual(other.returncode, 2)

    def test_records_sent_while_excel_is_busy_land_once_in_order_in_their_rows(self):
        self.busy_flag.write_bytes(b"")
        records = [f"K{n}" for n in range(1, 6)]
        sent = subprocess.run([HOST_SIM, "--port", str(self.port)],
                              input="".join(r + "\n" for r in records).encode(),
                              capture_output=True, timeout=60)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        # The row cursor moves at reception, busy or not.
        wait_for(lambda: self.row_file() == b"6\r\n", 30, "the row file")
        wait_for(lambda: any(line.startswith("BUSY ") for line in self.excel_lines()), 30,
                 "Excel to answer busy")
        self.assertFalse([line for line in self.excel_lines() if line.startswith("POKE ")])

        self.busy_flag.unlink()
        wait_for(lambda: sum(line.startswith("EXECUTE") for line in self.excel_lines()) >= len(records),
                 60, "the kept records and their macro commands")
        self.settled()
        lines = self.excel_lines()
        stamp = r"\t[^\t]+\t\d\d:\d\d:\d\d"
        accepted = [line for line in lines if line.startswith("POKE ")]
        self.assertEqual(len(accepted), len(records), lines)
        for row, (line, record) in enumerate(zip(accepted, records), start=1):
            self.assertRegex(line, "^" + re.escape(f"POKE {self.topic}|R{row}C1:R{row}C3|{record}") + stamp + "$")
        self.assertEqual([line for line in lines if line.startswith("EXECUTE")],
                         ['EXECUTE System|[RUN("Macro1")]'] * len(records))

    def test_while_excel_hangs_the_window_answers_and_records_land_after_it_in_order(self):
        stamp = r"\t[^\t]+\t\d\d:\d\d:\d\d"
        executes = lambda: sum(line.startswith("EXECUTE") for line in self.excel_lines())
        sent = subprocess.run([HOST_SIM, "--port", str(self.port)], input=b"K1\n",
                              capture_output=True, timeout=60)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        wait_for(lambda: executes() == 1, 30, "the first record and its macro")

        # A local client holds a conversation with the window, to send a command during the
        # hang: opening one asks every window, Excel's too, and would wait for it.
        go = self.folder / "go"
        command = subprocess.Popen([WINE, DDE_EXECUTE, "orvo-dde-excel", "VESTRAL", "DURING",
                                    "--when", f"C:\\{self.folder.name}\\go"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.processes.append(command)
        self.assertEqual(command.stdout.readline().strip(), b"connected")

        # The window is asked to answer all through the hang and a little after it.
        ping = subprocess.Popen([WINE, WINDOW_PING, f"{CAPTION}_{self.instance}", "14"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.processes.append(ping)
        self.hang_file.write_bytes(b"8")
        wait_for(lambda: "HANG 8" in self.excel_lines(), 10, "Excel to hang")

        records = [f"K{n}" for n in range(2, 7)]
        sent = subprocess.run([HOST_SIM, "--port", str(self.port)],
                              input="".join(r + "\n" for r in records).encode(),
                              capture_output=True, timeout=60)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        # Received while Excel hangs: the row cursor moves at reception.
        wait_for(lambda: self.row_file() == b"7\r\n", 5, "the row file to move")
        self.assertNotIn("AWAKE", self.excel_lines(), "the records were taken during the hang")

        go.write_bytes(b"")
        self.assertIn(command.wait(timeout=60), (0, 1), "the window's source answers")
        self.assertNotIn("AWAKE", self.excel_lines(), "the command was answered during the hang")
        timing = dict(item.split("=") for item in command.stdout.read().decode().split())
        self.assertLess(int(timing["execute_ms"]), 1000, timing)

        self.assertEqual(ping.wait(timeout=60), 0, ping.stdout.read().decode())
        wait_for(lambda: executes() == 1 + len(records), 60, "the records after the hang")
        self.settled()
        lines = self.excel_lines()
        written = [line for line in lines if line.startswith(("POKE ", "EXECUTE"))]
        expected = []
        for row, record in enumerate(["K1"] + records, start=1):
            expected += ["^" + re.escape(f"POKE {self.topic}|R{row}C1:R{row}C3|{record}") + stamp + "$",
                         "^" + re.escape('EXECUTE System|[RUN("Macro1")]') + "$"]
        self.assertEqual(len(written), len(expected), lines)
        for line, pattern in zip(written, expected):
            self.assertRegex(line, pattern, lines)
        self.assertLess(lines.index("AWAKE"), lines.index(written[2]), "nothing landed during the hang")

    def test_icon_toggles_the_window_and_an_unnamed_copy_ends_at_once(self):
        caption = f"{CAPTION}_{self.instance}"
        pathlib.Path(SCREENSHOTS).mkdir(exist_ok=True)
        shown_state = "visible=1 topmost=1 tasklist=0"  # in front, above the others, out of the task list
        shown = subprocess.run([WINE, WINDOW_PROBE, caption, shown_state,
                                str(pathlib.Path(SCREENSHOTS) / "program_shown.bmp")],
                               capture_output=True, timeout=60)
        self.assertEqual((shown.returncode, shown.stdout.decode().strip()), (0, shown_state),
                         "the window came up")
        hidden_state = "visible=0 topmost=1 tasklist=1"
        hidden = subprocess.run([WINE, WINDOW_PROBE, caption, hidden_state], capture_output=True,
                                timeout=60)
        self.assertEqual((hidden.returncode, hidden.stdout.decode().strip()), (0, hidden_state),
                         "the window went back to the icon")

        # A copy without a name beside a running copy ends before touching any file.
        default_config = DRIVE_C / "Glimmerstation.CFG"
        existed = default_config.exists()
        unnamed = subprocess.run([WINE, PLUGIN], capture_output=True, timeout=60)
        self.assertEqual(unnamed.returncode, 0)
        self.assertEqual(default_config.exists(), existed)


ACCEPTED_POKE = re.compile(r"^POKE [^|]*\|R(\d+)C1:R\d+C1\|(\d+)$")
MACRO = 'EXECUTE System|[RUN("Macro1")]'
IN_FLIGHT = 64  # the most records the plug-in has on their way at once


def unanswered_in_journal(path):
    """The records in the plug-in's journal that have no answer entry; None without a journal.
    Each entry is a line "<kind> <number> <length> <check> <payload>": kind R a record, kind A
    the answer for the records from <number> to the number in its payload."""
    try:
        lines = path.read_bytes().split(b"\n")[:-1]  # what follows the last line end is torn
    except OSError:
        return None
    records, answered = set(), set()
    for fields in (line.split(b" ", 4) for line in lines):
        if fields[0] == b"R":
            records.add(int(fields[1]))
        elif fields[0] == b"A":
            answered.update(range(int(fields[1]), int(fields[4]) + 1))
    return len(records - answered)


class BusySpells:
    """Makes the fake Excel busy now and then (100 ms in every 250) while it is entered."""

    def __init__(self, flag):
        self.flag = flag
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.done.is_set():
            self.flag.write_bytes(b"")
            self.done.wait(0.1)
            self.flag.unlink()
            self.done.wait(0.15)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *failure):
        self.done.set()
        self.thread.join()


class ExactDelivery(ExcelAndPlugin):
    """Every record reaches its own row exactly once in effect, in the order received, followed
    by its macro: a kill, a stop and busy spells change only when. The host sends generated
    records, record k being the number k; one notation, no date or time, so that a cell
    holds the record alone."""

    last_row = 65536
    macro = ""

    def settings(self):
        return [f"C:\\{self.folder.name}\\", "Book1.xls", "Sheet1", "1", str(self.last_row), "1", " 0 ",
                " 0 ", "0.0.0.0", str(self.port), " 1", "COLUMN", "ROW", " 0 ", " 0 ", self.macro]

    def send(self, count, rate=0):
        sent = subprocess.run([HOST_SIM, "--port", str(self.port), "--count", str(count), "--rate", str(rate)],
                              capture_output=True, timeout=60)
        self.assertEqual(sent.returncode, 0, sent.stderr)

    def landed(self):
        """(row, record number) of each poke that Excel took, in the order it took them."""
        return [(int(m[1]), int(m[2])) for m in map(ACCEPTED_POKE.match, self.excel_lines()) if m]

    def received(self):
        """How many records the plug-in took from the host: the row file names the next row."""
        return int(self.row_file().decode().strip()) - 1

    def pokes_and_macros(self):
        """(row, record number) of each poke Excel took and each macro it ran, in its order."""
        return [(int(m[1]), int(m[2])) if m else line
                for line, m in ((line, ACCEPTED_POKE.match(line)) for line in self.excel_lines())
                if m or line == MACRO]

    @staticmethod
    def each_record_then_its_macro(count):
        return [step for record in range(1, count + 1) for step in ((record, record), MACRO)]



class KilledOrClosedInABurst(ExactDelivery):
    def test_a_killed_copy_sends_again_at_most_the_calls_that_were_in_flight(self):
        host = self.start([HOST_SIM, "--port", str(self.port), "--count", "3000"])
        wait_for(lambda: len(self.landed()) >= 300, 30, "Excel to take records")
        self.plugin.kill()  # kill -9 of the Wine process: no code of the program runs
        self.plugin.wait(timeout=10)
        host.wait(timeout=10)
        before = self.landed()
        received = self.received()
        self.assertLess(len(before), received, "killed while records were on their way")

        self.start_plugin()
        wait_for(lambda: {row for row, _ in self.landed()} >= set(range(1, received + 1)), 30,
                 "every record received in its row")
        self.settled()
        landed = self.landed()
        self.assertEqual(sorted(set(landed)), [(row, row) for row in range(1, received + 1)],
                         "each record in its own row, nothing else")
        again = [row for row, _ in landed[len(before):] if row <= before[-1][0]]
        self.assertLessEqual(len(again), IN_FLIGHT, "taken records sent again")
        self.assertTrue(all(row > before[-1][0] - IN_FLIGHT for row in again), again)

    def test_a_closed_copy_sends_nothing_again(self):
        self.send(200)
        wait_for(lambda: len(self.landed()) >= 200, 30, "the records in Excel")
        self.settled()
        closed = subprocess.run([WINE, WINDOW_CLOSE, f"{CAPTION}_{self.instance}"], timeout=60)
        self.assertEqual(closed.returncode, 0, "the window was found")
        self.assertEqual(self.plugin.wait(timeout=20), 0)

        # The new copy sends what it found waiting before a record that comes after it.
        self.start_plugin()
        sent = subprocess.run([HOST_SIM, "--port", str(self.port)], input=b"201\n", capture_output=True,
                              timeout=60)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        wait_for(lambda: (201, 201) in self.landed(), 30, "the new record")
        self.settled()
        self.assertEqual(self.landed(), [(row, row) for row in range(1, 202)])


class BusySpellsOverAWrappingRange(ExactDelivery):
    last_row = 4

    def test_every_record_lands_and_each_row_ends_with_its_newest_record(self):
        count = 40
        with BusySpells(self.busy_flag):
            self.send(count, rate=20)
            wait_for(lambda: any(line.startswith("BUSY ") for line in self.excel_lines()), 10,
                     "Excel to answer busy")
        wait_for(lambda: {record for _, record in self.landed()} == set(range(1, count + 1)), 30,
                 "every record in Excel")
        self.settled()
        landed = self.landed()
        row_of = lambda record: (record - 1) % self.last_row + 1
        self.assertTrue(all(row == row_of(record) for row, record in landed), landed)
        final = {row: record for row, record in landed}
        self.assertEqual(final, {row: count - self.last_row + row for row in range(1, self.last_row + 1)})
        # Where a record came again after a busy answer, the newer ones of its row came again
        # after it: the last landing of each record is in the order received.
        last_landing = {record: n for n, (_, record) in enumerate(landed)}
        for row in range(1, self.last_row + 1):
            records = [record for record in range(1, count + 1) if row_of(record) == row]
            self.assertEqual(sorted(records, key=last_landing.get), records, landed)


class MacroAfterItsRecord(ExactDelivery):
    macro = "Macro1"

    def test_each_macro_runs_once_after_its_record_never_before(self):
        count = 12
        with BusySpells(self.busy_flag):
            self.send(count, rate=10)
            wait_for(lambda: any(line.startswith("BUSY ") for line in self.excel_lines()), 10,
                     "Excel to answer busy")
        wait_for(lambda: self.excel_lines().count(MACRO) >= count, 30, "every record and its macro")
        self.settled()
        self.assertEqual(self.pokes_and_macros(), self.each_record_then_its_macro(count))


class SlowMacroAfterItsRecord(ExactDelivery):
    """Excel runs the third macro for 4.5 s before it answers, longer than a poke may take:
    the plug-in waits for it, and sends nothing twice."""
    macro = "Macro1"
    excel_options = ["--macro", "3:4500"]

    def test_every_poke_and_every_macro_once_in_order(self):
        count = 6
        self.send(count)
        wait_for(lambda: self.excel_lines().count(MACRO) >= count, 60, "every record and its macro")
        self.settled()
        self.assertEqual(self.pokes_and_macros(), self.each_record_then_its_macro(count))


def write_settings(config, port):
    config.mkdir()
    settings = ["C:\\", "Book1.xls", "Sheet1", "1", "65536", "1", " 0 ", " 0 ", "0.0.0.0",
                str(port), " 0", "COLUMN", "ROW", " 0 ", " 0 ", ""]
    (config / "DDE_Ethernet.cfg").write_bytes((CRLF.join(settings) + CRLF).encode("latin-1"))


class CommandLines(unittest.TestCase):
    """Every text on the command line but the instance name /#NAME# is ignored: each copy
    runs as its instance (it listens on the port of that instance's settings). Without a
    desktop the program cannot make its window: it says so and ends, it does not crash."""

    def setUp(self):
        # The unnamed copy's settings folder is the machine's own: keep what is there.
        self.default_config = DRIVE_C / "Glimmerstation.CFG"
        self.kept = DRIVE_C / f"Glimmerstation.CFG.kept{os.getpid()}"
        if self.default_config.exists():
            self.default_config.rename(self.kept)

    def tearDown(self):
        shutil.rmtree(self.default_config, ignore_errors=True)
        if self.kept.exists():
            self.kept.rename(self.default_config)

    def run_copy(self, arguments, config):
        port = free_port()
        write_settings(config, port)
        try:
            copy = subprocess.Popen([WINE, PLUGIN, *arguments], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: listening(port) or copy.poll() is not None, 60,
                         "the copy to listen")
                self.assertIsNone(copy.poll(), f"the copy ended with status {copy.returncode}")
                self.assertTrue(listening(port))
            finally:
                copy.terminate()
                try:
                    copy.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    copy.kill()
                    copy.wait()

            without_desktop = {k: v for k, v in os.environ.items()
                               if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            ended = subprocess.run([WINE, PLUGIN, *arguments], env=without_desktop,
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            errors = ended.stderr.decode("latin-1")
            self.assertEqual(ended.returncode, 1, errors)
            self.assertIn("orvo-dde-excel: cannot create the window", errors)
            self.assertNotIn("page fault", errors)
        finally:
            shutil.rmtree(config, ignore_errors=True)

    def test_text_beside_the_instance_name_is_ignored(self):
        name = f"Cl{os.getpid()}"
        cases = [
            ([f"/#{name}#", "extra", "words"], name),
            (["extra", f"/#{name}#", "more"], name),
            (["extra"], None),
            (["extra", "words", "-x", "/"], None),
        ]
        for arguments, instance in cases:
            with self.subTest(command_line=" ".join(arguments)):
                suffix = f"_{instance}" if instance else ""
                self.run_copy(arguments, DRIVE_C / f"Glimmerstation.CFG{suffix}")


class NamedCopiesSideBySide(unittest.TestCase):
    """Two named copies, one per line: each is reached on its own DDE service name."""

    def setUp(self):
        self.processes = []
        self.folders = []
        self.ports = {}
        for line in ("A", "B"):
            instance = f"Side{os.getpid()}{line}"
            port = free_port()
            config = DRIVE_C / f"Glimmerstation.CFG_{instance}"
            shutil.rmtree(config, ignore_errors=True)
            write_settings(config, port)
            self.folders.append(config)
            self.processes.append(subprocess.Popen([WINE, PLUGIN, f"/#{instance}#"],
                                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL))
            self.ports[instance] = port
        for port in self.ports.values():
            wait_for(lambda port=port: listening(port), 60, "a copy to listen")

    def tearDown(self):
        end_all(self.processes)
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def send_until_received(self, instance, host):
        """A command sent before the copy took the new connection is lost: try again."""
        host.settimeout(2)
        for _ in range(10):
            answered = subprocess.run([WINE, DDE_EXECUTE, f"orvo-dde-excel_{instance}", "VESTRAL",
                                       f"TO {instance}"], capture_output=True, timeout=60)
            self.assertEqual(answered.returncode, 0, f"orvo-dde-excel_{instance} answers")
            try:
                return host.recv(4096)
            except socket.timeout:
                continue
        self.fail(f"nothing reached the host of {instance}")

    def test_each_copy_is_reached_on_its_own_service_name(self):
        hosts = {instance: socket.create_connection(("127.0.0.1", port), timeout=10)
                 for instance, port in self.ports.items()}
        try:
            received = {instance: self.send_until_received(instance, host)
                        for instance, host in hosts.items()}
            # Each host got its own command, whole, perhaps more than once, and nothing else.
            for instance, host in hosts.items():
                host.settimeout(0.5)
                try:
                    while chunk := host.recv(4096):
                        received[instance] += chunk
                except socket.timeout:
                    pass
                frame = COMMAND_PREFIX + f"TO {instance}".encode()
                self.assertEqual(received[instance], frame * (len(received[instance]) // len(frame)),
                                 instance)
        finally:
            for host in hosts.values():
                host.close()

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[10:], verbosity=2)  # then the tests to run, if any
