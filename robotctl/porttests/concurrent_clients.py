#!/usr/bin/env python3
"""Two XML-RPC clients queue moves at the same time, each on a connection
of its own, and every blocking move answers for its own request. robotctl
runs on a temporary root with its simulated devices; the cases (--case):

  moves    each round both clients are let go at once: each queues a few
           moves without a wait, then a blocking MoveJ, A's always on one
           side of joint 1 and B's on the other. Every move answers 0, the
           frames show the arm at each blocking move's own target between
           its call and its answer, the answer comes within ANSWER_LAG_S of
           the frame that showed the arm come there (it does not wait for
           the other client's moves queued after it), and once both answered
           the arm stands at the target of one of them (no request was lost,
           none ran twice, no stale one ran again).
  spline   client A opens a spline block of three points; client B queues a
           blocking MoveJ behind it; A closes the block. Once the frames show
           B's move under way past the block's last point, a StopMotion cuts
           it: B answers 14, A's SplineEnd 0 (its own points ran to their
           end), and the arm stands short of B's target.
"""

import os
import random
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocking_moves import ANSWER_BOUND_S, EXAXIS, OFFSET, STOPPED, URL, off, run_in_cell  # noqa: E402
from robotclient import check, run_script, wait_settled  # noqa: E402

ROUNDS = 5
# A's blocking targets lie SIDE_DEG above the start on joint 1, B's below;
# joint 2 swings SWING_DEG either way from round to round, so that no
# target repeats the one before it.
SIDE_DEG, SWING_DEG = 4.0, 3.0
# The moves without a wait before each blocking one, QUEUED_DEG (at least
# ARRIVED_DEG farther) from its target on joints 1 and 2.
QUEUED_EACH, QUEUED_DEG = 2, (2.0, 3.0)
# Within ARRIVED_DEG of its target the arm has come to it: it comes to rest
# there, at an acceleration low enough for a frame (every 100 ms at least)
# to see it, before the other client's move takes it on.
ARRIVED_DEG = 0.5
SPEED, ACC = 80.0, 50.0
# The blocking moves run slower, so that a blocking move that ends before
# the other client's takes the arm on for seconds after it.
BLOCKING_SPEED, BLOCKING_ACC = 20.0, 10.0
# A blocking move answers once the arm has come to its target: the frame
# that shows it come there arrived at most this long before the answer.
# It measures the machine (a frame's trip, the answer's); the other
# client's moves after it take more than a second.
ANSWER_LAG_S = 0.6


def pose_of(rpc, joints):
    got = rpc.GetForwardKin(joints)
    check(got[0] == 0, "GetForwardKin answered %r" % (got,))
    return list(got[1:7])


def move_j(rpc, joints, blend, speed=SPEED, acc=ACC):
    return rpc.MoveJ(joints, pose_of(rpc, joints), 0, 0, speed, acc, 100.0, EXAXIS, blend, 0, OFFSET)


def shifted(joints, d1=0.0, d2=0.0):
    return [joints[0] + d1, joints[1] + d2] + list(joints[2:])


def run_clients(bodies):
    """Runs each body(rpc) on a thread with its own connection, let go at
    once; their results, or the exception each raised."""
    gate = threading.Barrier(len(bodies))
    results = [None] * len(bodies)

    def run(i):
        rpc = xmlrpc.client.ServerProxy(URL)
        pose_of(rpc, [0.0] * 6)  # the connection is open before the gate
        gate.wait()
        try:
            results[i] = bodies[i](rpc)
        except Exception as e:  # told by the caller
            results[i] = e
    threads = [threading.Thread(target=run, args=(i,), daemon=True) for i in range(len(bodies))]
    for t in threads:
        t.start()
    for t in threads:
        t.join(ANSWER_BOUND_S * 2)
        check(not t.is_alive(), "a client gave no answer in %.0f s" % (ANSWER_BOUND_S * 2))
    return results


