#!/usr/bin/env python3
"""Careless motion input end to end: robotctl runs as a process on a
temporary root; MoveJ command lines on 8080 whose speed, acceleration or
override is NaN or infinite are answered with error 4 and move nothing,
while the state frames of 8081 are watched; so is a speed of 0 or of 1e308
(outside 1e-6 to 100, which would run at the full default speed), and the
log names each refusal.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import (CommandClient, Controller, StateReader, check, close_all, log_text,  # noqa: E402
                         run_script, wait_settled)
from servo_stream import wait_enabled  # noqa: E402

ID_LINE = 377  # an ordinary sequential command line
ID_ERROR = 500  # the id of a command line's error answer
NEAR_DEG = 0.2


def fmt(values):
    return ",".join("%.6f" % v for v in values)


def off(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def wait_logged(root, lines, timeout=10.0):
    """Waits until every line stands in the log; the ones missing at the end."""
    deadline = time.monotonic() + timeout
    while True:
        text = log_text(root)
        missing = [line for line in lines if line not in text]
        if not missing or time.monotonic() > deadline:
            return missing
        time.sleep(0.1)


def careless_moves(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    states = cmd = None
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        states = StateReader(load_decoder(args.source), 8081)
        start = wait_enabled(states, cmd)
        goal = [start[0] + 20.0] + list(start[1:])

        def pose(joints):
            _, _, text = cmd.call("GetForwardKin(%s)" % fmt(joints), ID_LINE)
            return [float(v) for v in text.split(",")]

        def move_j(joints, speed="100", acc="100", ovl="100"):
            """MoveJ, flat form, blend -1: answered once the arm stands at the target."""
            return "MoveJ(%s,%s,0,0,%s,%s,%s,0,0,0,0,-1,0,0,0,0,0,0,0)" % (fmt(joints), fmt(pose(joints)), speed, acc,
                                                                          ovl)

        # NaN and the infinities, as a program writes them, in each of the
        # three places: error 4 at once, and the arm stays where it is.
        begin = states.count()
        for expression in ("0/0", "math.huge", "-math.huge", "1e308*10"):
            for place in ("speed", "acc", "ovl"):
                got = cmd.call(move_j(goal, **{place: expression}), ID_LINE, timeout=30.0)
                check(got[1] == ID_ERROR and got[2].endswith("robot errcode:4"),
                      "MoveJ with %s %s answered %r" % (place, expression, got))
        got = cmd.call("local speed = 0/0 " + move_j(goal, speed="speed"), ID_LINE)
        check(got[1] == ID_ERROR and got[2].endswith("robot errcode:4"), "MoveJ with a NaN variable answered %r" % (got,))
        here = wait_settled(states)
        moved = max(off(r["jt_cur_pos"], start) for r in states.since(begin))
        check(moved < 0.01 and off(here, start) < 0.01, "refused moves moved the arm by %.3f degrees" % moved)
        print("NaN and infinite speeds, accelerations and overrides were answered with error 4; "
              "the arm moved %.4f degrees" % moved)

        # Finite speeds outside the range are refused too; one inside it moves.
        begin = states.count()
        for speed in ("0", "1e308"):
            got = cmd.call(move_j(goal, speed=speed), ID_LINE, timeout=30.0)
            check(got[1] == ID_ERROR and got[2].endswith("robot errcode:4"),
                  "MoveJ at speed %s answered %r" % (speed, got))
        here = wait_settled(states)
        moved = max(off(r["jt_cur_pos"], start) for r in states.since(begin))
        check(moved < 0.01 and off(here, start) < 0.01, "refused speeds moved the arm by %.3f degrees" % moved)
        got = cmd.call(move_j(goal, speed="100"), ID_LINE, timeout=30.0)
        check(got == ("1", ID_LINE, "1"), "MoveJ at speed 100 answered %r" % (got,))
        here = wait_settled(states)
        check(off(here, goal) < NEAR_DEG, "MoveJ at speed 100 ended at %r, not %r" % (here, goal))
        print("speeds 0 and 1e308 were answered with error 4; speed 100 moved the arm to its target")

        missing = wait_logged(args.root, [
            "MoveJ refused: argument 15 holds NaN",
            "MoveJ refused: argument 16 holds inf",
            "MoveJ refused: argument 17 holds -inf",
            "MoveJ refused: speed 0 %, acceleration 100 %, each must lie inside 1e-6 to 100",
            "MoveJ refused: speed inf %, acceleration 100 %, each must lie inside 1e-6 to 100",
        ])
        check(not missing, "not in the log: %r" % (missing,))
        print("the log names the refusals")
    finally:
        close_all(states, cmd)
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(careless_moves))
