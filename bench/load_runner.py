#!/usr/bin/env python3
"""End-to-end load run of the plug-in, beside the floor of the DDE contract.

On a private session bus, a sink (orvo-dde-sink) plays "Excel" and notes the time of
every poke. First the floor, the fastest client on the same bus: orvo-bus-floor makes
the plug-in's calls for each record (one Initiate and one Poke, each waited for) straight
to the sink through libsystemd's sd-bus, nothing else. Then the real plug-in: the host
simulator blasts N stamped frames over loopback, and again M frames at a steady rate.
Reported: records/s, latency from send to poke, CPU time and peak memory of the
plug-in, records lost or out of order, and the idle plug-in's CPU and memory.

    python3 bench/load_runner.py [--bin build/release/bin] [--count 20000]

With --side-by-side it runs named copies instead (/#Line1#, /#Line2#, ...), 1, 2, 4 and
8 of them at once on the one bus, each with its own host simulator, port and workbook,
all poking into one sink: per-copy and total records/s, latency from send to poke, and
records lost or landed in another copy's workbook.

    python3 bench/load_runner.py --side-by-side [--copies 1,2,4,8] [--per-copy 4000] [--rounds 3]
"""

import argparse
import os
import pathlib
import statistics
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



def first_cell(data):
    """The record text of a poke: its data up to the first TAB (date and time follow)."""
    return data.split(b"\t", 1)[0].decode("latin-1")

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

    def log_lines(self, fields):
        """Ends the sink; returns the lines of its log, each cut into `fields` fields at TABs
        (the last one keeps the rest: the poked data)."""
        self.proc.terminate()
        self.proc.wait(timeout=30)
        with open(self.log, "rb") as log:
            lines = [line.rstrip(b"\n").split(b"\t", fields - 1) for line in log]
        os.unlink(self.log)
        return lines

    def stop(self):
        """Ends the sink; returns its pokes as (arrival ns, record number, sent ns)."""
        pokes = []
        for arrived, _item, data in self.log_lines(3):
            number, _, sent = first_cell(data).partition("@")
            pokes.append((int(arrived), int(number), int(sent)))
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


class TopicSink(Sink):
    """The sink with the topic of every poke in its log: the workbook it landed in."""

    def __init__(self, bin_dir, env):
        super().__init__(bin_dir, env, "--topics")

    def stop(self):
        """Ends the sink; returns its pokes as (arrival ns, topic, record text)."""
        return [(int(arrived), topic.decode("latin-1"), first_cell(data))
                for arrived, topic, _item, data in self.log_lines(4)]


def copy_workbook(copy):
    return f"Book{copy}.xlsx"


def start_named_copies(bin_dir, env, drive, copies):
    """Copies 1..N, named Line1..LineN, each with its own port and workbook."""
    data = drive.path("C:\\Data\\")
    data.mkdir(parents=True, exist_ok=True)
    started = []
    for copy in range(1, copies + 1):
        port = harness.free_port()
        drive.write_settings(harness.settings_lines(port, book=copy_workbook(copy), language=1),
                             instance=f"_Line{copy}")
        (data / copy_workbook(copy)).write_bytes(b"")
        plugin = harness.Process([str(bin_dir / "orvo-dde-excel"), f"/#Line{copy}#"], env,
                                 f"line{copy}")
        started.append((port, plugin))
    for port, _ in started:
        harness.wait_for(lambda port=port: harness.port_listening(port), what="a copy listening")
    return started


def side_by_side_outcome(pokes, copies, per_copy):
    """Per copy: its records/s and records lost; and the records in another's workbook.

    Host k sends frames one byte longer than host k-1, so the length of a record's text
    names the host that sent it; the topic names the workbook it landed in."""
    by_copy = {copy: [] for copy in range(1, copies + 1)}
    misplaced = 0
    for arrived, topic, record in pokes:
        sender = len(record) - TEXT_WIDTH + 1
        number, _, sent = record.partition("@")
        landed = next((c for c in by_copy if f"[{copy_workbook(c)}]" in topic), None)
        if landed != sender:
            misplaced += 1
        else:
            by_copy[landed].append((arrived, int(number), int(sent)))
    rows = []
    for copy, own in by_copy.items():
        lost = per_copy - len({number for _, number, _ in own})
        span = span_seconds(sorted(own))
        rows.append((copy, len(own) / span if span else 0.0, lost))
    return rows, misplaced


