#!/usr/bin/env python3
"""Wake-up lateness of the motion thread of a running robotctl, beside
cyclictest at the same priority and period in the same run.

robotctl runs as a process on a temporary root holding the default
configuration (short start-up pauses, servers on loopback) with an idle arm.
Once its command port is open, cyclictest runs for SECONDS with one thread of
the motion thread's priority and period; then SIGTERM ends robotctl, whose
log holds the lateness histogram's figures of its whole run. It opens the
controller's fixed ports: run it under the ports lock (make bench does).

Percentiles on both sides come from 1 us histograms by the same rule: the
first bucket at which the running count reaches the fraction.
"""

import argparse
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "robotctl", "porttests"))
from robotclient import Controller  # noqa: E402

PERIOD_US = 1000
TARGET_RATIO = 1.2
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


def run_cyclictest(seconds, priority, cpu):
    """p50, p99.9, max and the loop count of cyclictest's one thread."""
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
    return {"wakes": total, "p50": percentile(hist, total, 0.5), "p99": percentile(hist, total, 0.99),
            "p99.9": percentile(hist, total, 0.999), "max": maximum, "cmd": " ".join(cmd)}


def controller_figures(root):
    for path in sorted(glob.glob(os.path.join(root, "usr/local/etc/controller/rblog/*"))):
        with open(path, errors="replace") as f:
            for line in f:
                m = LOG_LINE.search(line)
                if m:
                    wakes, p50, p99, p999, mx, late = (int(g) for g in m.groups())
                    return {"wakes": wakes, "p50": p50, "p99": p99, "p99.9": p999, "max": mx, "late": late}
    raise RuntimeError("robotctl logged no wake-up lateness line")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the robotctl program")
    parser.add_argument("--seconds", type=int, default=int(os.environ.get("LATENESS_SECONDS", "60")))
    parser.add_argument("--cpu", type=int, default=None,
                        help="CPU of cyclictest's thread (default: the next one after the motion thread's)")
    args = parser.parse_args()
    if shutil.which("cyclictest") is None:
        sys.exit("cyclictest is missing: install rt-tests (scripts/deps.sh does)")

    tmp = tempfile.mkdtemp(prefix="robot-lateness.")
    ctl = None
    try:
        root, work = os.path.join(tmp, "root"), os.path.join(tmp, "work")
        os.makedirs(work)
        ctl = Controller(os.path.abspath(args.program), SOURCE, root, work)
        ctl.wait_port(8080)
        tid, policy, prio, cpus = motion_thread(ctl.proc.pid)
        # cyclictest at the same priority, on a CPU of its own so that the two
        # threads of one priority do not hold each other up.
        cpu = args.cpu
        if cpu is None and len(cpus) == 1 and os.cpu_count() > 1:
            cpu = (cpus[0] + 1) % os.cpu_count()
        ct = run_cyclictest(args.seconds, prio if prio > 0 else 1, cpu)
        code = ctl.terminate()
        if code != 0:
            raise RuntimeError("robotctl ended with %d" % code)
        rc = controller_figures(root)
    finally:
        if ctl is not None:
            ctl.kill()
        shutil.rmtree(tmp, ignore_errors=True)

    print("motion thread: %s priority %d, CPUs %s; period %d us; cyclictest %d s on CPU %s"
          % (policy_name(policy), prio, ",".join(map(str, cpus)), PERIOD_US, args.seconds,
             "any" if cpu is None else cpu))
    print("%-12s %9s %8s %8s %8s %8s" % ("", "wakes", "p50_us", "p99_us", "p99.9_us", "max_us"))
    for name, f in (("robotctl", rc), ("cyclictest", ct)):
        print("%-12s %9d %8d %8d %8d %8d" % (name, f["wakes"], f["p50"], f["p99"], f["p99.9"], f["max"]))
    print("robotctl late cycles (made up back to back): %d" % rc["late"])
    limit = TARGET_RATIO * max(ct["p99.9"], 1)
    verdict = "met" if rc["p99.9"] <= limit else "NOT met"
    print("target p99.9 <= %.1f x cyclictest's (%.1f us): %s" % (TARGET_RATIO, limit, verdict))
    if policy != os.SCHED_FIFO:
        print("note: SCHED_FIFO was refused here; the motion thread ran with ordinary scheduling")


if __name__ == "__main__":
    main()
