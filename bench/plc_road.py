#!/usr/bin/env python3
"""The PLC road against the whole running cell, timed in 8 ms PLC cycles.

The cell starts as the whole-system test starts it (scripts/cell.py, a
temporary root, the default configuration), with one change: the bridge's
robot.config names 127.0.0.2, where the simulated PLC program (plc_cell)
listens on 8080 and 8081 and passes each connection on to robotctl, which
binds 127.0.0.1 only (ROBOT_BIND_LOOPBACK). The program takes the controller
under remote control and runs MOVES small absolute joint moves, timing two
figures for each: from the PLC's telegram with the MoveAxesAbsolute to the
"MoveAxes" frame going through to robotctl, and from the arm's arrival to
DONE at the PLC. The arrival is the first of the controller's real-time
packets (20004, one every 8 ms) with the joints at the target, so it is
known to within a PLC cycle; the state frames of 8061 come every 100 ms and
would place it up to twelve cycles late. The relay's pass adds a little to
the bridge's state link as well. It opens the controller's fixed ports: run
it under the ports lock (make bench does).

The moves are judged in ROUNDS rounds one after the other, each with its
own figures. With --json the figures are written in the form of the
benchmark programs' output, one entry a round, for scripts/bench_table.py.
"""

import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "robotctl", "porttests"))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
from cell import Cell, programs_of  # noqa: E402
from cnc_road import percentile  # noqa: E402
from robotclient import check, run_script  # noqa: E402

MOVES = 99
ROUNDS = 3
RELAY = "127.0.0.2"
ROBOT_ENV = {"ROBOT_START_WAIT_SCALE": "0", "ROBOT_HAL_WAIT_SCALE": "0.05", "ROBOT_BIND_LOOPBACK": "1"}


def more_args(parser):
    parser.add_argument("--build", required=True, help="the build folder with the bridges and plc_cell")
    parser.add_argument("--moves", type=int, default=MOVES)
    parser.add_argument("--rounds", type=int, default=ROUNDS, help="the rounds the moves are judged in")
    parser.add_argument("--json", help="file for the figures")


def bridge_through_relay(root):
    path = os.path.join(root, "usr/local/etc/web/robot/robot.config")
    with open(path) as f:
        text = f.read()
    check("eth0_IP = 127.0.0.1" in text, "robot.config names no eth0_IP = 127.0.0.1")
    with open(path, "w") as f:
        f.write(text.replace("eth0_IP = 127.0.0.1", "eth0_IP = " + RELAY))


def body(args):
    build = os.path.abspath(args.build)
    programs = programs_of(build)
    programs["robotctl"] = args.program
    cell = Cell(programs, args.source, args.root, args.workdir, robot_env=ROBOT_ENV)
    samples = os.path.join(args.workdir, "plc_road.samples")
    plc = None
    try:
        cell.install(bridge_through_relay)
        cell.start_robotctl()
        cell.wait_ports()
        # The relay listens before the bridge first connects.
        with open(os.path.join(args.workdir, "plc_cell.out"), "wb") as out:
            plc = subprocess.Popen([os.path.join(build, "plcbridge", "plc_cell"), "--card-port", str(cell.plc_port),
                                    "--bench", str(args.moves), "--samples", samples, "--relay", RELAY],
                                   stdout=out, stderr=subprocess.STDOUT)
        cell.start_bridges()
        code = plc.wait(60 + args.moves * 5)
        with open(os.path.join(args.workdir, "plc_cell.out"), errors="replace") as f:
            sys.stdout.write(f.read())
        check(code == 0, "the simulated PLC ended with %d" % code)
        codes = cell.stop()
        check(all(codes[name] == 0 for name in ("robotctl", "plcbridge", "cncbridge")), "exit codes %r" % codes)
    finally:
        if plc is not None and plc.poll() is None:
            plc.kill()
            plc.wait()
        cell.kill()
    with open(samples) as f:
        rows = [tuple(float(v) for v in line.split()) for line in f if line.strip()]
    check(len(rows) == args.moves, "%d moves timed of %d" % (len(rows), args.moves))
    # The moves in ROUNDS rounds one after the other, each with its own
    # figures: the table judges the median of the rounds and shows their spread.
    rounds = max(1, min(args.rounds, len(rows)))
    runs = []
    for i in range(rounds):
        part = rows[i * len(rows) // rounds:(i + 1) * len(rows) // rounds]
        for name, what, column in (("telegram_to_moveaxes_frame",
                                    "telegram with MoveAxesAbsolute to the MoveAxes frame on 8080", 0),
                                   ("arrival_to_done", "arrival of the arm to DONE at the PLC", 1)):
            run = figures(name, [r[column] for r in part], i)
            runs.append(run)
            print("round %d, %s over %d moves: p50 %.2f p99 %.2f max %.2f cycles of 8 ms (%d cores)"
                  % (i + 1, what, run["moves"], run["p50_cycles"], run["p99_cycles"], run["max_cycles"],
                     os.cpu_count()))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"context": {"num_cpus": os.cpu_count()}, "benchmarks": runs}, f)


def figures(name, cycles, index):
    cycles = sorted(cycles)
    return {"name": name, "run_type": "iteration", "repetition_index": index,
            "p50_cycles": percentile(cycles, 0.50), "p99_cycles": percentile(cycles, 0.99),
            "max_cycles": cycles[-1], "moves": len(cycles)}


if __name__ == "__main__":
    sys.exit(run_script(body, more_args))
