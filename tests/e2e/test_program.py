"""End to end: the real plug-in, the spreadsheet stand-in and the host simulator on a
private session bus, a temporary drive root and a free port."""

import re
import signal
import socket
import subprocess
import unittest

from harness import BIN, Drive, Process, free_port, port_listening, settings_lines, wait_for

PREFIX = bytes([221, 254]) + b"ORVOP" + bytes([1, 254, 222])
DATE = re.compile(r"^\d\d/\d\d/\d\d$")  # %x in the C locale
TIME = re.compile(r"^\d\d:\d\d:\d\d$")


class ProgramCase(unittest.TestCase):
    """The programs of one test: started on demand, stopped at its end."""

    def setUp(self):
        self.drive = Drive()
        self.addCleanup(self.drive.cleanup)
        self.env = self.drive.env()
        self.env["LC_ALL"] = "C"
        self.port = free_port()
        self.processes = []

    def tearDown(self):
        for process in reversed(self.processes):
            process.stop()

    def start(self, args, name):
        process = Process(args, self.env, name)
        self.processes.append(process)
        return process

    def start_standin(self, *extra):
        standin = self.start([str(BIN / "orvo-excel-standin"), "--open", "C:\\Data\\Book.xlsx", *extra],
                             "standin")
        wait_for(lambda: "READY" in standin.output(), what="the stand-in")
        return standin

    def start_plugin(self, *args, port=None):
        plugin = self.start([str(BIN / "orvo-dde-excel"), *args], "plugin")
        wait_for(lambda: port_listening(port or self.port) or plugin.proc.poll() is not None,
                 what="the plug-in to listen")
        self.assertIsNone(plugin.proc.poll(), plugin.output())
        return plugin

    def send(self, *records, port=None):
        sim = subprocess.run([str(BIN / "orvo-host-sim"), "--port", str(port or self.port)], env=self.env,
                             input="".join(r + "\n" for r in records).encode("latin-1"),
                             capture_output=True, timeout=30)
        self.assertEqual(sim.returncode, 0, sim.stderr)

    def rows(self):
        dump = self.drive.path("C:\\Data\\Book.xlsx.Sheet1.tsv")
        if not dump.exists():
            return []
        return [line.split("\t") for line in dump.read_text(encoding="latin-1").splitlines()]

    def wait_rows(self, count):
        return wait_for(lambda: len(self.rows()) >= count and self.rows(), what=f"{count} rows")

    def row_file(self):
        # The last four characters of the name give way to ".POS": Book.xlsx gives Book..POS.
        path = self.drive.path("C:\\Data\\Book..POS")
        return path.read_bytes() if path.exists() else None


