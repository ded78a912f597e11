"""End to end: several copies of the plug-in side by side on one private session bus, one
per production line. Each named copy is reachable on its own bus name; the shared name
belongs to one copy at a time and passes on when that copy ends; records from each line's
host land in that line's workbook only."""

import socket
import subprocess
import unittest

from harness import BIN, free_port, port_listening, settings_lines, wait_for
from test_program import PREFIX, ProgramCase

SHARED = "org.orvo.dde.orvo_dde_excel"

def bus_name(instance):
    return SHARED + "_" + instance

class Copy:
    """One running copy: its process, its port and the host connected to it."""

    def __init__(self, process, port):
        self.process = process
        self.port = port
        self.host = None
        self.received = b""

    def connect_host(self):
        self.host = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.host.settimeout(0.2)

    def read(self):
        """Whatever reached the host so far."""
        try:
            while True:
                chunk = self.host.recv(4096)
                if not chunk:
                    break
                self.received += chunk
        except socket.timeout:
            pass
        return self.received

class InstancesTest(ProgramCase):
    def setUp(self):
        super().setUp()
        self.data = self.drive.path("C:\\Data\\")
        self.data.mkdir(parents=True)

    def bus_call(self, *args):
        return subprocess.run(["gdbus", "call", "--session", *args], env=self.env,
                              capture_output=True, timeout=20)

    def name_owned(self, name):
        call = self.bus_call("--dest", "org.freedesktop.DBus", "--object-path",
                             "/org/freedesktop/DBus", "--method",
                             "org.freedesktop.DBus.NameHasOwner", name)
        return call.returncode == 0 and b"true" in call.stdout

    def start_copy(self, instance, book):
        """Starts a copy (named when `instance` is not empty) with its own port and workbook,
        and waits until it serves its names."""
        port = free_port()
        suffix = "_" + instance if instance else ""
        self.drive.write_settings(settings_lines(port, book=book), instance=suffix)
        (self.data / book).write_bytes(b"")
        args = [str(BIN / "orvo-dde-excel")] + (["/#" + instance + "#"] if instance else [])
        process = self.start(args, instance or "unnamed")
        wait_for(lambda: port_listening(port) or process.proc.poll() is not None,
                 what=f"copy {instance!r} to listen")
        self.assertIsNone(process.proc.poll(), process.output())
        # The own name comes after the shared one: once it is there, the copy is queued for
        # the shared name as well.
        wait_for(lambda: self.name_owned(bus_name(instance) if instance else SHARED),
                 what=f"copy {instance!r} on the bus")
        return Copy(process, port)

    def execute(self, destination, command):
        data = "@ay [" + ", ".join(str(b) for b in command) + "]"
        call = self.bus_call("--dest", destination, "--object-path", "/org/orvo/dde", "--method",
                             "org.orvo.dde.Server.Execute", "VESTRAL", data)
        self.assertEqual(call.returncode, 0, call.stderr)

    def execute_until_received(self, destination, command, copy):
        """The host's connection may still be on its way into the copy: a command sent before
        it arrived is lost, so send again until one arrives."""
        for _ in range(40):
            self.execute(destination, command)
            if copy.read():
                return
        self.fail(f"{command!r} on {destination} never reached the host of port {copy.port}")

    def settle(self, destination, command, copy):
        """Sends `command` once more and waits for it: the copy forwards a command before
        it answers the call, and its host connection keeps the order, so whatever that copy
        forwarded earlier, astray or not, has then reached its host."""
        frame = PREFIX + command
        before = copy.read().count(frame)
        self.execute(destination, command)
        wait_for(lambda: copy.read().count(frame) > before,
                 what=f"{command!r} once more at the host of port {copy.port}")

    def assertOnlyReceived(self, copy, command):
        """The host got the command (one or more times, whole frames) and nothing else."""
        received = copy.read()
        frame = PREFIX + command
        self.assertTrue(received, f"nothing reached the host of port {copy.port}")
        self.assertEqual(received, frame * (len(received) // len(frame)), received)

    def test_each_line_is_reached_on_its_own_name_and_the_shared_name_passes_on(self):
        unnamed = self.start_copy("", "Book0.xlsx")
        lines = {name: self.start_copy(name, f"Book{n}.xlsx")
                 for n, name in enumerate(["Line1", "Line2", "Line3"], start=1)}
        everyone = [unnamed, *lines.values()]
        for copy in everyone:
            copy.connect_host()
            self.addCleanup(copy.host.close)

        for name, copy in lines.items():
            self.execute_until_received(bus_name(name), f"[Print {name}]".encode(), copy)
        self.execute_until_received(SHARED, b"[Print shared]", unnamed)
        for name, copy in lines.items():
            self.settle(bus_name(name), f"[Print {name}]".encode(), copy)
        self.settle(SHARED, b"[Print shared]", unnamed)
        for name, copy in lines.items():
            with self.subTest(line=name):
                self.assertOnlyReceived(copy, f"[Print {name}]".encode())
        self.assertOnlyReceived(unnamed, b"[Print shared]")

        # The unnamed copy ends: the shared name passes to the next copy in the bus's queue,
        # the first named one, and the others still hear only their own commands.
        unnamed.process.stop()
        for copy in lines.values():
            copy.received = b""
        wait_for(lambda: self.name_owned(SHARED), what="the shared name taken over")
        self.execute_until_received(SHARED, b"[Print shared]", lines["Line1"])
        self.settle(SHARED, b"[Print shared]", lines["Line1"])
        for name in ("Line2", "Line3"):
            self.settle(bus_name(name), f"[Print {name}]".encode(), lines[name])
        self.assertOnlyReceived(lines["Line1"], b"[Print shared]")
        for name in ("Line2", "Line3"):
            self.assertOnlyReceived(lines[name], f"[Print {name}]".encode())

    def test_records_from_each_line_land_in_its_own_workbook(self):
        books = {name: f"Book{n}.xlsx" for n, name in enumerate(["Line1", "Line2", "Line3"], 1)}
        standin = self.start([str(BIN / "orvo-excel-standin")] +
                             [arg for book in books.values() for arg in ("--open", f"C:\\Data\\{book}")],
                             "standin")
        wait_for(lambda: "READY" in standin.output(), what="the stand-in")
        copies = {name: self.start_copy(name, book) for name, book in books.items()}
        records = {name: [f"{name}-{i}" for i in range(1, 21)] for name in books}

        senders = [subprocess.Popen([str(BIN / "orvo-host-sim"), "--port", str(copies[name].port)],
                                    env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
                   for name in books]
        for sender, name in zip(senders, books):
            sender.stdin.write("".join(r + "\n" for r in records[name]).encode("latin-1"))
            sender.stdin.close()
        for sender in senders:
            with sender.stderr:
                self.assertEqual(sender.wait(timeout=60), 0, sender.stderr.read())

        def rows(book):
            dump = self.data / f"{book}.Sheet1.tsv"
            if not dump.exists():
                return []
            return [line.split("\t")[:2] for line in dump.read_text(encoding="latin-1").splitlines()]

        for name, book in books.items():
            with self.subTest(line=name):
                wait_for(lambda book=book: len(rows(book)) >= 20, what=f"20 rows in {book}")
                self.assertEqual(rows(book), [[str(i), r] for i, r in enumerate(records[name], 1)])

if __name__ == "__main__":
    unittest.main()
