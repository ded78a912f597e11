"""End to end: whatever a host sends, the plug-in's memory and journal stay bounded, and no
record is set aside. Past the journal's bound (or with its file system full) the plug-in
stops reading the host, whose sends then block, and reads again once delivered records made
room; every record the host sent lands, once, in its row. A burst of small records with one
poke answered busy lands whole; connections that replace each other every 0.4 s against a
slow sheet cost bounded memory (20 s of them: memory stops growing within the first 10)."""

import os
import pathlib
import subprocess
import sys
import threading
import time
import unittest

from harness import settings_lines, wait_for
from scripted_sheet import ScriptedSheetCase, record_of

TAG = b"{PAQ_PalisadeHost}"
MIB = 1 << 20
RSS_LIMIT = 100 * MIB
# Off under the sanitizers, whose shadow memory and quarantine are most of the program's.
MEMORY_MEASURED = os.environ.get("ORVO_MEMORY_MEASURED", "1") == "1"


def frame(text, head=b""):
    """A record frame: `head` and the text, their check value (the four leading hex digits of
    the sum of their codes) and the terminator. A long text's sum is kept: floods repeat it."""
    digits = format(sum(head) + text_sum(text), "X").rjust(4, "0")[:4]
    return head + text + digits.encode() + TAG


_sums = {}


def text_sum(text):
    if len(text) < 1024:
        return sum(text)
    if text not in _sums:
        _sums[text] = sum(text)
    return _sums[text]


def big_records(count, size):
    """Records "00001:yyy..." of about `size` bytes each."""
    return [f"{n:05d}:".encode() + b"y" * size for n in range(1, count + 1)]


def wait_slowly(condition, timeout, what):
    """wait_for for conditions that read a large log: once a second."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(1)


def rss(pid):
    """The resident memory of the process, in bytes (0 once it has ended)."""
    try:
        for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


class MemoryWatch(threading.Thread):
    """Samples a process's resident memory every 50 ms; `most` is the largest seen."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.most = 0
        self.running = True

    def run(self):
        while self.running:
            self.most = max(self.most, rss(self.pid))
            time.sleep(0.05)

    def stop(self):
        self.running = False
        self.join()
        return self.most


class Host(threading.Thread):
    """A host that sends its bytes as fast as the plug-in reads them, a piece at a time, and
    counts what the system took; `done` once all of it went."""

    PIECE = 64 * 1024

    def __init__(self, port, data):
        super().__init__(daemon=True)
        import socket
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=120)
        self.data = data
        self.sent = 0
        self.done = False
        self.error = None

    def run(self):
        try:
            view = memoryview(self.data)
            while self.sent < len(view):
                self.sent += self.sock.send(view[self.sent:self.sent + self.PIECE])
            self.done = True
        except OSError as error:
            self.error = error

    def held_back(self, quiet=2.0):
        """True when nothing more was taken for `quiet` seconds while bytes remain."""
        before = self.sent
        time.sleep(quiet)
        return not self.done and self.sent == before

    def close(self):
        self.sock.close()
        self.join(timeout=10)


