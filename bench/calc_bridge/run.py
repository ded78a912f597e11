#!/usr/bin/env python3
"""Time per row poked through orvo-calc-bridge into a private headless LibreOffice.

    dbus-run-session -- /usr/bin/python3 bench/calc_bridge/run.py [ROWS]

The programs come from $ORVO_BIN (default build/ci/bin); an optimised build is made with
cmake --preset release && cmake --build --preset release, then ORVO_BIN=build/release/bin."""

import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests" / "tools" / "calc-bridge"))

from harness import BIN, Process, wait_for  # noqa: E402
from office import Office  # noqa: E402


def main():
    rows = sys.argv[1] if len(sys.argv) > 1 else "2000"
    client = BIN / "orvo_calc_bridge_bench"
    with tempfile.TemporaryDirectory(prefix="orvo-bench-") as folder:
        office = Office(pathlib.Path(folder) / "office")
        if not office.start():
            sys.exit("LibreOffice cannot start:\n" + office.log())
        bridge = None
        try:
            book = pathlib.Path(folder) / "Bench.ods"
            office.create_book(book, ["Sheet1"], "")
            bridge = Process([str(BIN / "orvo-calc-bridge"), "--connect", office.connection],
                             dict(os.environ), "calc-bridge")
            wait_for(lambda: "connected to LibreOffice" in bridge.output(), 20, "the bridge")
            subprocess.run([str(client), f"{folder}/[Bench.ods]Sheet1", rows], check=True,
                           timeout=600)
        finally:
            if bridge:
                bridge.stop()
            office.stop()


if __name__ == "__main__":
    main()
