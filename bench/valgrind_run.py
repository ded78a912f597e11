#!/usr/bin/env python3
"""One end-to-end run of the plug-in under valgrind (memcheck): a private bus, the sink
playing "Excel", a few hundred records from the host simulator, then SIGTERM. Prints
valgrind's summary lines; the whole report is kept in the file named at the end.

    python3 bench/valgrind_run.py [--bin build/ci/bin] [--count 300]
"""

import argparse
import pathlib
import re
import signal
import subprocess
import sys

import load_runner
from load_runner import harness

SUPPRESSIONS = pathlib.Path(__file__).resolve().parent / "valgrind.supp"  # third-party leaks


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=str(load_runner.ROOT / "build" / "ci" / "bin"))
    parser.add_argument("--count", type=int, default=300)
    args = parser.parse_args()
    load_runner.on_private_bus()

    bin_dir = pathlib.Path(args.bin).resolve()
    drive = harness.Drive()
    env = drive.env()
    port = harness.free_port()
    drive.write_settings(harness.settings_lines(port, language=1))
    data = drive.path("C:\\Data\\")
    data.mkdir(parents=True)
    (data / "Book.xlsx").write_bytes(b"")
    report = pathlib.Path("/tmp/orvo-valgrind.log")
    sink = load_runner.Sink(bin_dir, env)
    plugin = subprocess.Popen(
        ["valgrind", "--tool=memcheck", "--leak-check=full", "--errors-for-leak-kinds=definite",
         "--show-leak-kinds=definite", f"--suppressions={SUPPRESSIONS}", f"--log-file={report}",
         str(bin_dir / "orvo-dde-excel")],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        harness.wait_for(lambda: harness.port_listening(port), timeout=120,
                         what="the plug-in listening under valgrind")
        load_runner.send(bin_dir, env, port, args.count, 200)
        sink.wait_for(args.count, patience=30)
        written = sink.count
        plugin.send_signal(signal.SIGTERM)
        plugin.wait(timeout=120)
    finally:
        if plugin.poll() is None:
            plugin.kill()
        sink.stop()
        drive.cleanup()
    print(f"records written under valgrind: {written} of {args.count}")
    for line in report.read_text().splitlines():
        if re.search(r"ERROR SUMMARY|definitely lost|indirectly lost|Invalid|uninitialised", line):
            print(line)
    print(f"full report: {report}")
    return 0 if written == args.count else 1


if __name__ == "__main__":
    sys.exit(main())
