#!/usr/bin/env python3
"""A path block changed while it runs, end to end. robotctl runs on a
temporary root with its simulated devices; each path block that runs on the
path clock (a joint spline, a B-spline and a line-circle block, joint 1
turned through three points) is sent call by call through Python's
xmlrpc.client on 20003, the blocking close waited on. The cases (--case):

  speed  the block of 30 degrees at 20 % runs unchanged, then the same way
         back with SetSpeed(25) asked once the arm is half way: the change
         answers 0 and the block takes it, running longer than
         SLOWER_AT_LEAST times the unchanged one; both answer 0 at their
         last point.
  pause  the block of 60 degrees at 100 % is paused half way: the arm
         brakes to a stand along its path within each joint's acceleration
         limit, as the real-time packets of 20004 show (its speed at the
         pause over the time it took to stand), and once resumed the block
         answers 0 at its last point.
"""

import os
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocking_moves import ANSWER_BOUND_S, URL, Cell, build_move, off  # noqa: E402
from moving_frames import RealtimeReader  # noqa: E402
from robotclient import check, run_script, wait_settled  # noqa: E402

BLOCKS = ("SplineEnd", "NewSplineEnd", "LineCircleEnd")
SPEED_DEG, SPEED_PERCENT, LOWERED = 30.0, 20.0, 25
# With the rest of the way at a quarter of the speed a block takes 1.7 to
# 2.4 times the unchanged one; one that kept its pace takes about as long.
SLOWER_AT_LEAST = 1.3
PAUSE_DEG = 60.0
# Each joint's acceleration limit under the shipped settings, deg/s^2. A
# packet comes every 8 ms from a timer of its own: the time to stand is
# known to a packet or so, which the margin covers at these speeds.
JOINT_ACC_LIMIT, ACC_MARGIN = 360.0, 1.15
PACKET_S = 0.008
STILL_DEG_S = 0.01


def run_block(cell, move):
    """Sends the block's calls and starts its blocking close on a thread:
    (the thread, its answer as it will be, the time it was asked)."""
    for call in move.setup:
        got = call(cell.rpc)
        check(got == 0, "the set-up of %s answered %r" % (move.kind, got))
    out = {}

    def close():
        out["answer"] = move.wait(xmlrpc.client.ServerProxy(URL))
        out["at"] = time.monotonic()
    thread = threading.Thread(target=close, daemon=True)
    began = time.monotonic()
    thread.start()
    return thread, out, began


def ended(cell, move, thread, out, began):
    """The block's answer, how long it took, and how far from its last point
    the arm stands."""
    thread.join(move.answer_limit_s())
    check(not thread.is_alive(), "%s gave no answer" % move.kind)
    at = wait_settled(cell.states)
    return out["answer"], out["at"] - began, off(at, move.target)


def half_way(cell, here, deg):
    cell.states.wait_for(lambda r: off(r["jt_cur_pos"], here) > deg / 2.0, ANSWER_BOUND_S, start=cell.states.count())


def speed_case(cell, realtime):
    rpc = cell.rpc
    failed = []
    for kind in BLOCKS:
        here = wait_settled(cell.states)
        move = build_move(kind, rpc, here, cell.toward_home(here, SPEED_DEG), speed=SPEED_PERCENT)
        got, plain_s, short = ended(cell, move, *run_block(cell, move))
        check(got == 0 and short <= cell.done_range, "the unchanged %s answered %r, %.4f degrees from its last point"
              % (kind, got, short))
        here = wait_settled(cell.states)
        move = build_move(kind, rpc, here, cell.toward_home(here, SPEED_DEG), speed=SPEED_PERCENT)
        running = run_block(cell, move)
        half_way(cell, here, SPEED_DEG)
        change = rpc.SetSpeed(LOWERED)
        got, changed_s, short = ended(cell, move, *running)
        check(rpc.SetSpeed(100) == 0, "SetSpeed(100) refused")
        print("%s: unchanged %.2f s; SetSpeed(%d) half way answered %r, the block %.2f s (%.2f times), answered %r "
              "%.4f degrees from its last point" % (kind, plain_s, LOWERED, change, changed_s, changed_s / plain_s,
                                                    got, short))
        if change != 0 or got != 0 or short > cell.done_range or changed_s < SLOWER_AT_LEAST * plain_s:
            failed.append("%s: SetSpeed(%d) answered %r, the block took %.2f s against %.2f unchanged and answered "
                          "%r %.4f degrees from its last point" % (kind, LOWERED, change, changed_s, plain_s, got,
                                                                   short))
    check(not failed, "; ".join(failed))


def joint_speed(packet):
    return max(abs(v) for v in packet["actual_qd"])


def pause_case(cell, realtime):
    rpc = cell.rpc
    failed = []
    for kind in BLOCKS:
        here = wait_settled(cell.states)
        move = build_move(kind, rpc, here, cell.toward_home(here, PAUSE_DEG), speed=100.0)
        running = run_block(cell, move)
        half_way(cell, here, PAUSE_DEG)
        begin = len(realtime.frames)
        check(rpc.ProgramPause() == 0, "ProgramPause refused")
        realtime.wait_for(joint_speed_still, ANSWER_BOUND_S, start=begin)
        packets = realtime.since(begin)
        still = next(k for k, p in enumerate(packets) if joint_speed_still(p))
        paused_at = joint_speed(packets[0])
        # The cycle the last moving packet was sampled in may have been the
        # one that stood: the braking took at least that packet's time less.
        braking_s = max(still, 1) * PACKET_S
        mean_acc = paused_at / braking_s
        check(rpc.ProgramResume() == 0, "ProgramResume refused")
        got, _, short = ended(cell, move, *running)
        print("%s paused half way from %.1f deg/s: stood %.3f s later, %.0f deg/s^2 on average (limit %.0f); "
              "resumed, it answered %r %.5f degrees from its last point"
              % (kind, paused_at, braking_s, mean_acc, JOINT_ACC_LIMIT, got, short))
        if mean_acc > ACC_MARGIN * JOINT_ACC_LIMIT or got != 0 or short > cell.done_range:
            failed.append("%s: braked from %.1f deg/s in %.3f s (%.0f deg/s^2), answered %r %.5f degrees from its "
                          "last point" % (kind, paused_at, braking_s, mean_acc, got, short))
    check(not failed, "; ".join(failed))


def joint_speed_still(packet):
    return joint_speed(packet) < STILL_DEG_S


CASES = {"speed": speed_case, "pause": pause_case}


def body(args):
    cell = Cell(args)
    realtime = None
    try:
        sys.path.insert(0, os.path.join(args.source, "scripts"))
        import robotstate  # noqa: E402
        realtime = RealtimeReader(robotstate.decode_realtime, robotstate.SIZES["realtime"])
        check(cell.rpc.SetSpeed(100) == 0, "SetSpeed(100) refused")
        CASES[args.case](cell, realtime)
        realtime.close()
        realtime = None
        cell.close()
    finally:
        if realtime is not None:
            realtime.close()
        cell.kill()


if __name__ == "__main__":
    sys.exit(run_script(body, lambda p: p.add_argument("--case", required=True, choices=sorted(CASES))))