class BoundedCase(ScriptedSheetCase):
    def assertMemoryBounded(self, most, what):
        if MEMORY_MEASURED:
            self.assertLess(most, RSS_LIMIT, what)

    def config_folder(self):
        return self.drive.path("C:\\Glimmerstation.CFG")

    def journal_size(self):
        journal = self.config_folder() / "DDE_Journal.txt"
        return journal.stat().st_size if journal.exists() else 0

    def set_aside_file(self):
        return self.config_folder() / "DDE_SetAside.txt"

    def write_access(self, *lines):
        folder = self.config_folder()
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "access.cfg").write_text("".join(line + "\n" for line in lines))

    def accepted_records(self):
        """The records of the accepted pokes, in the order the sheet took them."""
        return [record_of(data).encode() for method, _t, _i, data, answer in self.calls()
                if method == "Poke" and answer == "accept"]

    def flood_held_back_then_delivered(self, plugin, records, limit=None, before_sheet=None):
        """Floods the plug-in with the sheet away until the host is held back, then (after
        `before_sheet`) brings the sheet and checks that every record lands once, in order."""
        watch = MemoryWatch(plugin.proc.pid)
        watch.start()
        host = Host(self.port, b"".join(frame(record) for record in records))
        host.start()
        wait_for(lambda: host.held_back(), 60, "the host held back")
        if limit is not None:
            self.assertGreaterEqual(self.journal_size(), limit - 2 * MIB)
            self.assertLessEqual(self.journal_size(), limit + 2 * MIB)
        print(f"held back: journal {self.journal_size() / MIB:.1f} MiB, host sent "
              f"{host.sent / MIB:.1f} of {len(host.data) / MIB:.1f} MiB, most RSS "
              f"{watch.most / MIB:.1f} MiB", file=sys.stderr)
        self.assertMemoryBounded(watch.most, "memory while the host is held back")
        wait_for(lambda: "the host is held back" in plugin.output(), 10, "the hold said")

        if before_sheet:
            before_sheet()
        self.start_scripted_sheet()
        wait_slowly(lambda: len(self.accepted_records()) >= len(records), 100,
                    f"{len(records)} records delivered")
        wait_for(lambda: host.done, 20, "the host's last bytes taken")
        host.close()
        self.assertIsNone(host.error)
        self.assertEqual(self.accepted_records(), records, "each record once, in order")
        most = watch.stop()
        print(f"delivered: most RSS {most / MIB:.1f} MiB", file=sys.stderr)
        self.assertMemoryBounded(most, "memory through the flood")
        self.assertFalse(self.set_aside_file().exists())
        holds = plugin.output().count("the host is held back")
        self.assertGreaterEqual(holds, 1)
        self.assertEqual(holds, plugin.output().count("read again"), "each hold said once")


class FloodTest(BoundedCase):
    def test_a_flood_with_the_sheet_away_stops_at_the_journals_bound_and_all_of_it_lands(self):
        limit = 16 * MIB
        self.write_access("journal_limit_mib=16")
        self.drive.write_settings(settings_lines(self.port))
        plugin = self.start_plugin()
        records = big_records(900, 64 * 1024)  # 56 MiB
        self.flood_held_back_then_delivered(plugin, records, limit)
        self.assertEqual(plugin.output().count("has reached its bound (16 MiB)"),
                         plugin.output().count("read again"))

    def test_a_stop_while_held_back_is_prompt_and_the_next_start_sends_what_was_kept(self):
        self.write_access("journal_limit_mib=16")
        self.drive.write_settings(settings_lines(self.port))
        plugin = self.start_plugin()
        records = big_records(600, 64 * 1024)
        host = Host(self.port, b"".join(frame(record) for record in records))
        host.start()
        wait_for(lambda: host.held_back(), 60, "the host held back")
        started = time.monotonic()
        self.assertEqual(plugin.stop(), 0, plugin.output())
        print(f"stopped in {time.monotonic() - started:.2f} s", file=sys.stderr)
        self.assertLess(time.monotonic() - started, 5, "a stop while held back")
        host.close()

        self.start_scripted_sheet()
        self.start_plugin()
        wait_slowly(lambda: len(self.accepted_records()) * 64 * 1024 >= 15 * MIB, 60,
                    "the records kept delivered")
        time.sleep(2)
        taken = self.accepted_records()
        self.assertEqual(taken, records[:len(taken)], "the records read, once, in order")

    def test_a_burst_with_one_poke_answered_busy_lands_whole(self):
        count = 150000
        self.drive.write_settings(settings_lines(self.port))
        self.start_scripted_sheet("--answer", "Poke#2000=busy")
        plugin = self.start_plugin()
        self.wait_connected()
        records = [f"{n:06d}".encode() for n in range(1, count + 1)]
        host = Host(self.port, b"".join(frame(record) for record in records))
        host.start()
        wait_slowly(lambda: set(self.accepted_records()) >= set(records), 110,
                    "every record delivered")
        host.close()
        # Records on their way behind the busy one go again after it: the last write to each
        # row is its newest record.
        model = {n % 65536 + 1: record for n, record in enumerate(records)}
        self.assertEqual(self.sheet(), {row: record.decode() for row, record in model.items()})
        self.assertLessEqual(len(self.accepted_records()), count + 64, "only those on their way")
        answers = {answer for _row, _record, answer in self.pokes()}
        self.assertEqual(len(answers - {"accept"}), 1, "one poke answered busy")
        self.assertFalse(self.set_aside_file().exists())
        self.assertNotIn("set aside", plugin.output())


