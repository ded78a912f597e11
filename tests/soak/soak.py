#!/usr/bin/env python3
"""Soak test of the real plug-in on loopback and a private session bus: reconnect storms,
a second host taking the connection in the middle of a frame, 100 MB without a
terminator, random bytes, a sink that refuses or never answers, and the settings folder
made unwritable. The plug-in must stay up with flat memory; every valid frame sent on a
connection that stayed up is written exactly once and in order; the row cursor moves once
per valid record and the row position file follows it.

    dbus-run-session -- python3 tests/soak/soak.py --bin build/ci/bin
"""

import argparse
import os
import pathlib
import random
import shutil
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
import harness  # noqa: E402

TAG = b"{PAQ_PalisadeHost}"
PREFIX = bytes([221, 254]) + b"ORVOP" + bytes([1, 254, 222])
FOLDER = "C:\\Glimmerstation.CFG\\"  # the workbook and its row file beside the settings
ROW_FILE = FOLDER + "PalisadeHost.POS"
MEMORY_GROWTH_LIMIT_MB = 64  # the freed 100 MB of reads may stay in the allocator's pools
REPEAT_GROWTH_LIMIT_MB = 16  # but the repeats find them there: a leak would add 100 MB


def check_value(text):
    digits = format(sum(text), "X").rjust(4, "0")
    return digits[:4].encode()


def frame(text):
    return text + check_value(text) + TAG


class Sink:
    """orvo-dde-sink; stop() returns the pokes as (row, record text)."""

    def __init__(self, bin_dir, env, mode=None):
        self.log = pathlib.Path(env["ORVO_DRIVE_ROOT"]) / f"sink-{time.monotonic_ns()}.tsv"
        args = [str(bin_dir / "orvo-dde-sink"), "--log", str(self.log)] + ([mode] if mode else [])
        self.proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, text=True)
        self.count = 0
        ready = threading.Event()

        def read():
            for line in self.proc.stdout:
                if line.startswith("READY"):
                    ready.set()
                elif line.startswith("POKES "):
                    self.count = int(line.split()[1])

        threading.Thread(target=read, daemon=True).start()
        if not ready.wait(10):
            raise AssertionError("the sink did not start")

    def stop(self, kill=False):
        if kill:
            self.proc.kill()
            self.proc.wait()
            return []
        self.proc.terminate()
        self.proc.wait(timeout=30)
        pokes = []
        for line in self.log.read_bytes().splitlines():
            _, item, data = line.split(b"\t", 2)
            pokes.append((int(item.split(b"C")[0][1:]), data.split(b"\t")[0]))
        return pokes