class ProgramTest(ProgramCase):
    def test_records_land_in_successive_rows_with_date_time_and_macro(self):
        self.drive.write_settings(settings_lines(self.port, macro="Totals"))
        standin = self.start_standin("--macro", "Totals")
        self.start_plugin()
        self.send("first", "12.5", "A\tB")
        rows = self.wait_rows(3)
        self.assertEqual([row[:2] for row in rows], [["1", "first"], ["2", "12.5"], ["3", "A"]])
        self.assertEqual(rows[2][2], "B")
        for row in rows:
            self.assertRegex(row[-2], DATE)
            self.assertRegex(row[-1], TIME)
        wait_for(lambda: self.row_file() == b"4\r\n", what="the row position file")
        wait_for(lambda: standin.output().count("RUN Totals") == 3, what="three macro runs")

    def execute(self, command):
        return subprocess.run(["gdbus", "call", "--session", "--dest", "org.orvo.dde.orvo_dde_excel",
                               "--object-path", "/org/orvo/dde", "--method",
                               "org.orvo.dde.Server.Execute", "VESTRAL", command],
                              env=self.env, capture_output=True, timeout=10)

    def test_command_from_a_local_client_reaches_the_host(self):
        self.drive.write_settings(settings_lines(self.port))
        self.start_plugin()
        # No host is connected: the command is lost, and the client is told so.
        wait_for(lambda: b"org.orvo.dde.Error.NotProcessed" in self.execute("b'lost'").stderr,
                 what="a command without a host answered as not processed")
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as host:
            # gdbus's b'...' sends a NUL behind the text; the command ends before it.
            # The connection may still be on its way to the plug-in: repeat until the
            # command is answered as processed.
            wait_for(lambda: self.execute("b'[Print]'").returncode == 0, what="a processed command")
            host.settimeout(2)
            received = b""
            try:
                while len(received) < 100:
                    chunk = host.recv(100)
                    if not chunk:
                        break
                    received += chunk
            except socket.timeout:
                pass
            self.assertEqual(received, PREFIX + b"[Print]")

    def snapshot(self):
        return {p: (p.read_bytes(), p.stat().st_mtime_ns) for p in self.drive.c.rglob("*") if p.is_file()}

    def test_second_unnamed_copy_ends_at_once_and_changes_nothing(self):
        self.drive.write_settings(settings_lines(self.port))
        self.start_plugin()
        before = self.snapshot()
        second = subprocess.run([str(BIN / "orvo-dde-excel")], env=self.env, capture_output=True, timeout=20)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(self.snapshot(), before)

    def test_named_copy_uses_its_own_configuration_folder(self):
        plain = self.drive.write_settings(settings_lines(self.port))
        self.start_plugin()
        other_port = free_port()
        named = self.drive.write_settings(settings_lines(other_port), instance="_Line2")
        plain_before = (plain / "DDE_Ethernet.cfg").read_bytes()
        (named / "DDE_Ethernet.cfg").unlink()
        line2 = self.start([str(BIN / "orvo-dde-excel"), "/#Line2#"], "line2")
        wait_for(lambda: (named / "DDE_Ethernet.cfg").exists(), what="the named copy's settings")
        self.assertIsNone(line2.proc.poll())
        self.assertEqual((plain / "DDE_Ethernet.cfg").read_bytes(), plain_before)

    def test_instance_name_is_read_from_the_command_line_as_given(self):
        # Qt's own options and their values stay on the line the name is read from; a name
        # typed in a UTF-8 terminal names the folder with the same letters.
        cases = [
            (["-style", "fusion", "/#Line2#"], "C", "_Line2"),
            (["-qwindowtitle", "/#Line3#"], "C", "_Line3"),
            (["/#Ligne\u00e9 \u0153#"], "C.UTF-8", "_Ligne\u00e9 \u0153"),
        ]
        # An unnamed copy would listen on a port of its own.
        unnamed_port = free_port()
        self.drive.write_settings(settings_lines(unnamed_port))
        for args, locale, suffix in cases:
            with self.subTest(args=args):
                port = free_port()
                self.drive.write_settings(settings_lines(port), instance=suffix)
                self.env["LC_ALL"] = locale
                plugin = self.start_plugin(*args, port=port)
                self.assertFalse(port_listening(unnamed_port), "the copy ran unnamed")
                plugin.stop()
                self.processes.remove(plugin)

    def test_instance_name_outside_windows_1252_is_refused(self):
        self.env["LC_ALL"] = "C.UTF-8"
        run = subprocess.run([str(BIN / "orvo-dde-excel"), "/#\u041b\u0438\u043d\u0438\u044f#"],
                             env=self.env, capture_output=True, timeout=20)
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertIn(b"Windows-1252", run.stderr)
        self.assertEqual(list(self.drive.c.iterdir()), [])

    def test_bad_instance_name_is_refused(self):
        run = subprocess.run([str(BIN / "orvo-dde-excel"), "/#../x#"], env=self.env, capture_output=True,
                             timeout=20)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn(b"orvo-dde-excel:", run.stderr)
        self.assertEqual(list(self.drive.c.iterdir()), [])

    def test_killed_plugin_loses_no_settings_and_no_row(self):
        settings = settings_lines(self.port)
        self.drive.write_settings(settings)
        self.start_standin()
        plugin = self.start_plugin()
        self.send("a", "b", "c")
        self.wait_rows(3)
        wait_for(lambda: self.row_file() == b"4\r\n", what="the row position file")
        plugin.stop(signal.SIGKILL)
        cfg = self.drive.path("C:\\Glimmerstation.CFG\\DDE_Ethernet.cfg").read_bytes()
        self.assertEqual(cfg.split(b"\r\n")[:16], [line.encode() for line in settings])
        self.start_plugin()
        self.send("d")
        rows = self.wait_rows(4)
        self.assertEqual(rows[3][:2], ["4", "d"])
        wait_for(lambda: self.row_file() == b"5\r\n", what="the next row")


if __name__ == "__main__":
    unittest.main()
