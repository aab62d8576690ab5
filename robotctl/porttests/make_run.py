#!/usr/bin/env python3
"""`make run` and `make run-cell`: what they build, and how they stop when a
supervisor stops them.

A dry run shows that the target builds only the programs it starts. Then
make starts the target in the source tree on a temporary root, with the
build already made (`-o` keeps make from building again) and the short
start-up pauses. Once the controller's ports are open (and, for run-cell,
the bridges run), SIGTERM goes to make alone, as a supervisor sends it, or
SIGINT to make's process group, as Ctrl-C at a terminal, or, for run-cell,
SIGTERM to make's child, the cell's script. Then every program make
started has ended, none is left behind with another parent, robotctl's
release finished ("shutdown done"), its ports are free, and the error-data
folder is empty; run-cell also reports each program's exit code 0. make
itself ends by the signal it was sent, whatever its child answered (GNU
make raises it again on itself once its child has ended); the script ends
with robotctl's code, which make then ends with."""

import glob
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from robotclient import HAL_WAIT_SCALE, check, run_script, wait_until  # noqa: E402

PORTS = (8080, 8081, 20003)
CELL_PROGRAMS = ("robotctl", "plcbridge", "cncbridge", "focassim")
# How make ends after each stop: by the signal it was sent, or, when only
# its child was sent one, with the child's code (robotctl's, 0).
MAKE_ENDS = {"sigterm": -signal.SIGTERM, "ctrl-c": -signal.SIGINT, "sigterm-script": 0}


def more_args(parser):
    parser.add_argument("--target", choices=("run", "run-cell"), required=True)
    parser.add_argument("--stop", choices=tuple(MAKE_ENDS), required=True)


def body(args):
    sys.path.insert(0, os.path.join(args.source, "scripts"))
    from cell import port_open  # noqa: E402
    from fresh_check import alive, descendants, program_below  # noqa: E402
    build = os.path.dirname(os.path.abspath(args.program))
    root = os.path.join(args.root, "run-root")
    env = dict(os.environ, ROBOT_START_WAIT_SCALE="0", ROBOT_HAL_WAIT_SCALE=HAL_WAIT_SCALE, ROBOT_BIND_LOOPBACK="1")
    # Neither the root nor the flags of a make that runs the suite.
    for name in ("ROBOT_ROOT", "MAKEFLAGS", "MFLAGS", "MAKELEVEL"):
        env.pop(name, None)
    out_path = os.path.join(args.workdir, "make.out")
    names = CELL_PROGRAMS if args.target == "run-cell" else ("robotctl",)
    # The target builds the programs it starts and nothing else.
    plan = subprocess.run(["make", "--no-print-directory", "-n", args.target, "JOBS=4", "BUILD=" + build],
                          cwd=args.source, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          check=True).stdout.decode()
    builds = [line.split() for line in plan.splitlines() if line.startswith("cmake --build")]
    check(len(builds) == 1 and builds[0][-len(names) - 1:] == ["--target"] + list(names),
          "make %s builds with %r" % (args.target, builds))
    pids = {}
    with open(out_path, "wb") as out:
        # As the README shows it, `make run JOBS=4 ROBOT_ROOT=...`; the build
        # is made, make is not to build it again.
        make = subprocess.Popen(["make", "--no-print-directory", "-o", "build-run", "-o", "build-cell", args.target,
                                 "JOBS=4", "ROBOT_ROOT=" + root, "BUILD=" + build],
                                cwd=args.source, env=env, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
        # The start is read from what make prints: robotctl's line of the
        # ports it holds, or run-cell's line once the bridges run. Probing the
        # ports instead would compete with the bridges for the controller's
        # one-client ports: once a bridge holds 8080, probes fill its backlog
        # of one and never connect.
        marker = "cell: running" if args.target == "run-cell" else "ports ready:"

        def printed():
            out.flush()
            with open(out_path, errors="replace") as f:
                return f.read()

        try:
            try:
                wait_until(lambda: make.poll() is not None or marker in printed(), 120.0,
                           "make did not print %r" % marker)
            except AssertionError as exc:
                # What make and the programs it started printed, and which
                # of them run, say where the start stood.
                running = [name for name in names if program_below(make.pid, name)]
                raise AssertionError("%s (running below make: %r); make's output (end):\n%s"
                                     % (exc, running, printed()[-3000:])) from None
            if args.target == "run":
                check("could not open: none" in printed(), "robotctl did not open every port:\n%s" % printed()[-2000:])
            check(make.poll() is None, "make ended with %r before the stop" % make.returncode)
            for name in names:
                pids[name] = wait_until(lambda: program_below(make.pid, name), 30.0, "%s not started" % name)
            if args.target == "run-cell":
                wait_until(lambda: port_open(8060), 30.0, "the web channel 8060 did not open")
            if args.stop == "sigterm":
                make.send_signal(signal.SIGTERM)
            elif args.stop == "sigterm-script":
                check(args.target == "run-cell", "only run-cell has a script of its own")
                with open("/proc/%d/task/%d/children" % (make.pid, make.pid)) as f:
                    os.kill(int(f.read().split()[0]), signal.SIGTERM)
            else:
                os.killpg(make.pid, signal.SIGINT)
            make.wait(60)
            left = [name for name, pid in pids.items() if alive(pid)]
            check(left == [], "left running after %s: %r" % (args.stop, left))
        finally:
            if make.poll() is None:
                # Everything below make, the cell's programs (in sessions of
                # their own) too, so that a failed start leaves nothing behind.
                for pid in list(pids.values()) + descendants(make.pid):
                    if alive(pid):
                        os.kill(pid, signal.SIGKILL)
                make.kill()
                make.wait()
            for pid in pids.values():
                if alive(pid):
                    os.kill(pid, signal.SIGKILL)
    with open(out_path, errors="replace") as f:
        text = f.read()
    busy = [p for p in PORTS if port_open(p)]
    check(busy == [], "ports still open after the stop: %r" % busy)
    log = ""
    for path in glob.glob(os.path.join(root, "usr/local/etc/controller/rblog/rblog_*.log")):
        with open(path, errors="replace") as f:
            log += f.read()
    check("shutdown done" in log, "robotctl's release did not finish:\n%s" % text[-2000:])
    recordings = glob.glob(os.path.join(root, "usr/local/etc/controller/errordata/*"))
    errors = [line for line in log.splitlines() if "ERR" in line or "FATAL" in line]
    check(recordings == [], "error-data files after the stop: %r; the log's errors:\n%s"
          % (recordings, "\n".join(errors[-20:])))
    if args.target == "run-cell":
        for name in ("robotctl", "plcbridge", "cncbridge"):
            check("cell: %s exited with 0" % name in text, "%s did not exit with 0:\n%s" % (name, text[-2000:]))
    check(make.returncode == MAKE_ENDS[args.stop],
          "make ended with %d, not %d:\n%s" % (make.returncode, MAKE_ENDS[args.stop], text[-2000:]))
    print("make %s, %s: make ended with %d, nothing left running, ports free"
          % (args.target, args.stop, make.returncode))


if __name__ == "__main__":
    sys.exit(run_script(body, more_args))