class SmallFileSystemCase(BoundedCase):
    """The configuration folder on a small file system of its own."""

    SIZE = "6m"

    def setUp(self):
        super().setUp()
        folder = self.config_folder()
        folder.mkdir(parents=True)
        mount = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={self.SIZE},mode=0700", "tmpfs",
                                str(folder)], capture_output=True)
        if mount.returncode != 0:
            self.skipTest(f"cannot mount a small file system: {mount.stderr.decode().strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", str(folder)], check=True)


class FullFileSystemTest(SmallFileSystemCase):
    """A flood that fills the file system."""

    def test_a_flood_that_fills_the_file_system_holds_the_host_back_and_all_of_it_lands(self):
        self.write_access("journal_free_floor_mib=0")  # no floor: the writes themselves fail
        self.drive.write_settings(settings_lines(self.port))
        plugin = self.start_plugin()
        records = big_records(600, 64 * 1024)  # 38 MiB
        self.flood_held_back_then_delivered(plugin, records)
        self.assertIn("Records cannot be written to", plugin.output())


class FullFileSystemPastTheWindowTest(FullFileSystemTest):
    """The same, with more on disk than memory's window holds: those records are read back
    while the journal cannot be written, past the records received meanwhile."""

    SIZE = "24m"


class FreeSpaceFloorTest(SmallFileSystemCase):
    """The journal leaves a floor of free space on its file system for everything else."""

    SIZE = "96m"

    def test_the_host_is_held_back_at_the_floor_of_free_space_and_all_of_it_lands(self):
        self.write_access("journal_free_floor_mib=16")
        # Another program's file leaves the journal 8 MiB above the floor.
        filler = self.config_folder() / "filler"
        filler.write_bytes(b"\0" * (72 * MIB))
        self.drive.write_settings(settings_lines(self.port))
        plugin = self.start_plugin()
        records = big_records(600, 64 * 1024)  # 38 MiB
        self.flood_held_back_then_delivered(plugin, records, limit=8 * MIB,
                                            before_sheet=filler.unlink)
        self.assertIn("has less than 16 MiB free", plugin.output())
        self.assertNotIn("Records cannot be written to", plugin.output())


class FlappingTest(BoundedCase):
    def test_connections_replacing_each_other_against_a_slow_sheet_cost_bounded_memory(self):
        self.write_access("journal_limit_mib=16")
        self.drive.write_settings(settings_lines(self.port))
        self.start_scripted_sheet("--delay", "Poke=20")
        plugin = self.start_plugin()
        watch = MemoryWatch(plugin.proc.pid)
        watch.start()
        hosts = []
        started = time.monotonic()
        number = 0
        filler = b"z" * 64 * 1024
        half = None  # the most memory seen in the first 10 s
        while time.monotonic() - started < 20:
            if half is None and time.monotonic() - started >= 10:
                half = watch.most
            frames = []
            for _ in range(200):  # 12.5 MiB a connection, more than it sends in 0.4 s
                number += 1
                frames.append(frame(filler, head=f"{number:05d}:".encode()))
            host = Host(self.port, b"".join(frames))
            host.start()
            hosts.append(host)
            time.sleep(0.4)
            self.assertLessEqual(self.journal_size(), 16 * MIB + 2 * MIB)
        most = watch.stop()
        print(f"{len(hosts)} connections: most RSS {half / MIB:.1f} MiB in the first 10 s, "
              f"{most / MIB:.1f} MiB in all", file=sys.stderr)
        for host in hosts:
            host.close()
        self.assertIsNone(plugin.proc.poll(), plugin.output())
        self.assertMemoryBounded(most, "memory through the connections")
        self.assertLess(most - half, 16 * MIB, "no growth past the first 10 s")
        taken = [int(record.split(b":")[0]) for record in self.accepted_records()]
        self.assertTrue(taken, "records were delivered meanwhile")
        self.assertEqual(len(taken), len(set(taken)), "no record twice")
        self.assertEqual(taken, sorted(taken), "in the order sent")


if __name__ == "__main__":
    unittest.main()
