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
  blocks   client A runs a path block as a command line on 8080 (a joint
           spline, a Cartesian spline, a B-spline and a line-circle block,
           --blocks), client B asks a blocking MoveJ, a blocking MoveL or a
           MoveGripper over XML-RPC (--others) 0, 35 or 100 ms after it
           (--gaps); --route xmlrpc sends A's block call by call over
           XML-RPC instead. No set-point steps faster than its limit (the
           log tells none), no error but a refusal stands and a reset clears
           it; the block answers 0 only with the arm at its last point. The
           gripper's move holds the block's points until it ends; then the
           block runs, and the gripper stands at its position reporting done. A new-spline block whose first point
           B's move took the arm from before it opened answers 14 with 1/15
           standing; one that B's move broke once it was open answers 94
           with no error standing, and B's move runs on to its target
           (over a command line the failed line stops the arm, so B's move
           answers 0 or, cut by that stop, 14). B's move answers 0 only at
           its target, 14 only when an error stands, the gripper's move 0.
  gripper  client A asks a blocking MoveJ of 20 degrees, client B a
           MoveGripper 0.3 s into it: A answers 0 within ANSWER_LAG_S of the
           frame that showed the arm at its target, the gripper reports done
           at its position and no error stands (its time limit never ran
           out). Then B's MoveGripper first and, on its answer, A's short
           blocking MoveJ: the MoveJ waits for the gripper's move to end and
           answers 0 at its target.