class Soak:
    def __init__(self, bin_dir, check_memory):
        self.bin = bin_dir
        self.check_memory = check_memory
        self.drive = harness.Drive()
        self.env = self.drive.env()
        self.port = harness.free_port()
        folder = self.drive.write_settings(
            harness.settings_lines(self.port, folder=FOLDER, book="PalisadeHost.xls"))
        (folder / "PalisadeHost.xls").write_bytes(b"")
        self.folder = folder
        self.sequence = 0
        self.must_write = []    # records sent on connections that stayed up
        self.may_write = set()  # records whose connection was taken over or closed early
        self.pokes = []         # every poke of the accepting sinks, in order
        self.rows_expected = 1  # the row the next record goes to
        self.sink_base = 0      # pokes of the current sink accounted for
        self.sink = Sink(bin_dir, self.env)
        self.plugin = harness.Process([str(bin_dir / "orvo-dde-excel")], self.env, "plugin")
        harness.wait_for(lambda: harness.port_listening(self.port), what="the plug-in listening")

    # --- helpers ---------------------------------------------------------------------

    def records(self, count, must=True):
        """`count` new valid frames; each record text is unique."""
        out = b""
        for _ in range(count):
            self.sequence += 1
            text = b"S%07d" % self.sequence
            (self.must_write.append(text) if must else self.may_write.add(text))
            out += frame(text)
        return out

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=10)

    def alive(self):
        assert self.plugin.proc.poll() is None, "the plug-in ended:\n" + self.plugin.output()

    def rss_mb(self, field="VmRSS"):
        for line in pathlib.Path(f"/proc/{self.plugin.proc.pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
        return 0.0

    def row_file(self):
        path = self.drive.path(ROW_FILE)
        return path.read_bytes() if path.exists() else b""

    def wait_written(self, total, what):
        """Waits until the current sink holds `total` pokes."""
        harness.wait_for(lambda: self.sink.count >= total, timeout=30, what=what)

    def wait_row(self, row):
        harness.wait_for(lambda: self.row_file() == b"%d\r\n" % row, timeout=60,
                         what=f"row {row} in the row position file")

    def swap_sink(self, mode=None, kill=False):
        pokes = self.sink.stop(kill=kill)
        self.pokes += pokes
        self.sink = Sink(self.bin, self.env, mode)
        return pokes

    def expect_written(self, count):
        """The current sink takes `count` more records; the row file follows."""
        self.rows_expected += count
        self.wait_written(self.sink_base + count, f"{count} records written")
        self.sink_base += count
        self.wait_row(self.rows_expected)

    # --- scenarios -----------------------------------------------------------------

    def steady(self, count=50):
        with self.connect() as host:
            host.sendall(self.records(count))
            self.expect_written(count)

    def reconnect_storm(self):
        for _ in range(100):  # each connection stays up until its frames are written
            with self.connect() as host:
                host.sendall(self.records(2))
                self.expect_written(2)
        for i in range(100):  # connections closed or replaced at once
            host = self.connect()
            if i % 2:
                host.sendall(self.records(1, must=False))
            host.close()
        self.settle()
        with self.connect() as host:
            host.sendall(self.records(20))
            self.expect_written(20)

    def settle(self):
        """Waits until the plug-in has taken everything sent so far, and accounts for the
        records that may or may not have been written."""
        last = -1
        while self.sink.count != last:
            last = self.sink.count
            time.sleep(0.5)
        self.rows_expected += self.sink.count - self.sink_base
        self.sink_base = self.sink.count
        self.wait_row(self.rows_expected)

    def stolen_mid_frame(self):
        first = self.connect()
        first.sendall(self.records(5))
        self.expect_written(5)
        unfinished = frame(b"LOST-HALF")
        first.sendall(unfinished[:7])
        time.sleep(0.1)
        with self.connect() as second:
            time.sleep(0.2)  # the plug-in takes the new connection
            try:
                first.sendall(unfinished[7:] + self.records(3, must=False))
            except OSError:
                pass
            second.sendall(self.records(5))
            self.expect_written(5)
        first.close()
        self.settle()

    def endless_record(self):
        """100 MB without a terminator, three times: the repeats must not add memory (the
        first may leave the freed reads in the allocator's pools)."""
        chunk = b"x" * (1 << 20)
        sizes = [self.rss_mb()]
        for _ in range(3):
            with self.connect() as host:
                for _ in range(100):
                    host.sendall(chunk)
                host.sendall(TAG + self.records(10))
                self.expect_written(10)
            self.alive()
            sizes.append(self.rss_mb())
        print("100 MB without a terminator, three times: VmRSS " +
              " -> ".join(f"{size:.1f}" for size in sizes) +
              f" MB, VmHWM {self.rss_mb('VmHWM'):.1f} MB")
        if self.check_memory:
            assert sizes[3] - sizes[1] < REPEAT_GROWTH_LIMIT_MB, "memory grew with the repeats"

    def random_garbage(self):
        garbage = random.Random(20296).randbytes(4 << 20)
        with self.connect() as host:
            host.sendall(garbage + TAG + self.records(10))
            self.expect_written(10)

    def refusing_sink(self):
        self.swap_sink("--refuse")
        self.sink_base = 0
        with self.connect() as host:
            host.sendall(self.records(10, must=False))
            self.rows_expected += 10  # refused pokes still move the row on
            self.wait_row(self.rows_expected)
        self.swap_sink()
        self.sink_base = 0
        with self.connect() as host:
            host.sendall(self.records(10))
            self.expect_written(10)

    def hanging_sink(self):
        self.swap_sink("--hang")
        self.sink_base = 0
        with self.connect() as host:
            host.sendall(self.records(3, must=False))
            self.rows_expected += 3  # each call times out; the row still moves on
            self.wait_row(self.rows_expected)
        self.alive()
        self.swap_sink(kill=True)
        self.sink_base = 0
        with self.connect() as host:
            host.sendall(self.records(10))
            self.expect_written(10)

    def unwritable_settings_folder(self):
        """The folder of the settings and of the row file becomes unwritable."""
        undo = self.make_unwritable()
        if undo is None:
            print("SKIP unwritable folder: neither a read-only bind mount nor a file in "
                  "place of the folder could be set up")
            return
        try:
            with self.connect() as host:
                host.sendall(self.records(5))
                self.expect_written_without_row_file(5)
            self.alive()
        finally:
            undo()
        with self.connect() as host:
            host.sendall(self.records(3))
            self.expect_written(3)
        leftovers = [p.name for p in self.folder.iterdir() if ".tmp-" in p.name]
        assert not leftovers, f"temporary files left: {leftovers}"

    def expect_written_without_row_file(self, count):
        self.rows_expected += count
        self.wait_written(self.sink_base + count, f"{count} records written")
        self.sink_base += count

    def make_unwritable(self):
        """A read-only bind mount where allowed, else a file in place of the folder; returns
        the undo, or None when neither works. As root, permission bits stop nothing."""
        folder = str(self.folder)
        if subprocess.run(["mount", "--bind", folder, folder], capture_output=True).returncode == 0:
            if subprocess.run(["mount", "-o", "remount,bind,ro", folder],
                              capture_output=True).returncode == 0:
                print("unwritable folder: read-only bind mount")
                return lambda: subprocess.run(["umount", folder], check=True)
            subprocess.run(["umount", folder], check=False)
        away = self.folder.with_name(self.folder.name + ".away")
        try:
            self.folder.rename(away)
            self.folder.write_bytes(b"not a folder")
        except OSError:
            return None
        print("unwritable folder: a file in place of the folder")

        def undo():
            self.folder.unlink()
            away.rename(self.folder)
        return undo

    # --- the end ---------------------------------------------------------------------

    def verify(self):
        self.alive()
        self.pokes += self.sink.stop()
        texts = [text for _, text in self.pokes]
        assert len(texts) == len(set(texts)), "a record was written twice"
        missing = [t for t in self.must_write if t not in set(texts)]
        assert not missing, f"{len(missing)} records lost, first {missing[:3]}"
        unknown = [t for t in texts if t not in set(self.must_write) and t not in self.may_write]
        assert not unknown, f"records written that were never sent whole: {unknown[:3]}"
        assert texts == sorted(texts), "records written out of order"
        rows = [row for row, _ in self.pokes]
        assert rows == sorted(rows) and len(set(rows)) == len(rows), "a row was written twice"
        assert self.row_file() == b"%d\r\n" % self.rows_expected, (
            f"row file {self.row_file()!r}, expected row {self.rows_expected}")
        return len(texts)

    def stop(self):
        if self.sink.proc.poll() is None:
            self.sink.proc.kill()
        self.plugin.stop()
        self.drive.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default="build/ci/bin")
    parser.add_argument("--no-memory-check", action="store_true",
                        help="report memory only (a sanitizer holds freed memory back)")
    args = parser.parse_args()
    soak = Soak(pathlib.Path(args.bin).resolve(), check_memory=not args.no_memory_check)
    try:
        soak.steady()
        rss_start = soak.rss_mb()
        for scenario in (soak.reconnect_storm, soak.stolen_mid_frame, soak.endless_record,
                         soak.random_garbage, soak.refusing_sink, soak.hanging_sink,
                         soak.unwritable_settings_folder, soak.steady):
            started = time.monotonic()
            scenario()
            soak.alive()
            print(f"{scenario.__name__}: passed in {time.monotonic() - started:.1f} s")
        written = soak.verify()
        rss_end = soak.rss_mb()
        print(f"soak passed: {written} records written exactly once, row "
              f"{soak.rows_expected}; VmRSS {rss_start:.1f} -> {rss_end:.1f} MB")
        if soak.check_memory:
            assert rss_end - rss_start < MEMORY_GROWTH_LIMIT_MB, "memory grew"
    finally:
        soak.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
