#!/usr/bin/env python3
"""`make run-cell`: robotctl on the simulated arm, as `make run` starts it,
and once its ports are open plcbridge on the simulated fieldbus card and
cncbridge with the simulated CNC. Prints where each one logs, ends all three
on Ctrl-C or SIGTERM and exits with robotctl's code."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cell import Cell, programs_of  # noqa: E402


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    root = os.path.abspath(os.environ.get("ROBOT_ROOT") or os.path.join(here, "run-root"))
    programs = programs_of(build)
    for name, path in programs.items():
        if not os.access(path, os.X_OK):
            print("%s is not built yet (%s): nothing to run" % (name, path), file=sys.stderr)
            return 1
    stop = []
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda s, f: stop.append(s))
    # The start-up pauses wait for hardware boot; the simulation needs a tenth.
    robot_env = {name: os.environ.get(name, "0.1") for name in ("ROBOT_START_WAIT_SCALE", "ROBOT_HAL_WAIT_SCALE")}
    cell = Cell(programs, here, root, os.path.join(root, "cell"), robot_env=robot_env, cwd=os.getcwd())
    try:
        cell.install()
        print("cell: root directory %s" % root, flush=True)
        cell.start_robotctl()
        print(cell.where_logs()[0], flush=True)
        while not stop:
            try:
                cell.wait_ports(timeout=0.5)
                break
            except TimeoutError:
                continue
        if not stop:
            cell.start_bridges()
            for line in cell.where_logs()[1:]:
                print(line, flush=True)
            print("cell: running; text clients use 8060/8061 or 8065/8066, SDK clients 20003", flush=True)
        while not stop and cell.ended() is None:
            time.sleep(0.2)
        if cell.ended() is not None:
            print("cell: %s ended by itself" % cell.ended(), flush=True)
    except Exception as exc:
        print("cell: %s" % exc, file=sys.stderr, flush=True)
    finally:
        codes = cell.stop()
    for name in ("cncbridge", "plcbridge", "robotctl"):
        if name in codes:
            print("cell: %s exited with %d" % (name, codes[name]), flush=True)
    code = codes.get("robotctl", 1)
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
