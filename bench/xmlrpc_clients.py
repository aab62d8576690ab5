#!/usr/bin/env python3
"""Many SDK clients at once: call rates of the running controller's XML-RPC
server on 20003 against a bare server of the same library, each client a
process of its own with its own connection (Python's xmlrpc.client).

Usage: xmlrpc_clients.py --program ROBOTCTL --source TREE --bare-port PORT
                         [--clients 1,4,8,12,16,32,64] [--rounds 3] [--seconds 2]
robotctl runs on a temporary root with the default configuration. For each
number of clients the same processes call, in alternating slots of equal
length, the bare server's empty method, the direct method ImmStopJOG and,
with 1 and 4 clients, the Lua-bridged getter GetActualJointPosDegree(1) and
the bare server's Joints, which answers the getter's seven values with no
work behind them ("bare_joints"), for the given number of rounds. Prints one line per clients and target:
  N target median_calls_per_s lowest_client_vs_mean round_rates...
(the median over the rounds; the lowest share of the median round), then
"done".
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import shutil
import time
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
GAP_S = 0.3
BRIDGED_CLIENTS = (1, 4)


def targets(clients):
    names = ["bare", "direct"]
    if clients in BRIDGED_CLIENTS:
        names += ["getter", "bare_joints"]
    return names


def worker(args):
    """One client: the slots of the plan from the start time on; prints the
    calls each slot completed as one JSON list."""
    bare = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % args.bare_port)
    robot = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")
    calls = {"bare": lambda: bare.Empty(), "direct": lambda: robot.ImmStopJOG(),
             "getter": lambda: robot.GetActualJointPosDegree(1), "bare_joints": lambda: bare.Joints(1)}
    plan = args.plan.split(",")
    counts = []
    for k, name in enumerate(plan):
        begin = args.start + k * (args.seconds + GAP_S)
        end = begin + args.seconds
        fn = calls[name]
        # The connection is made (or made again) in the gap before the slot.
        now = time.monotonic()
        if now < begin - 0.2:
            try:
                fn()
            except (OSError, xmlrpc.client.Error):
                pass
        while time.monotonic() < begin:
            time.sleep(min(0.01, max(0.0, begin - time.monotonic())))
        done = 0
        while time.monotonic() < end:
            try:
                fn()
                done += 1
            except (OSError, xmlrpc.client.Error):
                time.sleep(0.01)
        counts.append(done)
    print(json.dumps(counts))


def run_clients(n, plan, bare_port, seconds):
    """The counts of every client in every slot: counts[client][slot]."""
    start = time.monotonic() + 1.0 + 0.05 * n  # room for the processes to start
    command = [sys.executable, os.path.abspath(__file__), "--worker", "--bare-port", str(bare_port),
               "--plan", ",".join(plan), "--start", repr(start), "--seconds", repr(seconds)]
    procs = [subprocess.Popen(command, stdout=subprocess.PIPE, text=True) for _ in range(n)]
    counts = []
    for p in procs:
        out, _ = p.communicate()
        try:
            counts.append(json.loads(out.strip().splitlines()[-1]))
        except (ValueError, IndexError):
            counts.append([0] * len(plan))
    return counts


def measure(n, rounds, bare_port, seconds):
    names = targets(n)
    plan = []
    for r in range(rounds):
        # Alternated: each round starts with another target.
        plan += names[r % len(names):] + names[:r % len(names)]
    counts = run_clients(n, plan, bare_port, seconds)
    lines = []
    for name in names:
        slots = [k for k, p in enumerate(plan) if p == name]
        rates = []
        shares = []
        for k in slots:
            per_client = [c[k] for c in counts]
            total = sum(per_client)
            rates.append(total / seconds)
            mean = total / len(per_client)
            shares.append(min(per_client) / mean if mean > 0 else 0.0)
        median_round = sorted(range(len(rates)), key=lambda i: rates[i])[len(rates) // 2]
        lines.append("%d %s %.1f %.3f %s" % (n, name, statistics.median(rates), shares[median_round],
                                             " ".join("%.1f" % r for r in rates)))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--worker", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--source")
    parser.add_argument("--bare-port", type=int, required=True)
    parser.add_argument("--clients", default="1,4,8,12,16,32,64")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--plan")
    parser.add_argument("--start", type=float)
    args = parser.parse_args()
    if args.worker:
        worker(args)
        return 0
    sys.path.insert(0, os.path.join(args.source, "robotctl", "porttests"))
    from robotclient import Controller  # noqa: E402
    root = tempfile.mkdtemp(prefix="robot-xmlrpc-clients.")
    try:
        work = os.path.join(root, "work")
        os.makedirs(work)
        ctl = Controller(args.program, args.source, os.path.join(root, "root"), work)
        try:
            for port in (8081, 20003):
                ctl.wait_port(port)
            for n in [int(c) for c in args.clients.split(",")]:
                for line in measure(n, args.rounds, args.bare_port, args.seconds):
                    print(line, flush=True)
                if ctl.proc.poll() is not None:
                    break
            if ctl.proc.poll() is not None:
                # Said on stderr: the figures lack the rest, "done" stays out.
                with open(os.path.join(work, "robotctl.out"), errors="replace") as f:
                    sys.stderr.write("robotctl ended with %d:\n%s\n" % (ctl.proc.returncode, f.read()[-3000:]))
                return 1
            ctl.terminate()
        finally:
            ctl.kill()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
