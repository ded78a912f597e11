#!/usr/bin/env python3
"""End-to-end load run of the plug-in, beside the floor of the DDE contract.

On a private session bus, a sink (orvo-dde-sink) plays "Excel" and notes the time of
every poke. First the floor, the fastest client on the same bus: orvo-bus-floor makes
the plug-in's calls for each record (one Initiate and one Poke, each waited for) straight
to the sink through libsystemd's sd-bus, nothing else. Then the real plug-in: the host
simulator blasts N stamped frames over loopback, and again M frames at a steady rate.
Reported: records/s, latency from send to poke, CPU time and peak memory of the
plug-in, records lost or out of order, and the idle plug-in's CPU and memory.

    python3 bench/load_runner.py [--bin build-release/bin] [--count 20000]
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402  (standard library only)

TEXT_WIDTH = 32              # record text bytes, as in the reception benchmark
FRAME_SIZE = TEXT_WIDTH + 22  # with the check value and the terminator
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def on_private_bus():
    """Runs this script again under dbus-run-session unless that is done already."""
    if os.environ.get("ORVO_LOAD_RUNNER_BUS") == "1":
        return
    env = dict(os.environ, ORVO_LOAD_RUNNER_BUS="1")
    os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv, env)


class Sink:
    """orvo-dde-sink, with its progress lines read as they come."""

    def __init__(self, bin_dir, env, mode=None):
        self.log = tempfile.NamedTemporaryFile(prefix="sink-", suffix=".tsv", delete=False).name
        args = [str(bin_dir / "orvo-dde-sink"), "--log", self.log] + ([mode] if mode else [])
        self.proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, text=True)
        self.count = 0
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(10):
            raise RuntimeError("the sink did not start")

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("READY"):
                self.ready.set()
            elif line.startswith("POKES "):
                self.count = int(line.split()[1])

    def wait_for(self, count, patience=10.0):
        """Waits until `count` pokes came, or until none came for `patience` seconds."""
        last, since = -1, time.monotonic()
        while self.count < count:
            if self.count != last:
                last, since = self.count, time.monotonic()
            elif time.monotonic() - since > patience:
                break
            time.sleep(0.02)

    def stop(self):
        """Ends the sink; returns its pokes as (arrival ns, record number, sent ns)."""
        self.proc.terminate()
        self.proc.wait(timeout=30)
        pokes = []
        with open(self.log, "rb") as log:
            for line in log:
                arrived, _item, data = line.rstrip(b"\n").split(b"\t", 2)
                record = data.split(b"\t", 1)[0].decode("latin-1")
                number, _, sent = record.partition("@")
                pokes.append((int(arrived), int(number), int(sent)))
        os.unlink(self.log)
        return pokes


def summary(name, pokes, expected, elapsed):
    """One line: records/s, latency percentiles, records lost and out of order."""
    numbers = [number for _, number, _ in pokes]
    lost = len(set(range(1, expected + 1)) - set(numbers))
    out_of_order = sum(1 for a, b in zip(numbers, numbers[1:]) if b <= a)
    latencies = sorted((arrived - sent) / 1e6 for arrived, _, sent in pokes)

    def percentile(p):
        return latencies[min(len(latencies) - 1, int(p * len(latencies)))] if latencies else 0.0

    rate = len(pokes) / elapsed if elapsed > 0 else 0.0
    print(f"{name:<28} {len(pokes):>7} records {rate:>9.0f} records/s  latency ms "
          f"p50 {percentile(0.50):.3f} p99 {percentile(0.99):.3f} max {latencies[-1] if latencies else 0:.3f}"
          f"  lost {lost}  out of order {out_of_order}")
    return rate, lost + out_of_order


def span_seconds(pokes):
    """From the first record's send time to the last poke."""
    return (pokes[-1][0] - min(sent for _, _, sent in pokes)) / 1e9 if pokes else 0.0


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime


def memory_kb(pid, field):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def run_floor(bin_dir, env, count, rate=0):
    sink = Sink(bin_dir, env)
    floor = subprocess.Popen([str(bin_dir / "orvo-bus-floor"), "--count", str(count),
                              "--width", str(TEXT_WIDTH), "--rate", str(rate)],
                             env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(floor.pid, 0)
    floor.returncode = os.waitstatus_to_exitcode(status)
    sink.wait_for(count)
    pokes = sink.stop()
    name = f"floor at {rate}/s" if rate else "floor (sd-bus client)"
    result = summary(name, pokes, count, span_seconds(pokes))
    cpu = usage.ru_utime + usage.ru_stime
    if not rate:
        print(f"{'':<28} floor client CPU {cpu:.2f} s, {cpu * 1e6 / count:.1f} us per record")
    return result[0], result[1] + (floor.returncode != 0)


def send(bin_dir, env, port, count, rate):
    subprocess.run([str(bin_dir / "orvo-host-sim"), "--port", str(port), "--count", str(count),
                    "--size", str(FRAME_SIZE), "--rate", str(rate), "--stamp"],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_plugin(bin_dir, env, drive, count, steady_count, steady_rate, idle_seconds):
    port = harness.free_port()
    drive.write_settings(harness.settings_lines(port, language=1))
    data = drive.path("C:\\Data\\")
    data.mkdir(parents=True, exist_ok=True)
    (data / "Book.xlsx").write_bytes(b"")
    sink = Sink(bin_dir, env)
    plugin = harness.Process([str(bin_dir / "orvo-dde-excel")], env, "plugin")
    pid = plugin.proc.pid
    failures = 0
    try:
        harness.wait_for(lambda: harness.port_listening(port), what="the plug-in listening")
        cpu_before = cpu_seconds(pid)
        send(bin_dir, env, port, count, 0)
        sink.wait_for(count)
        cpu_blast = cpu_seconds(pid) - cpu_before
        pokes = sink.stop()
        rate, bad = summary("plug-in, as fast as sent", pokes, count, span_seconds(pokes))
        failures += bad
        print(f"{'':<28} plug-in CPU {cpu_blast:.2f} s, {cpu_blast * 1e6 / max(1, len(pokes)):.1f}"
              f" us per record; peak RSS {memory_kb(pid, 'VmHWM') / 1024:.1f} MB")

        sink = Sink(bin_dir, env)
        send(bin_dir, env, port, steady_count, steady_rate)
        sink.wait_for(steady_count)
        steady = sink.stop()
        failures += summary(f"plug-in at {steady_rate}/s", steady, steady_count,
                            span_seconds(steady))[1]

        sink = Sink(bin_dir, env)
        time.sleep(1.0)
        cpu_before = cpu_seconds(pid)
        time.sleep(idle_seconds)
        idle = cpu_seconds(pid) - cpu_before
        sink.stop()
        print(f"{'idle plug-in':<28} {100 * idle / idle_seconds:.2f} % of one core over "
              f"{idle_seconds:.0f} s; VmRSS {memory_kb(pid, 'VmRSS') / 1024:.1f} MB, "
              f"VmHWM {memory_kb(pid, 'VmHWM') / 1024:.1f} MB")
    finally:
        plugin.stop()
        if sink.proc.poll() is None:
            sink.proc.kill()
    return rate, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=str(ROOT / "build-release" / "bin"))
    parser.add_argument("--count", type=int, default=20000, help="records per blast")
    parser.add_argument("--steady-count", type=int, default=5000)
    parser.add_argument("--steady-rate", type=int, default=1000, help="records/s")
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    args = parser.parse_args()
    on_private_bus()

    bin_dir = pathlib.Path(args.bin).resolve()
    drive = harness.Drive()
    env = drive.env()
    try:
        floor_rate, floor_bad = run_floor(bin_dir, env, args.count)
        floor_bad += run_floor(bin_dir, env, args.steady_count, args.steady_rate)[1]
        rate, failures = run_plugin(bin_dir, env, drive, args.count, args.steady_count,
                                    args.steady_rate, args.idle_seconds)
        print(f"{'ratio plug-in / floor':<28} {rate / floor_rate:.2f}")
    finally:
        drive.cleanup()
    return 1 if failures or floor_bad else 0


if __name__ == "__main__":
    sys.exit(main())
