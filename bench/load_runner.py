#!/usr/bin/env python3
"""End-to-end load run of the plug-in, beside the floors of the DDE contract.

On a private session bus, a sink (orvo-dde-sink) plays "Excel" and notes the time of
every poke; every figure is timed from the sink's receive times. The floors are the
fastest clients on the same bus, straight to the sink through libsystemd's sd-bus
(orvo-bus-floor): one Initiate and one Poke per record, one at a time (each call waited
for) and pipelined (64 records in flight); and the one-conversation floor, the calls the
plug-in makes while the sheet answers: one Initiate, then one Poke per record, 64 in flight.
The sink takes English notation only, as an English sheet does.

    python3 bench/load_runner.py [--bin build/release/bin] [--count 20000] [--rounds 5]

Throughput: interleaved rounds of the floors and the plug-in, in English and under "All"
(the host simulator blasting N stamped frames over loopback), each round in another order;
records/s per round with the CPU time per record of the client, best and median, and each
plug-in run's as ratios to every floor. With --macro NAME the
plug-in runs that macro after each record, against the floor making the same four calls
one at a time (Initiate + Poke + Initiate + Execute on System).
Latency: M frames at a steady rate, p50, p99, p99.9 and max from send to poke, beside the
one-at-a-time floor at the same rate; the plug-in notes when it read each record and when
it sent its poke (ORVO_TIME_LOG), so the tail is split into its parts.
Idle: the plug-in's CPU and wake-ups per second (context switches of all its threads)
with no host connected, then with a connected host that sends nothing.
Replay (--only replay): the plug-in takes --replay-count records (100,000) with no sheet
on the bus and ends; then, with the sink up, the time from its start to the last poke,
beside the time from the pipelined floor's start to its last poke of as many records (and
to its poke of as many records as were replayed: past the memory bound for waiting
records the oldest are set aside, not sent).
It exits non-zero when a record is lost or out of order.

With --side-by-side it runs named copies instead (/#Line1#, /#Line2#, ...), 1, 2, 4 and
8 of them at once on the one bus, each with its own host simulator, port and workbook,
all poking into one sink: per-copy and total records/s, latency from send to poke, and
records lost or landed in another copy's workbook.

    python3 bench/load_runner.py --side-by-side [--copies 1,2,4,8] [--per-copy 4000] [--rounds 3]
"""

import argparse
import bisect
import os
import pathlib
import socket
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
IN_FLIGHT = 64               # records the pipelined floor keeps out, as the plug-in does
MONITOR_TICK = 1.5           # seconds: the plug-in's monitor sees a new sink within one


def on_private_bus():
    """Runs this script again under dbus-run-session unless that is done already."""
    if os.environ.get("ORVO_LOAD_RUNNER_BUS") == "1":
        return
    env = dict(os.environ, ORVO_LOAD_RUNNER_BUS="1")
    os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv, env)


def load_average():
    return pathlib.Path("/proc/loadavg").read_text().split()[0]


def first_cell(data):
    """The record text of a poke: its data up to the first TAB (date and time follow)."""
    return data.split(b"\t", 1)[0].decode("latin-1")


def stamped(record):
    """(record number, send time in ns) of a stamped record text."""
    number, _, sent = record.partition("@")
    return int(number), int(sent)


class Sink:
    """orvo-dde-sink, with its progress lines read as they come."""

    def __init__(self, bin_dir, env, mode=None):
        self.log = tempfile.NamedTemporaryFile(prefix="sink-", suffix=".tsv", delete=False).name
        args = [str(bin_dir / "orvo-dde-sink"), "--log", self.log, "--english"] + \
            ([mode] if mode else [])
        self.proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, text=True)
        self.count = 0
        self.executes = 0
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(10):
            raise RuntimeError("the sink did not start")

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("READY"):
                self.ready.set()
            elif line.startswith("POKES "):
                fields = line.split()
                self.count, self.executes = int(fields[1]), int(fields[3])

    def wait_for(self, count, executes=0, patience=10.0):
        """Waits until `count` pokes and `executes` commands came, or until none came for
        `patience` seconds."""
        last, since = None, time.monotonic()
        while self.count < count or self.executes < executes:
            if (self.count, self.executes) != last:
                last, since = (self.count, self.executes), time.monotonic()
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
        return [(int(arrived),) + stamped(first_cell(data))
                for arrived, _item, data in self.log_lines(3)]


