#!/usr/bin/env python3
"""Path moves end to end: robotctl runs as a process on a temporary root; a
spline block goes as command lines to 8080 and must move the arm through its
points; Python's xmlrpc.client then calls the spline methods, MoveCart with
blend -1, NewSpiral and StartJOG / StopJOG on 20003, each answering 0 and
moving the arm, while the state frames of 8081 are watched. A B-spline block
whose first point is not where the arm stands is refused with nothing moved,
and the reset lets the next move run. A joint spline block right after a
B-spline block, and right after a recorded trajectory's playback, runs from
where the arm stands.
"""

import os
import sys
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import CommandClient, Controller, StateReader, run_script, summary, wait_moving, wait_settled  # noqa: E402
from servo_stream import wait_enabled  # noqa: E402

ID_LINE = 377  # an ordinary sequential command line
NEAR_DEG = 0.2
TPD_FILE = "usr/local/etc/controller/lua/chain.txt"  # a recording as the recorder saves it
TPD_SAMPLES, TPD_PERIOD_MS = 125, 4


class StepFailed(AssertionError):
    pass


def check(cond, what):
    if not cond:
        raise StepFailed(what)


def off(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def shifted(joints, by):
    return [j + d for j, d in zip(joints, by)]


def fmt(values):
    return ",".join("%.6f" % v for v in values)


def closest(records, goal):
    return min(off(r["jt_cur_pos"], goal) for r in records)


def path_moves(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    states = cmd = None
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        states = StateReader(load_decoder(args.source), 8081)
        start = wait_enabled(states, cmd)

        def line(text, timeout=30.0):
            got = cmd.call(text, ID_LINE, timeout=timeout)
            check(got == ("1", ID_LINE, "1"), "%s answered %r" % (text[:30], got))

        def pose(joints):
            # Over XML-RPC once it is up: a command line sent right after a
            # reset may still be answered with the stop the error raised,
            # whose text is no pose.
            if rpc is not None:
                got = rpc.GetForwardKin(joints)
                check(len(got) == 7 and got[0] == 0, "GetForwardKin answered %r" % (got,))
                return list(got[1:])
            got = cmd.call("GetForwardKin(%s)" % fmt(joints), ID_LINE)
            values = got[2].split(",")
            check(got[:2] == ("1", ID_LINE) and len(values) == 6, "GetForwardKin answered %r" % (got,))
            return [float(v) for v in values]

        rpc = None

        # A spline block as command lines: the end is answered once the arm
        # has run through the points.
        points = [shifted(start, d) for d in ([10, -5, 5, 0, 0, 5], [20, 0, 10, 5, -5, 10],
                                              [30, -5, 5, 5, -5, 15])]
        poses = [pose(p) for p in points]
        begin = states.count()
        line("SplineStart()")
        for p, c in zip(points, poses):
            line("SplinePTP(%s,%s,0,0,50,50,100)" % (fmt(p), fmt(c)))
        line("SplineEnd()")
        settled = wait_settled(states)
        seen = states.since(begin)
        check(off(settled, points[2]) < NEAR_DEG, "block ended at %r, not %r; the last frame: %s"
              % (settled, points[2], summary(states.latest())))
        for k in (0, 1):
            check(closest(seen, points[k]) < 1.0, "point %d passed at %.3f degrees" % (k + 1, closest(seen, points[k])))
        print("command-line block: points 1 and 2 passed within %.3f and %.3f degrees"
              % (closest(seen, points[0]), closest(seen, points[1])))

        ctl.wait_port(20003)
        rpc = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")  # the poses too from here on

        # The spline methods, back towards the start.
        back = [shifted(start, d) for d in ([20, 0, 10, 5, -5, 10], [5, -5, 5, 0, 0, 5])]
        check(rpc.SplineStart() == 0, "SplineStart")
        for p in back:
            got = rpc.SplinePTP(p, pose(p), 0, 0, 50.0, 50.0, 100.0)
            check(got == 0, "SplinePTP answered %r" % (got,))
        check(rpc.SplineEnd() == 0, "SplineEnd")
        settled = wait_settled(states)
        check(off(settled, back[1]) < NEAR_DEG, "spline methods ended at %r, not %r; the last frame: %s"
              % (settled, back[1], summary(states.latest())))

        # MoveCart with blend -1 answers once the arm stands at the target.
        goal = shifted(start, [15, -10, 10, 5, -5, 10])
        before = states.latest()["jt_cur_pos"]
        got = rpc.MoveCart(pose(goal), 0, 0, 50.0, 50.0, 100.0, -1.0, -1)
        check(got == 0, "MoveCart answered %r" % (got,))
        # The measured joints trail the command by the drives' lag, and a
        # frame is rebuilt only every 100 ms, so how far the first frame after
        # the answer still lags depends on the controller's speed: a blocking
        # answer shows the arm past the middle of its way, an early one at
        # its start.
        now = states.wait_for(lambda r: True, start=states.count())["jt_cur_pos"]
        check(off(now, goal) < 0.5 * off(before, goal),
              "MoveCart answered at %r, from %r to %r" % (now, before, goal))
        settled = wait_settled(states)
        check(off(settled, goal) < 0.5, "MoveCart ended at %r, target %r" % (settled, goal))
        check(off(settled, goal) < NEAR_DEG, "MoveCart ended at %r" % (settled,))

        # NewSpiral around the present pose answers at once; the arm circles.
        here = settled
        begin = states.count()
        got = rpc.NewSpiral(here, pose(here), 0, 0, 50.0, 50.0, [0.0] * 4, 100.0, 0, [0.0] * 6,
                            [2.0, 0.0, 10.0, 10.0, 10.0, 0.0])
        check(got == 0, "NewSpiral answered %r" % (got,))
        # The spiral answers before it starts: it has settled only once it
        # has begun to move.
        answered = time.monotonic()
        wait_moving(states, here, begin)
        # Settled only once the spiral is done: a loaded machine can send a
        # frame's record three times over while the arm still circles.
        try:
            states.wait_for(lambda r: r["motion_done"] == 1, 30.0, start=states.count())
        except TimeoutError:
            seen = states.since(begin)
            last = seen[-1] if seen else {}
            raise StepFailed("the spiral was not done within 30 s of its start: %d frames since NewSpiral, "
                             "the last with motion_done %r, collision_err %r, abnormal_stop %r, joints %r from %r; "
                             "error code %r"
                             % (len(seen), last.get("motion_done"), last.get("collision_err"),
                                last.get("abnormal_stop"), last.get("jt_cur_pos"), here, rpc.GetRobotErrorCode()))
        print("the spiral was done %.1f s after its answer" % (time.monotonic() - answered))
        settled = wait_settled(states, 30.0)
        moved = max(off(r["jt_cur_pos"], here) for r in states.since(begin))
        check(moved > 1.0, "the spiral moved the joints by %.3f degrees only" % moved)
        print("spiral moved the joints by up to %.3f degrees" % moved)

        # A B-spline block whose first point lies 10 mm from the arm is
        # refused before anything moves, with the new-spline point error,
        # which the reset clears: the next move runs.
        here = settled
        begin = states.count()
        first = pose(here)
        first[0] += 10.0
        near = rpc.GetInverseKinRef(0, first, here)
        check(len(near) == 7 and near[0] == 0, "GetInverseKinRef gave %r" % (near,))
        block = [(near[1:], first)] + [(p, pose(p)) for p in (shifted(here, [10, -5, 5, 0, 0, 5]),
                                                              shifted(here, [20, 0, 10, 5, 5, 10]),
                                                              shifted(here, [30, -5, 5, 5, 5, 15]))]
        check(rpc.NewSplineStart(1, 10) == 0, "NewSplineStart")
        answers = [rpc.NewSplinePoint(j, c, 0, 0, 50.0, 50.0, 100.0, 10.0, int(k == len(block) - 1))
                   for k, (j, c) in enumerate(block)]
        ended = rpc.NewSplineEnd()
        check(answers[-1] != 0 or ended != 0, "the block off the arm answered %r, NewSplineEnd %r" % (answers, ended))
        code = rpc.GetRobotErrorCode()
        check(code[1:] == [1, 15], "error code %r after the block off the arm" % (code,))
        still = states.wait_for(lambda r: True, start=states.count())
        moved = max(off(r["jt_cur_pos"], here) for r in states.since(begin))
        check(moved < 1e-3, "the block off the arm moved the joints by %.4f degrees; the last frame: %s"
              % (moved, summary(still)))
        check(rpc.ResetAllError() == 0, "ResetAllError after the refused block")
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "error code %r after the reset" % (rpc.GetRobotErrorCode(),))
        goal = shifted(here, [5, 0, 0, 0, 0, 0])
        got = rpc.MoveJ(goal, pose(goal), 0, 0, 50.0, 100.0, 100.0, [0.0] * 4, -1.0, 0, [0.0] * 6)
        check(got == 0, "MoveJ after the reset answered %r" % (got,))
        settled = wait_settled(states)
        check(off(settled, goal) < NEAR_DEG, "MoveJ after the reset ended at %r, not %r" % (settled, goal))
        print("block off the arm: points answered %r, NewSplineEnd %r, error %r; the arm stood still" %
              (answers, ended, code))

        # A joint spline block right after a path of another kind, with no
        # move between, starts where the arm stands, not at the last point of
        # the joint block before: after a B-spline block, and after a
        # recorded trajectory's playback.
        def joint_block_from_here(after):
            here = wait_settled(states)
            block = [shifted(here, d) for d in ([3, -2, 2, 0, 0, 2], [6, 0, 3, 2, -2, 4])]
            check(rpc.SplineStart() == 0, "SplineStart after the %s" % after)
            for p in block:
                got = rpc.SplinePTP(p, pose(p), 0, 0, 50.0, 50.0, 100.0)
                check(got == 0, "SplinePTP after the %s answered %r, error %r" % (after, got, rpc.GetRobotErrorCode()))
            got = rpc.SplineEnd()
            check(got == 0, "SplineEnd after the %s answered %r, error %r" % (after, got, rpc.GetRobotErrorCode()))
            settled = wait_settled(states)
            check(off(settled, block[-1]) < NEAR_DEG, "the joint block after the %s ended at %r, not %r"
                  % (after, settled, block[-1]))
            check(rpc.GetRobotErrorCode() == [0, 0, 0], "error code %r after the joint block after the %s"
                  % (rpc.GetRobotErrorCode(), after))
            print("a joint spline block after the %s ran to its last point" % after)

        joint_block_from_here("MoveJ")  # leaves a chain of joint points behind
        here = wait_settled(states)
        bspline = [here] + [shifted(here, [5.0 * k / 3, 0, 0, 0, 0, 0]) for k in (1, 2, 3)]
        check(rpc.NewSplineStart(1, 10) == 0, "NewSplineStart")
        for k, p in enumerate(bspline):
            got = rpc.NewSplinePoint(p, pose(p), 0, 0, 50.0, 50.0, 100.0, 10.0, int(k == len(bspline) - 1))
            check(got == 0, "NewSplinePoint %d answered %r" % (k, got))
        check(rpc.NewSplineEnd() == 0, "NewSplineEnd answered %r" % (rpc.GetRobotErrorCode(),))
        check(off(wait_settled(states), bspline[-1]) < NEAR_DEG, "the B-spline block did not reach its last point")
        joint_block_from_here("B-spline block")

        # A recording of joint 1 turning by 5 degrees from where the arm
        # stands, written as the recorder saves one, then played.
        here = wait_settled(states)
        samples = [shifted(here, [5.0 * k / (TPD_SAMPLES - 1), 0, 0, 0, 0, 0]) for k in range(TPD_SAMPLES)]
        with open(os.path.join(args.root, TPD_FILE), "w") as f:
            f.write("%d,1,%d,0,0,0\n" % (len(samples), TPD_PERIOD_MS))
            for j in samples:
                f.write(",".join("%.6f" % v for v in j + pose(j)) + ",0,0,0\n")
        check(rpc.LoadTPD("chain") == 0, "LoadTPD")
        got = rpc.MoveTPD("chain", 0, 100.0)
        check(got == 0, "MoveTPD answered %r, error %r" % (got, rpc.GetRobotErrorCode()))
        check(off(wait_settled(states), samples[-1]) < NEAR_DEG, "the playback did not reach its last sample")
        joint_block_from_here("playback")
        settled = wait_settled(states)

        # A joint jog started and stopped.
        here = settled
        check(rpc.StartJOG(0, 1, 1, 20.0, 20.0, 30.0) == 0, "StartJOG")
        time.sleep(0.5)  # the jog runs a while
        check(rpc.StopJOG(3) == 0, "StopJOG")
        settled = wait_settled(states)
        check(off(settled, here) > 0.5, "the jog did not move joint 1: %r" % (settled,))
        time.sleep(0.3)  # a window in which a jog that went on would show
        check(off(states.latest()["jt_cur_pos"], settled) < 1e-3, "the jog went on after StopJOG")
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "error code %r" % (rpc.GetRobotErrorCode(),))
        print("jog moved joint 1 by %.3f degrees" % (settled[0] - here[0]))
    finally:
        if states is not None:
            states.close()
        if cmd is not None:
            cmd.close()
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(path_moves))
