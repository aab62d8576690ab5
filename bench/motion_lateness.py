#!/usr/bin/env python3
"""Wake-up lateness of the motion thread of a running robotctl against
cyclictest on the same CPU at the same priority and period.

Like is measured with like, one after the other on one CPU, in ROUNDS rounds
of two runs each, so that both sides sample the same stretch of the
machine's own pauses (on a virtual machine those come in bursts that one
long run of each side would meet on one side only):
1. cyclictest alone, with no controller running: one thread of the motion
   thread's priority and period, pinned to the motion thread's CPU (the third
   of this process's CPUs, as the controller counts them). This is what the
   machine gives a thread of that priority on that CPU.
2. robotctl, started on a temporary root holding the default configuration
   (short start-up pauses, servers on loopback) with an idle arm. Once its
   command port is open and the start-up has settled, the motion thread's
   lateness histogram (the global block jmcWakeLateness) is read from the
   process's memory, again after SECONDS / ROUNDS, and the difference is
   the controller's figure for a window as long as cyclictest's. SIGTERM
   then ends robotctl, whose log holds the figures of its whole run,
   start-up included.
Each round gives both sides' figures, so a ratio of the two is taken within
its round, where both met the same stretch of the machine; the targets are
judged at p50 and p99 on the median of the rounds' ratios, and p99.9, which
moves with the machine's rare pauses far more than either side does, is
reported beside them. The rounds' histograms added up give the figures of
all SECONDS of wakes a side.
The motion thread shares its CPU with the bus thread above it (priority 80)
and the external HAL link threads below it, so the controller's figure holds
the preemption by its own bus cycle, which a lone cyclictest does not see.
The compute time of one motion cycle (p99 and p99.99 of motioncycle_bench,
idle arm and a joint move) is reported beside it.
It opens the controller's fixed ports: run it under the ports lock (make
bench does).

Percentiles on both sides come from 1 us histograms by the same rule: the
first bucket at which the running count reaches the fraction.
"""

import argparse
import glob
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "robotctl", "porttests"))
from robotclient import Controller  # noqa: E402

PERIOD_US = 1000
TARGET_RATIO = 1.2
# The motion thread's place as its creator asks for it: the third CPU of the
# process (SysThreadCreate counts within the CPUs the process started on)
# and SCHED_FIFO 75. The run checks the thread got them.
MOTION_CPU_INDEX = 2
MOTION_PRIORITY = 75
MOTION_CYCLE_BENCHMARKS = ("BM_MotionCycleIdle", "BM_MotionCycleJointMove")
HIST_US = 10000  # the range of the controller's histogram
LOG_LINE = re.compile(r"motion wake-up lateness: wakes (\d+) p50 (\d+) us p99 (\d+) us p99\.9 (\d+) us "
                      r"max (\d+) us late cycles (\d+)")


def policy_name(policy):
    return {os.SCHED_FIFO: "SCHED_FIFO", os.SCHED_RR: "SCHED_RR", os.SCHED_OTHER: "SCHED_OTHER"}.get(policy, str(policy))


def motion_thread(pid):
    """(tid, policy, priority, cpus) of the thread named "motion"."""
    for comm in glob.glob("/proc/%d/task/*/comm" % pid):
        with open(comm) as f:
            if f.read().strip() == "motion":
                tid = int(comm.split("/")[4])
                return (tid, os.sched_getscheduler(tid), os.sched_getparam(tid).sched_priority,
                        sorted(os.sched_getaffinity(tid)))
    raise RuntimeError("robotctl has no thread named motion")


def percentile(hist, total, q):
    need = max(1, math.ceil(q * total))
    seen = 0
    for us in sorted(hist):
        seen += hist[us]
        if seen >= need:
            return us
    return max(hist) if hist else 0


SYMBOL = "jmcWakeLateness"
SETTLE_S = 5.0  # after the command port opens, before the window starts