def percentile(values, p):
    return values[min(len(values) - 1, int(p * len(values)))] if values else 0.0


def faults(pokes, expected):
    """Records lost and records out of order."""
    numbers = [number for _, number, _ in pokes]
    lost = len(set(range(1, expected + 1)) - set(numbers))
    return lost, sum(1 for a, b in zip(numbers, numbers[1:]) if b <= a)


def span_seconds(pokes):
    """From the first record's send time to the last poke."""
    return (pokes[-1][0] - min(sent for _, _, sent in pokes)) / 1e9 if pokes else 0.0


def latency_line(name, pokes, expected):
    """One line: latency percentiles from send to poke, records lost and out of order;
    returns the number of faults."""
    latencies = sorted((arrived - sent) / 1e6 for arrived, _, sent in pokes)
    lost, out_of_order = faults(pokes, expected)
    print(f"{name:<26} latency ms p50 {percentile(latencies, 0.5):.3f}  p99 "
          f"{percentile(latencies, 0.99):.3f}  p99.9 {percentile(latencies, 0.999):.3f}  max "
          f"{latencies[-1] if latencies else 0:.3f}   lost {lost}  out of order {out_of_order}")
    return lost + out_of_order


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime


def memory_kb(pid, field):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def context_switches(pid):
    """Per thread (by name and id): voluntary and involuntary context switches so far.
    Each voluntary one is a wake-up after a sleep."""
    counts = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            status = (task / "status").read_text().splitlines()
        except OSError:
            continue  # the thread ended
        fields = dict(line.split(":", 1) for line in status if ":" in line)
        counts[(name, task.name)] = (int(fields["voluntary_ctxt_switches"]) +
                                     int(fields["nonvoluntary_ctxt_switches"]))
    return counts


class Plugin:
    """The plug-in on a port of its own, English notation (or `language`), date and time on."""

    def __init__(self, bin_dir, env, drive, macro="", time_log=None, language=1):
        self.port = harness.free_port()
        drive.write_settings(harness.settings_lines(self.port, language=language, macro=macro))
        data = drive.path("C:\\Data\\")
        data.mkdir(parents=True, exist_ok=True)
        (data / "Book.xlsx").write_bytes(b"")
        if time_log:
            env = dict(env, ORVO_TIME_LOG=time_log)
        self.process = harness.Process([str(bin_dir / "orvo-dde-excel")], env, "plugin")
        self.pid = self.process.proc.pid
        harness.wait_for(lambda: harness.port_listening(self.port), what="the plug-in listening")

    def stop(self):
        self.process.stop()