def percentile(values, p):
    return values[min(len(values) - 1, int(p * len(values)))] if values else 0.0


def blast_side_by_side(bin_dir, copies, per_copy):
    """Starts the copies on a fresh drive, blasts every host at once; returns the pokes."""
    drive = harness.Drive()
    env = drive.env()
    sink = TopicSink(bin_dir, env)
    started = []
    try:
        started = start_named_copies(bin_dir, env, drive, copies)
        hosts = [threading.Thread(target=subprocess.run, kwargs=dict(
            args=[str(bin_dir / "orvo-host-sim"), "--port", str(port), "--count", str(per_copy),
                  "--size", str(FRAME_SIZE + copy - 1), "--stamp"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            for copy, (port, _) in enumerate(started, start=1)]
        for host in hosts:
            host.start()
        for host in hosts:
            host.join()
        sink.wait_for(copies * per_copy)
    finally:
        pokes = sink.stop()
        for _, plugin in started:
            plugin.stop()
        drive.cleanup()
    return pokes


def run_side_by_side(bin_dir, copies_list, per_copy, rounds):
    """One table row per number of copies and round; returns the number of records lost or
    misplaced. The goals compare medians over the rounds: on a shared machine one round
    can fall into another program's busy second."""
    print("| copies | total records/s | per copy records/s (slowest-fastest) | slowest / mean | "
          "latency ms p50 / p99 | lost | in another workbook |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    failures, totals, fairness = 0, {n: [] for n in copies_list}, {n: [] for n in copies_list}
    for _ in range(rounds):
        for copies in copies_list:
            pokes = blast_side_by_side(bin_dir, copies, per_copy)
            rows, misplaced = side_by_side_outcome(pokes, copies, per_copy)
            stamped = sorted((arrived, 0, int(record.partition("@")[2]))
                             for arrived, _, record in pokes)
            span = span_seconds(stamped)
            total = len(pokes) / span if span else 0.0
            rates = [rate for _, rate, _ in rows]
            fair = min(rates) / (sum(rates) / len(rates)) if any(rates) else 0.0
            totals[copies].append(total)
            fairness[copies].append(fair)
            latencies = sorted((arrived - sent) / 1e6 for arrived, _, sent in stamped)
            lost = sum(lost for _, _, lost in rows)
            print(f"| {copies} | {total:.0f} | {min(rates):.0f}-{max(rates):.0f} | {fair:.2f} | "
                  f"{percentile(latencies, 0.5):.0f} / {percentile(latencies, 0.99):.0f} | "
                  f"{lost} | {misplaced} |")
            failures += lost + misplaced
    most = max(copies_list)
    if 1 in totals and most != 1:
        alone, together = statistics.median(totals[1]), statistics.median(totals[most])
        print(f"median total with {most} / one alone: {together / alone:.2f} (goal >= 1); "
              f"slowest / mean with {most}: {min(fairness[most]):.2f} at worst (goal >= 0.5)")
    return failures

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=str(ROOT / "build" / "release" / "bin"))
    parser.add_argument("--count", type=int, default=20000, help="records per blast")
    parser.add_argument("--steady-count", type=int, default=5000)
    parser.add_argument("--steady-rate", type=int, default=1000, help="records/s")
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--side-by-side", action="store_true",
                        help="named copies side by side instead of the single-copy runs")
    parser.add_argument("--copies", default="1,2,4,8", help="numbers of copies, side by side")
    parser.add_argument("--per-copy", type=int, default=4000, help="records per copy")
    parser.add_argument("--rounds", type=int, default=3, help="side-by-side series to run")
    args = parser.parse_args()
    on_private_bus()
    if args.side_by_side:
        return side_by_side(args)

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


def side_by_side(args):
    bin_dir = pathlib.Path(args.bin).resolve()
    copies = [int(n) for n in args.copies.split(",")]
    return 1 if run_side_by_side(bin_dir, copies, args.per_copy, args.rounds) else 0


if __name__ == "__main__":
    sys.exit(main())