"""

import os
import random
import re
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocking_moves import (ANSWER_BOUND_S, EXAXIS, LUA_ERROR_ID, MOVE_HEAD, MOVE_ID, OFFSET, STOPPED, URL,  # noqa: E402
                            Move, build_move, fmt, off, run_in_cell)
from robotclient import check, log_text, run_script, wait_moving, wait_settled, wait_until  # noqa: E402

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
# How long after an answer its state frames may still come in.
ARRIVAL_WINDOW_S = 0.3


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
    start = cell.take_standing()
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
    start = cell.take_standing()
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
    at = cell.settle()
    print("SplineEnd answered %r, the other client's MoveJ %r; the arm %.3f degrees from its target"
          % (answers["SplineEnd"], answers["MoveJ"], off(at, other)))
    check(answers["SplineEnd"] == 0, "SplineEnd answered %r: its block ran to its end" % (answers["SplineEnd"],))
    check(answers["MoveJ"] == STOPPED, "the cut MoveJ answered %r" % (answers["MoveJ"],))
    check(off(at, other) > 1.0, "the MoveJ was not cut on its way")
    cell.ready()


# The blocks' way on joint 1 and their speed; B's moves turn joint 1 the
# other way by OTHER_DEG from where the block began.
BLOCK_DEG, BLOCK_SPEED, OTHER_DEG, OTHER_SPEED = 12.0, 20.0, 5.7, 10.0
# A MoveJ short enough to end well before a gripper's move would.
SHORT_DEG = 2.0
BLOCKS = ("SplineEnd", "CartesianSplineEnd", "NewSplineEnd", "LineCircleEnd")
OTHERS = ("MoveJ", "MoveL", "MoveGripper")
GAPS_MS = (0, 35, 100)
# The error a row may leave (main, sub): a refused block.
REFUSED = (1, 15)
# The gripper's positions, taken in turn, so that each row's gripper moves;
# its time limit in ms, well beyond the simulated gripper's move.
GRIPPER_POSITIONS, GRIPPER_LIMIT_MS = (80, 20), 3000
gripper_moves = [0]
# A new-spline point's refusal: its block was broken by another motion.
BLOCK_BROKEN = 94
# What the log says when a set-point moves faster than its limit.
STEP_MARKS = ("overJointVel", "overTransVel", "overRotVel")


def cartesian_block(rpc, here, delta):
    """A spline block of three Cartesian lines, joint 1 moved by delta."""
    points = []
    for f in (1.0 / 3, 2.0 / 3, 1.0):
        j = [here[0] + delta * f] + list(here[1:])
        points.append((j, pose_of(rpc, j)))
    lua = "SplineStart()\n%s\nSplineEnd()" % "\n".join(
        "SplineLINE(%s,%s,0,0,%g,100,100)" % (fmt(j), fmt(p), BLOCK_SPEED) for j, p in points)
    return Move("CartesianSplineEnd", points[-1][0], lua, [], None, abs(delta) / (BLOCK_SPEED / 100.0 * 180.0))


def other_request(name, target):
    def ask(rpc):
        if name == "MoveGripper":
            return rpc.MoveGripper(1, gripper_target(), 50, 50, GRIPPER_LIMIT_MS, 1, 0, 0.0, 50, 50)
        pose = pose_of(rpc, target)
        if name == "MoveJ":
            return rpc.MoveJ(target, pose, 0, 0, OTHER_SPEED, 100.0, 100.0, EXAXIS, -1.0, 0, OFFSET)
        return rpc.MoveL(target, pose, 0, 0, OTHER_SPEED, 100.0, 100.0, -1.0, EXAXIS, 0, 0, OFFSET)
    return ask


def gripper_target():
    """The position the next MoveGripper asks: the other one of the two."""
    return GRIPPER_POSITIONS[gripper_moves[0] % len(GRIPPER_POSITIONS)]


def gripper_activated(rpc):
    """Activates the gripper, as a client does before its first move: an
    activated gripper is polled until its move is done."""
    check(rpc.ActGripper(1, 1) == 0, "ActGripper refused")


def gripper_arrived(rpc, position):
    """Waits until the gripper reports done at position; the seconds waited."""
    began = time.monotonic()

    def there():
        done, at = rpc.GetGripperMotionDone(), rpc.GetGripperCurPosition()
        return done == [0, 1, 1] and at == [0, 1, position]
    wait_until(there, ANSWER_BOUND_S, "the gripper never reported done at %d: done %r, position %r"
               % (position, rpc.GetGripperMotionDone(), rpc.GetGripperCurPosition()))
    gripper_moves[0] += 1
    return time.monotonic() - began


def block_answer(head, cmd_id, text):
    """"ok" for a line that ran, else its code (None for a stranger's)."""
    if (head, cmd_id, text) == (MOVE_HEAD, MOVE_ID, "1"):
        return "ok"
    # A line that a stop or an error cut short while it ran: "14,<line>"
    # under its own id.
    if (head, cmd_id) == (MOVE_HEAD, MOVE_ID) and re.fullmatch(r"14,\d+", text):
        return 14
    m = re.search(r"robot errcode:(\d+)$", text)
    return int(m.group(1)) if head == MOVE_HEAD and cmd_id == LUA_ERROR_ID and m else None


def error_code(rpc):
    got = rpc.GetRobotErrorCode()
    check(got[0] == 0, "GetRobotErrorCode answered %r" % (got,))
    return tuple(got[1:3])


def arrival_lag(frames, target, answered_at):
    """How long before answered_at the frames showed the arm come within
    ARRIVED_DEG of target for the last time (infinite when they never did)."""
    came = None
    for i, (t, r) in enumerate(frames):
        near = off(r["jt_cur_pos"], target) <= ARRIVED_DEG
        if near and not (i > 0 and off(frames[i - 1][1]["jt_cur_pos"], target) <= ARRIVED_DEG):
            came = t
    return answered_at - came if came is not None else float("inf")


def frames_until(cell, began, answered_at):
    """The frames from index began on that came up to ARRIVAL_WINDOW_S after
    an answer at answered_at, once they have all come: on a slow controller
    the frame that shows the arm arrived comes some cycles after the answer
    it explains."""
    cell.states.wait_for(lambda t, r: t > answered_at + ARRIVAL_WINDOW_S, ANSWER_BOUND_S, start=began, timed=True)
    with cell.states.cond:
        return [f for f in cell.states.frames[began:] if f[0] <= answered_at + ARRIVAL_WINDOW_S]


def block_row(cell, kind, other, gap_ms):
    """One row, begun on a ready controller and leaving one; the text of
    what failed, else None."""
    rpc = cell.rpc
    start = cell.take_standing()
    logged = len(log_text(cell.args.root))
    delta = cell.toward_home(start, BLOCK_DEG)
    move = cartesian_block(rpc, start, delta) if kind == "CartesianSplineEnd" else \
        build_move(kind, rpc, start, delta, speed=BLOCK_SPEED)
    other_target = [start[0] - delta / BLOCK_DEG * OTHER_DEG] + list(start[1:])
    answers = {}
    began = cell.states.count()
    over_line = cell.args.route == "line"
    sent = time.monotonic()
    if over_line:
        # The block alone on the line: its answer is its closing switch's.
        cell.cmd.send(move.lua.replace("\n", " "), MOVE_ID, head=MOVE_HEAD)

    def run_block():
        # Call by call: the first that fails is the block's answer.
        proxy = xmlrpc.client.ServerProxy(URL)
        for call in move.setup + [move.wait]:
            got = call(proxy)
            if got != 0:
                answers["block"] = got
                return
        answers["block"] = "ok"
    a = None if over_line else threading.Thread(target=run_block, daemon=True)
    if a:
        a.start()

    def run():
        proxy = xmlrpc.client.ServerProxy(URL)
        time.sleep(max(0.0, sent + gap_ms / 1000.0 - time.monotonic()))  # the row's own gap
        try:
            answers["other"] = other_request(other, other_target)(proxy)
        except Exception as e:  # told below
            answers["other"] = e
        answers["other at"] = cell.states.count(), time.monotonic()
    b = threading.Thread(target=run, daemon=True)
    b.start()
    if over_line:
        head, cmd_id, seen = cell.cmd.reply(ANSWER_BOUND_S)
        mine = block_answer(head, cmd_id, seen)
    else:
        a.join(ANSWER_BOUND_S)
        check(not a.is_alive(), "the block gave no answer in %.0f s" % ANSWER_BOUND_S)
        mine = seen = answers["block"]
    answered_at = time.monotonic()
    b.join(ANSWER_BOUND_S)
    check(not b.is_alive(), "%s gave no answer in %.0f s" % (other, ANSWER_BOUND_S))
    theirs = answers["other"]
    if other == "MoveGripper" and answers["other"] == 0:
        gripper_arrived(rpc, gripper_target())
    if error_code(rpc) == (0, 0):
        cell.at_rest_record()
    code = error_code(rpc)
    to_answer = frames_until(cell, began, answered_at)
    to_other = frames_until(cell, began, answers["other at"][1])
    new_log = log_text(cell.args.root)[logged:]
    steps = [m for m in STEP_MARKS if m in new_log]
    line = "%s with %s %d ms after: the block answered %s (%s), %s %r, error %r" % (
        kind, other, gap_ms, mine, seen, other, theirs, code)
    print(line)
    problems = []
    if steps:
        problems.append("a set-point stepped over its limit: %s" % ", ".join(steps))
    if code not in ((0, 0), REFUSED):
        problems.append("error %r stands" % (code,))
    refused = mine == BLOCK_BROKEN or (mine == STOPPED and code == REFUSED)
    if mine == "ok":
        lag = arrival_lag(to_answer, move.target, answered_at)
        if lag > ANSWER_LAG_S:
            problems.append("the block answered 0 %.2f s after the arm stood at its last point" % lag)
    elif mine == BLOCK_BROKEN:
        if code != (0, 0):
            problems.append("the broken block left error %r standing" % (code,))
    elif not (mine == STOPPED and code == REFUSED):
        problems.append("the block answered %r with error %r" % (mine, code))
    if other == "MoveGripper":
        if theirs != 0:
            problems.append("MoveGripper answered %r" % (theirs,))
    elif theirs == 0:
        lag = arrival_lag(to_other, other_target, answers["other at"][1])
        if lag > ANSWER_LAG_S:
            problems.append("%s answered 0 %.2f s after the arm stood at its target" % (other, lag))
    elif refused and not (mine == BLOCK_BROKEN and over_line and theirs == STOPPED and code == (0, 0)):
        # Only the failed command line's own stop may cut it.
        problems.append("%s answered %r with error %r where the block alone was refused" % (other, theirs, code))
    elif not refused and not (theirs == STOPPED and code != (0, 0)):
        problems.append("%s answered %r with error %r" % (other, theirs, code))
    if code != (0, 0):
        got = rpc.ResetAllError()
        if got != 0 or error_code(rpc) != (0, 0):
            problems.append("the reset answered %r, error %r after it: latched" % (got, error_code(rpc)))
    # A row that ended clean left the motion done, nothing queued and no
    # error: the next row needs no recovery.
    if code != (0, 0) or problems:
        cell.ready()
    return "%s: %s" % (line, "; ".join(problems)) if problems else None


def blocks_case(cell, args):
    failed = []
    if "MoveGripper" in args.others.split(","):
        gripper_activated(cell.rpc)
    cell.ready()
    for kind in args.blocks.split(","):
        for other in args.others.split(","):
            for gap in (int(g) for g in args.gaps.split(",")):
                got = block_row(cell, kind, other, gap)
                if got:
                    failed.append(got)
    check(not failed, "rows that failed:\n" + "\n".join(failed))
    cell.ready()


# The gripper's request comes this long after the MoveJ's, as in the
# sequence the case reproduces.
GRIPPER_GAP_S = 0.3


def gripper_case(cell, args):
    rpc = cell.rpc
    cell.ready()
    gripper_activated(rpc)
    start = cell.take_standing()
    target = shifted(start, cell.toward_home(start, 20.0))
    answers = {}

    began = cell.states.count()

    def run():
        proxy = xmlrpc.client.ServerProxy(URL)
        # The sequence it reproduces: the gripper asked while the arm moves,
        # once the frames show it under way and no sooner than the row's own
        # gap of 0.3 s after the MoveJ.
        try:
            wait_moving(cell.states, start, began, ANSWER_BOUND_S)
        except TimeoutError as e:
            answers["MoveGripper"] = "not asked, the MoveJ never set off: %s" % e
            return
        time.sleep(max(0.0, sent + GRIPPER_GAP_S - time.monotonic()))
        answers["asked"] = time.monotonic()
        answers["MoveGripper"] = other_request("MoveGripper", target)(proxy)
    b = threading.Thread(target=run, daemon=True)
    sent = time.monotonic()
    b.start()
    mine = move_j(rpc, target, -1.0, speed=OTHER_SPEED)
    answered_at = time.monotonic()
    b.join(ANSWER_BOUND_S)
    check("asked" not in answers or answers["asked"] < answered_at,
          "the gripper was asked %.2f s after the MoveJ had answered, not while it ran"
          % (answers.get("asked", 0.0) - answered_at))
    code = error_code(rpc)
    lag = arrival_lag(frames_until(cell, began, answered_at), target, answered_at)
    print("MoveJ answered %r %.2f s after the arm stood at its target, MoveGripper %r, error %r"
          % (mine, lag, answers.get("MoveGripper"), code))
    check(answers.get("MoveGripper") == 0, "MoveGripper answered %r" % (answers.get("MoveGripper"),))
    check(mine == 0 and lag <= ANSWER_LAG_S and code == (0, 0), "the MoveJ's answer is not its arrival's")
    waited = gripper_arrived(rpc, gripper_target())
    print("the gripper reported done at its position %.2f s after the MoveJ's answer" % waited)
    check(error_code(rpc) == (0, 0), "error %r after the gripper's move" % (error_code(rpc),))

    # The other way round: a short blocking MoveJ asked on the gripper's
    # answer is not taken up until the gripper has ended, then answers at
    # its target.
    here = cell.take_standing()
    short = shifted(here, cell.toward_home(here, SHORT_DEG))
    position = gripper_target()
    asked = time.monotonic()
    check(other_request("MoveGripper", short)(rpc) == 0, "the second MoveGripper was refused")
    began = cell.states.count()
    mine = move_j(rpc, short, -1.0, speed=OTHER_SPEED)
    answered_at = time.monotonic()
    done, at = rpc.GetGripperMotionDone(), rpc.GetGripperCurPosition()
    lag = arrival_lag(frames_until(cell, began, answered_at), short, answered_at)
    print("a MoveJ asked on the gripper's answer answered %r %.2f s later, %.2f s after the arm stood at its "
          "target; the gripper then done %r at %r" % (mine, answered_at - asked, lag, done, at))
    check(done == [0, 1, 1] and at == [0, 1, position], "the MoveJ ran before the gripper's move ended")
    check(mine == 0 and lag <= ANSWER_LAG_S and error_code(rpc) == (0, 0), "the MoveJ's answer is not its arrival's")
    gripper_arrived(rpc, position)
    cell.ready()


CASES = {"moves": moves_case, "spline": spline_case, "blocks": blocks_case, "gripper": gripper_case}


def options(parser):
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--blocks", default=",".join(BLOCKS))
    parser.add_argument("--others", default=",".join(OTHERS))
    parser.add_argument("--gaps", default=",".join(str(g) for g in GAPS_MS))
    parser.add_argument("--route", choices=("line", "xmlrpc"), default="line")


if __name__ == "__main__":
    sys.exit(run_script(lambda args: run_in_cell(CASES, args), options))
