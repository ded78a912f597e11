"""End to end under Wine: the plug-in orvo-dde-excel.exe, a fake Excel that answers DDE and
logs every poke and command, the host simulator sending records over loopback TCP, and a
local DDE client sending a command on the topic VESTRAL, and the icon's mouse messages as
the notification area sends them. The fake Excel answers busy while the file `busy` in
the test's folder exists, and hangs for the seconds written into the file `hang`.

Run by CTest with WINEPREFIX set to the build's prefix; the paths come as arguments:
    e2e_test.py WINE PLUGIN_EXE FAKE_EXCEL_EXE DDE_EXECUTE_EXE WINDOW_PROBE_EXE HOST_SIM SCREENSHOTS
                WINDOW_PING_EXE
"""

import os
import pathlib
import re
import shutil
import socket
import subprocess
import sys
import time
import unittest

WINE, PLUGIN, FAKE_EXCEL, DDE_EXECUTE, WINDOW_PROBE, HOST_SIM, SCREENSHOTS, WINDOW_PING = sys.argv[1:9]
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

class PluginEndToEnd(unittest.TestCase):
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
        settings = [f"C:\\{self.folder.name}\\", "Book1.xls", "Sheet1", "1", "65536", "1", " 1 ", " 1 ",
                    "0.0.0.0", str(self.port), " 0", "COLUMN", "ROW", " 0 ", " 0 ", "Macro1"]
        (self.config / "DDE_Ethernet.cfg").write_bytes((CRLF.join(settings) + CRLF).encode("latin-1"))

        self.log = self.folder / "excel.log"
        self.busy_flag = self.folder / "busy"
        self.hang_file = self.folder / "hang"
        self.processes = []
        self.excel = self.start([WINE, FAKE_EXCEL, "--topic", self.topic,
                                 "--log", f"C:\\{self.folder.name}\\excel.log", "--seconds", "120",
                                 "--busy-while", f"C:\\{self.folder.name}\\busy",
                                 "--hang-file", f"C:\\{self.folder.name}\\hang"])
        wait_for(lambda: self.log.exists() and self.log.read_bytes().startswith(b"READY"), 60,
                 "the fake Excel")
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

    def connects_after_last_execute(self):
        """Conversations that Excel opened after the last command it ran."""
        lines = self.excel_lines()
        last = max((n for n, line in enumerate(lines) if line.startswith("EXECUTE")), default=-1)
        return sum(line.startswith("CONNECT ") for line in lines[last + 1:])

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
        # "All" tries the French, German-speaking and German notations too; Excel refuses them.
        refused = [line.split("|")[1] for line in lines if line.startswith("REFUSED ")]
        self.assertEqual(refused, ["L1C1:L1C3", "R1K1:R1K3", "Z1S1:Z1S3",
                                   "L2C1:L2C4", "R2K1:R2K4", "Z2S1:Z2S4"])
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
        # Two monitor ticks after the last command, each a conversation opened: whatever
        # the plug-in still had to send would have come by then.
        wait_for(lambda: self.connects_after_last_execute() >= 2, 30, "two monitor ticks")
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
        time.sleep(3)  # two monitor ticks: nothing more may come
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
    unittest.main(argv=sys.argv[:1], verbosity=2)
