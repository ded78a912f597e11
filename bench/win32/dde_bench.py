#!/usr/bin/env python3
"""Windows load run under Wine: the plug-in's records/s beside a DDEML floor, in one run.

A fake Excel (orvo-fake-excel) takes every poke and notes it in its log. First the floor,
orvo-ddeml-floor, the fastest DDEML client making the calls straight to it: per record a
DdeConnect and one poke of its row, one record at a time ("serial"); one conversation with
a poke per record, each waited for ("reused", as the plug-in keeps its conversations
open); one conversation with a poke per record sent without waiting (asynchronous, up to
64 out: "pipelined").
Then the plug-in (orvo-dde-excel.exe) takes N records from the host simulator, sent as
fast as it can, and pokes each into its row: timed from the first byte sent to the last
poke in the log. Reported: records/s of each and the plug-in's ratio to each floor.

Wine is not Windows: the figures place the plug-in beside the floor on the same DDEML
(Wine's), they do not say what Windows would do.

    xvfb-run -a python3 bench/win32/dde_bench.py [--build build-win]
                                                [--host-sim build/bin/orvo-host-sim]
                                                [--count 3000]

The build's Wine prefix (build-win/wineprefix) is made by the tests' wine_prefix fixture.
"""

import argparse
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
CRLF = "\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(f"timed out waiting for {what}")
        time.sleep(0.005)


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


class Run:
    def __init__(self, build, count):
        self.build = build
        self.count = count
        self.prefix = pathlib.Path(os.environ.setdefault("WINEPREFIX", str(build / "wineprefix")))
        os.environ.setdefault("WINEDEBUG", "-all")
        self.drive = self.prefix / "drive_c"
        self.name = f"OrvoBench{os.getpid()}"
        self.folder = self.drive / self.name
        self.config = self.drive / f"Glimmerstation.CFG_{self.name}"
        self.topic = f"C:\\{self.name}\\[Book1.xls]Sheet1"
        self.log = self.folder / "excel.log"
        self.processes = []

    def start(self, command):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def pokes(self):
        return self.log.read_bytes().count(b"\nPOKE ")

    def __enter__(self):
        for path in (self.folder, self.config):
            shutil.rmtree(path, ignore_errors=True)
            path.mkdir()
        (self.folder / "Book1.xls").write_bytes(b"workbook")
        self.start(["wine", str(self.build / "tests" / "orvo-fake-excel.exe"), "--topic",
                    self.topic, "--log", f"C:\\{self.name}\\excel.log", "--seconds", "900"])
        wait_for(lambda: self.log.exists() and self.log.read_bytes().startswith(b"READY"), 60,
                 "the fake Excel")
        return self

    def __exit__(self, *details):
        for process in self.processes:
            process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.config, ignore_errors=True)

    def floor(self, mode):
        before = self.pokes()
        done = subprocess.run(["wine", str(self.build / "bin" / "orvo-ddeml-floor.exe"), "Excel",
                               self.topic, str(self.count), mode], capture_output=True, timeout=900)
        figures = dict(item.split("=") for item in done.stdout.decode().split())
        if done.returncode != 0:
            return None, f"stopped after {figures.get('records', '?')} records"
        wait_for(lambda: self.pokes() - before >= self.count, 60, "the floor's pokes")
        return self.count / float(figures["seconds"]), ""

    def plugin(self, host_sim):
        port = free_port()
        # English notation only, no macro: each record is one link set-up and one poke.
        settings = [f"C:\\{self.name}\\", "Book1.xls", "Sheet1", "1", "65536", "1", " 0 ", " 0 ",
                    "0.0.0.0", str(port), " 1", "COLUMN", "ROW", " 0 ", " 0 ", ""]
        (self.config / "DDE_Ethernet.cfg").write_bytes((CRLF.join(settings) + CRLF).encode())
        self.start(["wine", str(self.build / "bin" / "orvo-dde-excel.exe"), f"/#{self.name}#"])
        wait_for(lambda: listening(port), 60, "the plug-in to listen")
        before = self.pokes()
        started = time.monotonic()
        sent = subprocess.run([str(host_sim), "--port", str(port), "--count", str(self.count)],
                              capture_output=True, timeout=900)
        if sent.returncode != 0:
            sys.exit(sent.stderr.decode())
        wait_for(lambda: self.pokes() - before >= self.count, 900, "the plug-in's pokes")
        return self.count / (time.monotonic() - started)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build-win")
    parser.add_argument("--host-sim", type=pathlib.Path, default=ROOT / "build" / "bin" / "orvo-host-sim")
    parser.add_argument("--count", type=int, default=3000)
    options = parser.parse_args()
    with Run(options.build.resolve(), options.count) as run:
        floors = {mode: run.floor(mode) for mode in ("serial", "reused", "pipelined")}
        plugin = run.plugin(options.host_sim.resolve())
    print(f"{options.count} records each, under Wine (not Windows)")
    labels = {"serial": "floor, Connect + Poke one at a time",
              "reused": "floor, one conversation, Poke waited",
              "pipelined": "floor, pokes pipelined (asynchronous)"}
    for mode, (rate, note) in floors.items():
        shown = f"{rate:10.0f} records/s" if rate else f"{'-':>10} records/s"
        print(f"  {labels[mode]:40} {shown}  {note}".rstrip())
    print(f"  {'plug-in, records as fast as sent':40} {plugin:10.0f} records/s")
    for mode, (rate, _) in floors.items():
        if rate:
            print(f"  ratio plug-in / {mode} floor {plugin / rate:14.2f}")


if __name__ == "__main__":
    main()