def moves_case(cell, args):
    rng = random.Random(args.seed)
    start = wait_settled(cell.states)
    failed = []
    for k in range(ROUNDS):
        swing = SWING_DEG if k % 2 == 0 else -SWING_DEG
        targets = {"A": shifted(start, SIDE_DEG, swing), "B": shifted(start, -SIDE_DEG, -swing)}

        def client(name):
            target = targets[name]
            def aside():
                return rng.choice((-1, 1)) * rng.uniform(*QUEUED_DEG)
            queued = [shifted(target, aside(), aside()) for _ in range(QUEUED_EACH)]

            def body(rpc):
                answers = [move_j(rpc, j, 0.0) for j in queued]
                asked = cell.states.count()
                answers.append(move_j(rpc, target, -1.0, speed=BLOCKING_SPEED, acc=BLOCKING_ACC))
                return answers, asked, cell.states.count(), time.monotonic()
            return body
        began = time.monotonic()
        results = run_clients([client("A"), client("B")])
        at = wait_settled(cell.states)
        for name, got in zip("AB", results):
            target = targets[name]
            if isinstance(got, Exception):
                failed.append("round %d: client %s: %r" % (k, name, got))
                continue
            answers, asked, answered, answered_at = got
            # The frame that arrives next holds a record built after the
            # answer; the arm may have come to the target in it.
            with cell.states.cond:
                frames = cell.states.frames[asked:answered + 2]
            closest = min(off(r["jt_cur_pos"], target) for _, r in frames) if frames else float("inf")
            # The arm came to the target in the first frame of the last run
            # of frames there: an earlier run may be the arm passing it on
            # the way between two queued moves.
            came = None
            for i, (t, r) in enumerate(frames):
                near = off(r["jt_cur_pos"], target) <= ARRIVED_DEG
                before = i > 0 and off(frames[i - 1][1]["jt_cur_pos"], target) <= ARRIVED_DEG
                if near and not before:
                    came = t
            lag = answered_at - came if came is not None else float("inf")
            line = ("round %d (%.1f s): client %s answered %r, its target %.3f degrees away at the closest, "
                    "the answer %.2f s after the arm stood there" % (
                        k, time.monotonic() - began, name, answers, closest, lag))
            print(line)
            if any(a != 0 for a in answers) or closest > ARRIVED_DEG or lag > ANSWER_LAG_S:
                failed.append(line)
        mine = min(off(at, targets[n]) for n in "AB")
        if mine > cell.done_range:
            failed.append("round %d: the arm stands %.4f degrees from both targets" % (k, mine))
    check(not failed, "rounds that failed:\n" + "\n".join(failed))


def spline_case(cell, args):
    rpc = cell.rpc
    start = wait_settled(cell.states)
    points = [shifted(start, 4.0 * (i + 1), 1.0 * i) for i in range(3)]
    other = shifted(points[-1], 0.0, 6.0)
    check(rpc.SplineStart() == 0, "SplineStart refused")
    for j in points:
        got = rpc.SplinePTP(j, pose_of(rpc, j), 0, 0, 20.0, 100.0, 100.0)
        check(got == 0, "SplinePTP answered %r" % (got,))
    began = cell.states.count()
    answers = {}

    def wait_in(name, call):
        def run():
            try:
                answers[name] = call(xmlrpc.client.ServerProxy(URL))
            except Exception as e:  # told below
                answers[name] = e
        t = threading.Thread(target=run, daemon=True)
        t.start()
        return t
    b = wait_in("MoveJ", lambda r: move_j(r, other, -1.0, speed=10.0))
    # B's request is queued once the frames show the block under way.
    cell.states.wait_for(lambda r: off(r["jt_cur_pos"], start) > 1.0, 15.0, start=began)
    a = wait_in("SplineEnd", lambda r: r.SplineEnd())
    # The block ran to its last point and B's move, behind it, has begun.
    cell.states.wait_for(lambda r: r["jt_cur_pos"][1] > points[-1][1] + 1.0, ANSWER_BOUND_S, start=began)
    check(rpc.StopMotion() == 0, "StopMotion refused")
    for t in (a, b):
        t.join(ANSWER_BOUND_S)
        check(not t.is_alive(), "no answer in %.0f s: %r" % (ANSWER_BOUND_S, answers))
    at = wait_settled(cell.states)
    print("SplineEnd answered %r, the other client's MoveJ %r; the arm %.3f degrees from its target"
          % (answers["SplineEnd"], answers["MoveJ"], off(at, other)))
    check(answers["SplineEnd"] == 0, "SplineEnd answered %r: its block ran to its end" % (answers["SplineEnd"],))
    check(answers["MoveJ"] == STOPPED, "the cut MoveJ answered %r" % (answers["MoveJ"],))
    check(off(at, other) > 1.0, "the MoveJ was not cut on its way")
    cell.ready()


CASES = {"moves": moves_case, "spline": spline_case}


def options(parser):
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--seed", type=int, default=1)


if __name__ == "__main__":
    sys.exit(run_script(lambda args: run_in_cell(CASES, args), options))