def histogram_address(pid):
    """Address of the lateness block in robotctl: the symbol's value in the
    mapped file that defines it plus the file's load address."""
    bases = {}
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 6 and parts[5].startswith("/") and int(parts[2], 16) == 0:
                bases.setdefault(parts[5], int(parts[0].split("-")[0], 16))
    for path, base in bases.items():
        if "motionctl" not in path and path != os.readlink("/proc/%d/exe" % pid):
            continue
        out = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[2] == SYMBOL:
                return base + int(parts[0], 16)
    raise RuntimeError("%s not found in robotctl's mapped files" % SYMBOL)


def read_histogram(pid, address):
    """{us: wakes}, the wake count and the latest wake in ns of the block, as it is now."""
    size = 4 * HIST_US + 16
    with open("/proc/%d/mem" % pid, "rb") as mem:
        mem.seek(address)
        raw = mem.read(size)
    buckets = struct.unpack_from("<%dI" % HIST_US, raw)
    wakes, max_ns = struct.unpack_from("<Qq", raw, 4 * HIST_US)
    return {us: n for us, n in enumerate(buckets) if n}, wakes, max_ns


def window_figures(before, after):
    hist = {us: n - before[0].get(us, 0) for us, n in after[0].items() if n > before[0].get(us, 0)}
    total = sum(hist.values())
    if total == 0:
        raise RuntimeError("the motion thread recorded no wake in the window")
    top = max(hist)
    # A new maximum of the whole run fell into the window: that one is exact.
    if after[2] > before[2]:
        top = after[2] // 1000
    out = histogram_figures(hist, top)
    out["max_open"] = after[2] <= before[2] and top >= HIST_US - 1
    return out


def histogram_figures(hist, maximum):
    total = sum(hist.values())
    return {"wakes": total, "p50": percentile(hist, total, 0.5), "p99": percentile(hist, total, 0.99),
            "p99.9": percentile(hist, total, 0.999), "max": maximum, "hist": hist}


def pooled(rounds):
    """One side's figures over its rounds: the histograms added up."""
    hist = {}
    for f in rounds:
        for us, n in f["hist"].items():
            hist[us] = hist.get(us, 0) + n
    out = histogram_figures(hist, max(f["max"] for f in rounds))
    out["max_open"] = any(f.get("max_open") for f in rounds)
    return out