def run_floor(bin_dir, env, count, *options):
    """The floor with the given options against a fresh sink; returns its pokes, its
    failure, when it was started (ns, the sink's clock) and its CPU seconds."""
    sink = Sink(bin_dir, env)
    executes = count if "--macro" in options else 0
    started = time.monotonic_ns()
    floor = subprocess.Popen([str(bin_dir / "orvo-bus-floor"), "--count", str(count),
                              "--width", str(TEXT_WIDTH), *options],
                             env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(floor.pid, 0)
    floor.returncode = os.waitstatus_to_exitcode(status)
    sink.wait_for(count, executes)
    took_all = sink.executes >= executes
    cpu = usage.ru_utime + usage.ru_stime
    return sink.stop(), floor.returncode != 0 or not took_all, started, cpu


def send(bin_dir, env, port, count, rate):
    subprocess.run([str(bin_dir / "orvo-host-sim"), "--port", str(port), "--count", str(count),
                    "--size", str(FRAME_SIZE), "--rate", str(rate), "--stamp"],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_plugin(bin_dir, env, plugin, count, macro):
    """One blast of the host into the plug-in against a fresh sink; returns its pokes, its
    failure and the plug-in's CPU seconds."""
    sink = Sink(bin_dir, env)
    time.sleep(MONITOR_TICK + 0.5)  # the plug-in has seen the new sink
    cpu_before = cpu_seconds(plugin.pid)
    send(bin_dir, env, plugin.port, count, 0)
    executes = count if macro else 0
    sink.wait_for(count, executes)
    cpu = cpu_seconds(plugin.pid) - cpu_before
    took_all = sink.executes >= executes
    return sink.stop(), not took_all, cpu


PLUGINS = {"plug-in, English": 1, 'plug-in, "All"': 0}  # by their notation setting


def throughput(bin_dir, env, drive, count, rounds, macro):
    """Interleaved rounds of the floors and the plug-in; returns the number of faults."""
    if macro:
        contenders = {"floor, one at a time": ("--macro", macro)}
        plugins = {"plug-in": 1}
    else:
        contenders = {"floor, one at a time": (),
                      f"floor, {IN_FLIGHT} in flight": ("--in-flight", str(IN_FLIGHT)),
                      f"floor, one conversation": ("--in-flight", str(IN_FLIGHT),
                                                   "--initiate", "once")}
        plugins = PLUGINS
    names = list(contenders) + list(plugins)
    rates = {name: [] for name in names}
    cpus = {name: [] for name in names}  # CPU seconds per record, per round
    failures = 0
    for round_ in range(rounds):
        order = names[round_ % len(names):] + names[:round_ % len(names)]
        row = []
        for name in order:
            if name in plugins:
                # A fresh plug-in each round, so that "All" learns its notation anew.
                plugin = Plugin(bin_dir, env, drive, macro=macro, language=plugins[name])
                try:
                    pokes, failed, cpu = run_plugin(bin_dir, env, plugin, count, macro)
                    peak = memory_kb(plugin.pid, "VmHWM") / 1024
                finally:
                    plugin.stop()
            else:
                pokes, failed, _, cpu = run_floor(bin_dir, env, count, *contenders[name])
            lost, out_of_order = faults(pokes, count)
            failures += failed + lost + out_of_order
            span = span_seconds(pokes)
            rates[name].append(len(pokes) / span if span else 0.0)
            cpus[name].append(cpu / count)
            row.append(f"{name} {rates[name][-1]:.0f} ({cpus[name][-1] * 1e6:.1f} us)" +
                       (f" (lost {lost}, out of order {out_of_order}{', commands missing' if failed else ''})"
                        if failed or lost or out_of_order else ""))
        print(f"round {round_ + 1}: " + ", ".join(row) +
              f" records/s (CPU per record)  (load {load_average()})")
    print(f"plug-in peak RSS in the last round {peak:.1f} MB")
    for name in names:
        print(f"{name:<26} best {max(rates[name]):.0f}  median {statistics.median(rates[name]):.0f}"
              f" records/s, CPU per record median {statistics.median(cpus[name]) * 1e6:.1f} us")
    for mine in plugins:
        for name in contenders:
            per_round = sorted(m / t for m, t in zip(rates[mine], rates[name]) if t)
            print(f"{mine} / {name}: best / best {max(rates[mine]) / max(rates[name]):.2f}, "
                  f"per round median {statistics.median(per_round):.2f} "
                  f"(best {per_round[-1]:.2f})")
    return failures


def read_time_log(path, count):
    """The plug-in's notes: per record number, when its last byte was read and when its
    poke was sent (ns). Records are FRAME_SIZE bytes each, in order, from the first read."""
    reads, pokes = [], {}
    with open(path, encoding="latin-1") as log:
        for line in log:
            event, ns, text = line.rstrip("\n").split(" ", 2)
            if event == "read":
                reads.append((int(ns), int(text)))
            elif event == "poke":
                pokes[stamped(text)[0]] = int(ns)
    read_at, total = {}, 0
    ends = [FRAME_SIZE * k for k in range(1, count + 1)]
    for ns, size in reads:
        first = bisect.bisect_right(ends, total)
        total += size
        for k in range(first, bisect.bisect_right(ends, total)):
            read_at[k + 1] = ns
    return read_at, pokes


def tail_parts(pokes, read_at, sent_at):
    """Latency split at the plug-in's read and its poke: percentiles of each part over all
    records, and their shares in the slowest 1 %."""
    parts = []
    for arrived, number, sent in pokes:
        if number in read_at and number in sent_at:
            parts.append((arrived - sent, read_at[number] - sent, sent_at[number] - read_at[number],
                          arrived - sent_at[number]))
    if not parts:
        print("no notes from the plug-in")
        return
    labels = ("host to read", "read to poke sent", "poke sent to sink")
    for index, label in enumerate(labels, start=1):
        values = sorted(part[index] / 1e6 for part in parts)
        print(f"  {label:<24} ms p50 {percentile(values, 0.5):.3f}  p99 "
              f"{percentile(values, 0.99):.3f}  p99.9 {percentile(values, 0.999):.3f}  max "
              f"{values[-1]:.3f}")
    slowest = sorted(parts)[-max(1, len(parts) // 100):]
    total = sum(part[0] for part in slowest)
    shares = ", ".join(f"{label} {100 * sum(part[i] for part in slowest) / total:.0f} %"
                       for i, label in enumerate(labels, start=1))
    print(f"  slowest 1 % ({len(slowest)} records, from {slowest[0][0] / 1e6:.3f} ms): {shares}")


def latency(bin_dir, env, drive, count, rate):
    """The plug-in and the one-at-a-time floor at a steady rate; returns the faults."""
    pokes, failures, _, _ = run_floor(bin_dir, env, count, "--rate", str(rate))
    failures += latency_line(f"floor at {rate}/s", pokes, count)
    with tempfile.NamedTemporaryFile(prefix="plugin-times-", suffix=".log") as notes:
        plugin = Plugin(bin_dir, env, drive, time_log=notes.name)
        try:
            sink = Sink(bin_dir, env)
            time.sleep(MONITOR_TICK + 0.5)
            send(bin_dir, env, plugin.port, count, rate)
            sink.wait_for(count)
            pokes = sink.stop()
        finally:
            plugin.stop()
        failures += latency_line(f"plug-in at {rate}/s", pokes, count)
        tail_parts(pokes, *read_time_log(notes.name, count))
    print(f"(load {load_average()})")
    return failures


def journal_records(path):
    """The record entries in a journal, or in the file of records set aside."""
    try:
        with open(path, "rb") as journal:
            return sum(1 for line in journal if line.startswith(b"R "))
    except FileNotFoundError:
        return 0


def replay_line(name, pokes, started):
    """From the start to the first and to the last poke; returns the seconds to the last."""
    first, last = (pokes[0][0] - started) / 1e9, (pokes[-1][0] - started) / 1e9
    rate = (len(pokes) - 1) / (last - first) if last > first else 0.0
    print(f"{name:<26} {len(pokes)} records: first poke after {first:.3f} s, last after "
          f"{last:.3f} s ({rate:.0f} records/s between them)  (load {load_average()})")
    return last


def replay_faults(pokes, count, set_aside):
    """Records neither poked nor set aside, and records out of order."""
    numbers = [number for _, number, _ in pokes]
    lost = count - set_aside - len(set(numbers))
    return lost + sum(1 for a, b in zip(numbers, numbers[1:]) if b <= a)


def replay(bin_dir, env, drive, count):
    """A start with `count` records waiting in the journal, to the last poke, beside the
    pipelined floor making the same records' calls from its start; returns the faults."""
    folder = drive.path("C:\\Glimmerstation.CFG")
    journal = folder / "DDE_Journal.txt"
    plugin = Plugin(bin_dir, env, drive)  # no sheet on the bus: every record waits
    try:
        send(bin_dir, env, plugin.port, count, 0)
        harness.wait_for(lambda: journal_records(journal) >= count, timeout=300,
                         what="the records in the journal")
    finally:
        plugin.stop()
    print(f"journal of {count} waiting records: {journal.stat().st_size / 1e6:.1f} MB")

    floor_pokes, failures, floor_started, _ = run_floor(bin_dir, env, count, "--in-flight",
                                                        str(IN_FLIGHT))
    failures += sum(faults(floor_pokes, count))
    floor = replay_line(f"floor, {IN_FLIGHT} in flight", floor_pokes, floor_started)

    sink = Sink(bin_dir, env)
    started = time.monotonic_ns()
    plugin = Plugin(bin_dir, env, drive)
    try:
        sink.wait_for(count, patience=30.0)
        cpu = cpu_seconds(plugin.pid)
        rss = memory_kb(plugin.pid, "VmHWM") / 1024
    finally:
        plugin.stop()
    pokes = sink.stop()
    # Past the memory bound the oldest waiting records go to the set-aside file instead.
    set_aside = journal_records(folder / "DDE_SetAside.txt")
    failures += replay_faults(pokes, count, set_aside)
    mine = replay_line("plug-in, replay", pokes, started) if pokes else 0.0
    same = (floor_pokes[len(pokes) - 1][0] - floor_started) / 1e9 if pokes else 0.0
    print(f"plug-in CPU from its start {cpu:.2f} s, peak RSS {rss:.1f} MB; set aside past the "
          f"memory bound {set_aside}; lost or out of order {replay_faults(pokes, count, set_aside)}")
    print(f"replay time / floor's: {mine / floor:.2f} for {count} records' floor, "
          f"{mine / same:.2f} against the floor's time to its {len(pokes)}th poke ({same:.3f} s)")
    return failures


def idle_line(name, pid, seconds):
    """The plug-in's CPU and wake-ups over `seconds`; the threads that woke most."""
    cpu_before, switches_before = cpu_seconds(pid), context_switches(pid)
    time.sleep(seconds)
    cpu, switches = cpu_seconds(pid) - cpu_before, context_switches(pid)
    woke = {key: count - switches_before.get(key, 0) for key, count in switches.items()}
    busiest = sorted(woke.items(), key=lambda item: -item[1])[:3]
    threads = ", ".join(f"{name_} {count / seconds:.1f}" for (name_, _), count in busiest)
    print(f"{name:<26} {100 * cpu / seconds:.2f} % of a core over {seconds:.0f} s, "
          f"{sum(woke.values()) / seconds:.1f} wake-ups/s (busiest threads: {threads}); "
          f"VmRSS {memory_kb(pid, 'VmRSS') / 1024:.1f} MB  (load {load_average()})")


def idle(bin_dir, env, drive, seconds):
    """With the sink up: no host, then a connected host that sends nothing."""
    sink = Sink(bin_dir, env)
    plugin = Plugin(bin_dir, env, drive)
    try:
        time.sleep(MONITOR_TICK + 1.0)  # start-up and the first monitor ticks are over
        idle_line("idle, no host", plugin.pid, seconds)
        with socket.create_connection(("127.0.0.1", plugin.port)):
            time.sleep(0.5)
            idle_line("idle, silent host", plugin.pid, seconds)
    finally:
        plugin.stop()
        sink.stop()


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


def floor_side_by_side(bin_dir, copies, per_copy):
    """The pipelined floor as that many clients at once, each into a workbook of its own,
    against a fresh sink; returns their total records/s (first send to last poke)."""
    env = dict(os.environ)
    sink = TopicSink(bin_dir, env)
    floors = [subprocess.Popen([str(bin_dir / "orvo-bus-floor"), "--count", str(per_copy),
                                "--width", str(TEXT_WIDTH), "--in-flight", str(IN_FLIGHT),
                                "--topic", f"[{copy_workbook(copy)}]Sheet1"],
                               env=env, stdout=subprocess.DEVNULL)
              for copy in range(1, copies + 1)]
    for floor in floors:
        floor.wait()
    sink.wait_for(copies * per_copy)
    pokes = sorted((arrived,) + stamped(record) for arrived, _, record in sink.stop())
    span = span_seconds(pokes)
    return len(pokes) / span if span else 0.0


def run_side_by_side(bin_dir, copies_list, per_copy, rounds):
    """One table row per number of copies and round; returns the number of records lost or
    misplaced. The goals compare medians over the rounds: on a shared machine one round
    can fall into another program's busy second."""
    print("| copies | total records/s | floor clients at once, total | per copy records/s "
          "(slowest-fastest) | slowest / mean | latency ms p50 / p99 | lost | in another workbook |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    failures, totals, fairness = 0, {n: [] for n in copies_list}, {n: [] for n in copies_list}
    floors = {n: [] for n in copies_list}
    for _ in range(rounds):
        for copies in copies_list:
            floors[copies].append(floor_side_by_side(bin_dir, copies, per_copy))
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
            print(f"| {copies} | {total:.0f} | {floors[copies][-1]:.0f} | "
                  f"{min(rates):.0f}-{max(rates):.0f} | {fair:.2f} | "
                  f"{percentile(latencies, 0.5):.0f} / {percentile(latencies, 0.99):.0f} | "
                  f"{lost} | {misplaced} |")
            failures += lost + misplaced
    most = max(copies_list)
    if 1 in totals and most != 1:
        alone, together = statistics.median(totals[1]), statistics.median(totals[most])
        floor_alone = statistics.median(floors[1])
        floor_together = statistics.median(floors[most])
        print(f"median total with {most} / one alone: {together / alone:.2f} (goal >= 1); "
              f"the floor's, {most} clients / one: {floor_together / floor_alone:.2f}; "
              f"plug-in / floor with {most}: {together / floor_together:.2f}, alone: "
              f"{alone / floor_alone:.2f}; slowest / mean with {most}: "
              f"{min(fairness[most]):.2f} at worst (goal >= 0.5)")
    return failures

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=str(ROOT / "build" / "release" / "bin"))
    parser.add_argument("--count", type=int, default=20000, help="records per blast")
    parser.add_argument("--rounds", type=int,
                        help="interleaved throughput rounds (default 5); side by side: series "
                             "(default 3)")
    parser.add_argument("--macro", default="", help="a macro run after each record")
    parser.add_argument("--steady-count", type=int, default=5000)
    parser.add_argument("--steady-rate", type=int, default=1000, help="records/s")
    parser.add_argument("--idle-seconds", type=float, default=30.0)
    parser.add_argument("--replay-count", type=int, default=100000,
                        help="records waiting in the journal at the start (--only replay)")
    parser.add_argument("--only", choices=("throughput", "latency", "idle", "replay"),
                        help="one part of the run alone")
    parser.add_argument("--side-by-side", action="store_true",
                        help="named copies side by side instead of the single-copy runs")
    parser.add_argument("--copies", default="1,2,4,8", help="numbers of copies, side by side")
    parser.add_argument("--per-copy", type=int, default=4000, help="records per copy")
    args = parser.parse_args()
    on_private_bus()
    if args.side_by_side:
        return side_by_side(args)

    bin_dir = pathlib.Path(args.bin).resolve()
    drive = harness.Drive()
    env = drive.env()
    failures = 0
    try:
        if args.only in (None, "throughput"):
            failures += throughput(bin_dir, env, drive, args.count, args.rounds or 5, args.macro)
        if args.only in (None, "latency"):
            failures += latency(bin_dir, env, drive, args.steady_count, args.steady_rate)
        if args.only in (None, "idle"):
            idle(bin_dir, env, drive, args.idle_seconds)
        if args.only == "replay":
            failures += replay(bin_dir, env, drive, args.replay_count)
    finally:
        drive.cleanup()
    print(f"records lost or out of order, commands missing: {failures}")
    return 1 if failures else 0


def side_by_side(args):
    bin_dir = pathlib.Path(args.bin).resolve()
    copies = [int(n) for n in args.copies.split(",")]
    return 1 if run_side_by_side(bin_dir, copies, args.per_copy, args.rounds or 3) else 0


if __name__ == "__main__":
    sys.exit(main())
