#!/usr/bin/env python3
"""A move asked right after a StopMotion answers the same every time.
robotctl runs on a temporary root with its simulated devices. With nothing
running, a StopMotion is answered once the task cycle took its requests,
and that cycle lifts the block the stop set: a MoveJ, then a MoveL, asked
over XML-RPC on the answer's heels, with no reset between, each go to their
target (2 degrees of joint 1) and answer success, row after row: after a
stop at rest, one that cut a move, and one that met the task cycle held a
while (its answer waits for the cycle).
"""

import os
import sys
import threading
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocking_moves import ANSWER_BOUND_S, CUT_DEG, URL, Cell, build_move, off  # noqa: E402
from robotclient import check, run_script, wait_settled  # noqa: E402

ROWS = 4
# Shorter than the second the stop waits for the task cycle.
HOLD_MS = 300
MOVE_DEG = 2.0
KINDS = (("MoveJ", 30.0), ("MoveL", 50.0))


def moves_after_stop(cell, label, failed):
    """A MoveJ and a MoveL, then the two again, on a StopMotion's heels."""
    rpc = cell.rpc
    for n, (kind, speed) in enumerate(KINDS + KINDS):
        here = wait_settled(cell.states)
        move = build_move(kind, rpc, here, cell.toward_home(here, MOVE_DEG), speed=speed)
        got = move.wait(rpc)
        at = wait_settled(cell.states)
        problems = []
        if got != 0:
            problems.append("answered %r, error %r" % (got, rpc.GetRobotErrorCode()))
        if off(at, move.target) > cell.done_range:
            problems.append("the arm stands %.4f degrees from its target" % off(at, move.target))
        print("%s, move %d (%s): %r, the arm %.4f degrees from its target%s" % (
            label, n, kind, got, off(at, move.target), ", FAILED: " + "; ".join(problems) if problems else ""))
        if problems:
            failed.append("%s, move %d (%s): %s" % (label, n, kind, "; ".join(problems)))
            cell.ready()


def cut_by_stop(cell):
    """A slow blocking MoveJ on its way, cut by a StopMotion."""
    here = wait_settled(cell.states)
    move = build_move("MoveJ", cell.rpc, here, cell.toward_home(here, CUT_DEG * 4), speed=5.0)
    out = {}
    thread = threading.Thread(target=lambda: out.update(answer=move.wait(xmlrpc.client.ServerProxy(URL))),
                              daemon=True)
    begin = cell.states.count()
    thread.start()
    cell.states.wait_for(lambda r: off(r["jt_cur_pos"], here) > CUT_DEG, ANSWER_BOUND_S, start=begin)
    check(cell.rpc.StopMotion() == 0, "StopMotion refused")
    thread.join(ANSWER_BOUND_S)
    check(out.get("answer") == 14, "the cut MoveJ answered %r" % (out.get("answer"),))


def body(args):
    cell = Cell(args)
    try:
        failed = []
        for row in range(ROWS):
            check(cell.rpc.StopMotion() == 0, "StopMotion refused")
            moves_after_stop(cell, "row %d, at rest" % row, failed)
            # The task cycle held for less than the stop waits for it: the
            # answer comes once the cycle took the stop.
            cell.sim.ok("HOLD %d" % HOLD_MS)
            check(cell.rpc.StopMotion() == 0, "StopMotion with the cycle held %d ms refused" % HOLD_MS)
            moves_after_stop(cell, "row %d, the cycle held" % row, failed)
            cut_by_stop(cell)
            moves_after_stop(cell, "row %d, after a cut" % row, failed)
        check(not failed, "moves after a StopMotion that failed:\n" + "\n".join(failed))
        cell.close()
    finally:
        cell.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