def run_cyclictest(seconds, priority, cpu):
    """The histogram, p50, p99.9, max and the loop count of cyclictest's one thread."""
    cmd = ["cyclictest", "-q", "-m", "-t", "1", "-p", str(priority), "-i", str(PERIOD_US),
           "-l", str(seconds * 1000000 // PERIOD_US), "-h", str(HIST_US)]
    if cpu is not None:
        cmd += ["-a", str(cpu)]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    hist, total, maximum, overflows = {}, 0, None, 0
    for line in out.splitlines():
        m = re.match(r"^(\d+)\s+(\d+)$", line)
        if m:
            n = int(m.group(2))
            if n:
                hist[int(m.group(1))] = n
                total += n
            continue
        m = re.match(r"^# Max Latencies:\s+(\d+)", line)
        if m:
            maximum = int(m.group(1))
        m = re.match(r"^# Histogram Overflows:\s+(\d+)", line)
        if m:
            overflows = int(m.group(1))
    if total + overflows == 0 or maximum is None:
        raise RuntimeError("cyclictest printed no histogram:\n" + out[-2000:])
    if overflows:
        hist[HIST_US - 1] = hist.get(HIST_US - 1, 0) + overflows  # as the controller's last bucket
        total += overflows
    out = histogram_figures(hist, maximum)
    out["cmd"] = " ".join(cmd)
    return out


def controller_figures(root):
    for path in sorted(glob.glob(os.path.join(root, "usr/local/etc/controller/rblog/*"))):
        with open(path, errors="replace") as f:
            for line in f:
                m = LOG_LINE.search(line)
                if m:
                    wakes, p50, p99, p999, mx, late = (int(g) for g in m.groups())
                    return {"wakes": wakes, "p50": p50, "p99": p99, "p99.9": p999, "max": mx, "late": late}
    raise RuntimeError("robotctl logged no wake-up lateness line")


def shown(us):
    """A figure in microseconds; the last bucket holds all later wakes."""
    return "%d+" % us if us >= HIST_US - 1 else "%d" % us


def motion_cycle_figures(bench, cpu):
    """p99 and p99.99 of one motion cycle's compute time, per benchmark of
    motioncycle_bench, run on the given CPU."""
    if not os.path.exists(bench):
        raise RuntimeError("%s is missing: build the benchmarks first" % bench)
    with tempfile.NamedTemporaryFile(prefix="motioncycle.", suffix=".json") as out:
        subprocess.run([bench, "--benchmark_filter=^(%s)(/|$)" % "|".join(MOTION_CYCLE_BENCHMARKS),
                        "--benchmark_out=" + out.name, "--benchmark_out_format=json"], check=True,
                       capture_output=True, preexec_fn=(lambda: os.sched_setaffinity(0, {cpu})) if cpu is not None else None)
        doc = json.load(out)
    figures = {}
    for b in doc["benchmarks"]:
        name = b["name"].split("/")[0]
        figures[name] = {"p99": b["p99_us"], "p99.99": b["p9999_us"]}
    return figures


def motion_cpu():
    """The CPU the controller pins its motion thread to, or None when this
    process has too few CPUs for it to pin it at all."""
    cpus = sorted(os.sched_getaffinity(0))
    return cpus[MOTION_CPU_INDEX] if len(cpus) > MOTION_CPU_INDEX else None


def controller_round(program, seconds):
    """One run of robotctl: the motion thread's figures of a window of
    SECONDS, those of its whole run from its log, and the thread's place."""
    tmp = tempfile.mkdtemp(prefix="robot-lateness.")
    ctl = None
    try:
        root, work = os.path.join(tmp, "root"), os.path.join(tmp, "work")
        os.makedirs(work)
        ctl = Controller(os.path.abspath(program), SOURCE, root, work)
        ctl.wait_port(8080)
        place = motion_thread(ctl.proc.pid)
        address = histogram_address(ctl.proc.pid)
        time.sleep(SETTLE_S)
        before = read_histogram(ctl.proc.pid, address)
        time.sleep(seconds)
        after = read_histogram(ctl.proc.pid, address)
        code = ctl.terminate()
        if code != 0:
            raise RuntimeError("robotctl ended with %d" % code)
        return window_figures(before, after), controller_figures(root), place[1:]
    finally:
        if ctl is not None:
            ctl.kill()
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the robotctl program")
    parser.add_argument("--motioncycle-bench", help="the motioncycle_bench program (default: beside --program)")
    parser.add_argument("--seconds", type=int, default=int(os.environ.get("LATENESS_SECONDS", "60")),
                        help="the wakes of each side, in seconds, over all rounds")
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("LATENESS_ROUNDS", "3")))
    parser.add_argument("--json", help="also write the figures to this file, for scripts/bench_table.py")
    args = parser.parse_args()
    if shutil.which("cyclictest") is None:
        sys.exit("cyclictest is missing: install rt-tests (scripts/deps.sh does)")
    bench = args.motioncycle_bench or os.path.join(os.path.dirname(os.path.abspath(args.program)),
                                                   "bench_motioncycle_bench")
    cpu = motion_cpu()

    rounds = max(1, args.rounds)
    each = max(1, args.seconds // rounds)
    ct_rounds, rc_rounds, whole_rounds = [], [], []
    for _ in range(rounds):
        # First the reference, with no controller on the machine.
        ct_rounds.append(run_cyclictest(each, MOTION_PRIORITY, cpu))
        rc_round, whole, (policy, prio, cpus) = controller_round(args.program, each)
        rc_rounds.append(rc_round)
        whole_rounds.append(whole)
    ct, rc = pooled(ct_rounds), pooled(rc_rounds)
    compute = motion_cycle_figures(bench, cpu)

    print("motion thread: %s priority %d, CPUs %s; period %d us; %d rounds of %d s a side"
          % (policy_name(policy), prio, ",".join(map(str, cpus)), PERIOD_US, rounds, each))
    print("cyclictest: alone before each start of robotctl, SCHED_FIFO priority %d on CPU %s"
          % (MOTION_PRIORITY, "any" if cpu is None else cpu))
    print("%-16s %9s %8s %8s %8s %8s" % ("", "wakes", "p50_us", "p99_us", "p99.9_us", "max_us"))
    lines = []
    for i in range(rounds):
        lines += [("cyclictest %d" % (i + 1), ct_rounds[i]), ("robotctl %d" % (i + 1), rc_rounds[i]),
                  ("robotctl run %d" % (i + 1), whole_rounds[i])]
    lines += [("cyclictest", ct), ("robotctl", rc)]
    for name, f in lines:
        print("%-16s %9d %8s %8s %8s %8s" % ((name, f["wakes"]) + tuple(shown(f[k]) for k in ("p50", "p99", "p99.9")) +
                                                  (shown(f["max"]) if f.get("max_open") else str(f["max"]),)))
    print("robotctl N: a window as long as cyclictest's run of round N; robotctl run N: that run's whole life with"
          " the start-up, from its log (%s cycles made up back to back); cyclictest, robotctl: the rounds added up"
          % ", ".join(str(w["late"]) for w in whole_rounds))
    for name in MOTION_CYCLE_BENCHMARKS:
        print("motion cycle compute, %s: p99 %.2f us, p99.99 %.2f us" % (name, compute[name]["p99"],
                                                                        compute[name]["p99.99"]))
    for key in ("p50", "p99", "p99.9"):
        ratios = [r[key] / max(c[key], 1) for r, c in zip(rc_rounds, ct_rounds)]
        mid = median(ratios)
        judged = key != "p99.9"
        print("%s over cyclictest's, median of the rounds %.2f (rounds %s)%s"
              % (key, mid, " ".join("%.2f" % r for r in ratios),
                 ": target <= %.1f %s" % (TARGET_RATIO, "met" if mid <= TARGET_RATIO else "NOT met") if judged
                 else ", reported"))
    if policy != os.SCHED_FIFO or prio != MOTION_PRIORITY:
        print("note: the motion thread did not get SCHED_FIFO %d here: the two runs do not compare like with like"
              % MOTION_PRIORITY)
    if cpu is not None and cpus != [cpu]:
        print("note: the motion thread ran on CPUs %s, not on cyclictest's CPU %d" % (",".join(map(str, cpus)), cpu))
    if args.json:
        write_json(args.json, rc, ct, worst_whole_run(whole_rounds), compute, policy, ct_rounds, rc_rounds)


def median(values):
    ordered = sorted(values)
    mid = len(ordered) // 2
    return ordered[mid] if len(ordered) % 2 else (ordered[mid - 1] + ordered[mid]) / 2


def worst_whole_run(whole_rounds):
    """The whole-run figures for the table: each the worst of the rounds'."""
    out = dict(whole_rounds[0])
    for w in whole_rounds[1:]:
        for key in ("p50", "p99", "p99.9", "max", "late"):
            out[key] = max(out[key], w[key])
        out["wakes"] += w["wakes"]
    return out


def write_json(path, rc, ct, whole, compute, policy, ct_rounds, rc_rounds):
    """The figures in the form of the benchmark programs' output, one entry
    a round for each side (the table takes a ratio within its round) and the
    rounds added up; a maximum beyond the histogram counts as its last
    bucket."""
    def run(name, f, index=None):
        out = {"name": name, "run_type": "iteration", "wakes": f["wakes"]}
        if index is not None:
            out["repetition_index"] = index
        for key in ("p50", "p99", "p99.9", "max"):
            out[key + "_us"] = f[key]
        return out
    runs = [run("motion_thread", f, i) for i, f in enumerate(rc_rounds)] + \
        [run("cyclictest", f, i) for i, f in enumerate(ct_rounds)] + \
        [run("motion_thread_all_rounds", rc), run("cyclictest_all_rounds", ct), run("robotctl_whole_run", whole)]
    for name, run_name in zip(MOTION_CYCLE_BENCHMARKS, ("motion_cycle_idle", "motion_cycle_joint_move")):
        runs.append({"name": run_name, "run_type": "iteration", "p99_us": compute[name]["p99"],
                     "p99.99_us": compute[name]["p99.99"]})
    doc = {"context": {"num_cpus": os.cpu_count(), "motion_policy": policy_name(policy)}, "benchmarks": runs}
    with open(path, "w") as f:
        json.dump(doc, f)


if __name__ == "__main__":
    main()
