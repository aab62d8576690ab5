#!/usr/bin/env python3
"""An override change while a joint move, a circle or a spiral runs, end to
end: robotctl runs as a process on a temporary root. Through Python's
xmlrpc.client on 20003 a blocking MoveJ at 5 % is sped up to 10 % and then
to 100 %, or slowed to 1 % and, once the frames show it crawling at that pace
and no sooner than a second later, sped up to 100 %, and must answer at its
target soon after, and SetSpeed of a text is refused with 4. A
joint move brings the arm to its start; a Circle through two points 30 mm
away is called from a second client and SetSpeed(40) is sent one second into
it; at rest SetSpeed(100) must be taken and a joint move of joint 1 by
30 degrees must reach its goal. The circle takes the change (answered 0),
its state frames show the new override, and it goes on to its end at its
start. The same with a NewSpiral in place of the circle. Then a robot program
runs a Circle while SetSpeed(40) goes over XML-RPC: taken, the program goes
on to its end, and the same checks follow through 8080.
"""

import os
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import (CommandClient, Controller, StateReader, check, run_script, wait_moving,  # noqa: E402
                         wait_settled)

URL = "http://127.0.0.1:20003/RPC2"
START = [10.0, -80.0, 100.0, -110.0, -90.0, 0.0]
ID_LINE = 377  # an ordinary sequential command line
ID_SPEED = 206  # SetSpeed as a command line
PROGRAM_PATH = "/usr/local/etc/controller/lua/circle_speed.lua"
NEAR_DEG = 0.05


def off(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def fmt(values):
    return ",".join("%.6f" % v for v in values)


class Road:
    def __init__(self, args):
        self.args = args
        self.ctl = Controller(args.program, args.source, args.root, args.workdir)
        self.states = None
        self.cmd = None

    def start(self):
        self.ctl.wait_port(20003)
        self.ctl.wait_port(8080)
        self.rpc = xmlrpc.client.ServerProxy(URL)
        # The bus ready in the frames of the reader the steps use: all eight
        # slaves, then one more frame.
        self.states = StateReader(load_decoder(self.args.source))
        self.states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0)
        self.states.wait_for(lambda r: True, 5.0, start=self.states.count())
        self.cmd = CommandClient(8080)
        check(self.rpc.ResetAllError() == 0, "ResetAllError")
        check(self.rpc.RobotEnable(1) == 0, "RobotEnable")
        self.states.wait_for(lambda r: r["rbtEnableState"] == 1, 15.0, start=self.states.count())
        check(self.rpc.Mode(0) == 0, "Mode(0)")

    def close(self):
        for c in (self.states, self.cmd):
            if c is not None:
                c.close()
        self.ctl.kill()

    def pose(self, joints):
        fk = self.rpc.GetForwardKin(joints)
        check(len(fk) == 7 and fk[0] == 0, "GetForwardKin gave %r" % (fk,))
        return fk[1:]

    def joints_at(self, pose, near):
        got = self.rpc.GetInverseKinRef(0, pose, near)
        check(len(got) == 7 and got[0] == 0, "GetInverseKinRef gave %r" % (got,))
        return got[1:]

    def move_j(self, joints, speed, blend):
        return self.rpc.MoveJ(joints, self.pose(joints), 0, 0, float(speed), 100.0, 100.0, [0.0] * 4, float(blend), 0,
                              [0.0] * 6)

    def to_start(self):
        got = self.move_j(START, 30, -1)
        check(got == 0, "MoveJ to the start answered %r" % (got,))
        return wait_settled(self.states)

    def circle_points(self, start):
        """Two points 30 mm from the start, in the plane of x and y."""
        p = self.pose(start)
        p1 = [p[0] + 30.0] + p[1:]
        p2 = [p[0] + 15.0, p[1] + 15.0 * 3 ** 0.5] + p[2:]
        return (self.joints_at(p1, start), p1), (self.joints_at(p2, start), p2)

    def in_other_client(self, call):
        """Runs call(rpc) with a client of its own; the thread and its result."""
        result = {}

        def run():
            try:
                result["answer"] = call(xmlrpc.client.ServerProxy(URL))
            except Exception as e:  # the answer is checked by the caller
                result["answer"] = e

        t = threading.Thread(target=run)
        t.start()
        return t, result

    def speed_during(self, call, set_speed, done_within):
        """The move of call started in a second client, set_speed(40) one
        second into it; the move's answer and how long it took."""
        started = time.monotonic()
        t, result = self.in_other_client(call)
        time.sleep(1.0)  # the speed change comes a second into the move
        got = set_speed(40)
        t.join(done_within)
        check(not t.is_alive(), "the move did not answer within %.0f s" % done_within)
        return got, result["answer"], time.monotonic() - started

    def the_next_move_runs(self, set_speed, speed_taken):
        """At rest: the override back at 100 and a joint move of joint 1 by
        30 degrees that reaches its goal."""
        settled = wait_settled(self.states, 30.0)
        check(self.rpc.GetRobotMotionDone() == [0, 1], "not done at rest: %r" % (self.rpc.GetRobotMotionDone(),))
        got = set_speed(100)
        check(got == speed_taken, "SetSpeed(100) at rest answered %r" % (got,))
        # A frame sampled before the change may still be on its way: the
        # frames must come to show the override of 1 within the bound.
        try:
            self.states.wait_for(lambda r: abs(r["vel_ratio"] - 1.0) < 1e-6, 5.0, start=self.states.count())
        except TimeoutError as e:
            check(False, "the override in force did not come to 1: %s" % e)
        goal = list(settled)
        goal[0] += 30.0
        begin = time.monotonic()
        got = self.move_j(goal, 30, 0)
        check(got == 0, "MoveJ answered %r" % (got,))
        # At full override the move takes about a second: twice that is the
        # bound, with room for a loaded machine's frames.
        deadline = begin + 10.0
        while time.monotonic() < deadline:
            if self.rpc.GetRobotMotionDone() == [0, 1] and self.rpc.GetMotionQueueLength() == [0, 0]:
                break
            time.sleep(0.02)
        took = time.monotonic() - begin
        now = wait_settled(self.states, 10.0)
        check(off(now, goal) < NEAR_DEG, "the joint move stood at %r, %.2f degrees from %r after %.1f s; "
              "motion done %r, queue %r, error %r"
              % (now, off(now, goal), goal, took, self.rpc.GetRobotMotionDone(), self.rpc.GetMotionQueueLength(),
                 self.rpc.GetRobotErrorCode()))
        check(self.rpc.GetRobotErrorCode() == [0, 0, 0], "error code %r" % (self.rpc.GetRobotErrorCode(),))
        return took


# Speed changes during a blocking MoveJ of joint 1 at 5 % from a second
# client: the way, each change (asked once the move has come that fraction of
# its way, or that many seconds after the change before it). The move must
# answer at its target within LAST_CHANGE_BOUND_S of the last change; one
# that kept the first change to its end would answer far later: 72 degrees
# at 10 % take 4 s, 21 degrees at 1 % 12 s.
JOINT_ROWS = (
    ("10 % then 100 %", 90.0, (("along", 0.1, 10), ("along", 0.2, 100))),
    ("1 % then 100 % a second later", 30.0, (("along", 0.3, 1), ("after", 1.0, 100))),
)
LAST_CHANGE_BOUND_S = 2.5
# A change "after" the one before it meets the move once the frames show
# joint 1 at the pace of that one: this many frames in a row within
# PACE_TOLERANCE of it, within PACE_BOUND_S of the change. vel_ratio shows
# the stored override at once, so it is no proof the move has slowed.
PACE_FRAMES = 3
PACE_TOLERANCE = 0.25
PACE_BOUND_S = 10.0


def joint_speed(record):
    """Joint 1's speed as the frame reports it, in degrees a second."""
    return abs(record["jt_cur_vel"][0])


def wait_pace(states, pace, start):
    """The last of PACE_FRAMES frames in a row from index start on whose
    joint 1 runs within PACE_TOLERANCE of pace; raises TimeoutError."""
    run = [0]

    def steady(record):
        run[0] = run[0] + 1 if abs(joint_speed(record) - pace) <= PACE_TOLERANCE * pace else 0
        return run[0] >= PACE_FRAMES
    return states.wait_for(steady, PACE_BOUND_S, start=start)


def joint_sequence(road):
    """Each row of JOINT_ROWS: each change answered 0, the move answers 0 at
    its target soon after the last change. Then a percent that is no number
    is refused with 4 and leaves the override as it was."""
    rpc = road.rpc
    for name, way, changes in JOINT_ROWS:
        start = road.to_start()
        check(rpc.SetSpeed(5) == 0, "%s: SetSpeed(5) at rest" % name)
        goal = list(start)
        goal[0] += way
        pose = road.pose(goal)
        mark = road.states.count()
        t, result = road.in_other_client(
            lambda client: client.MoveJ(goal, pose, 0, 0, 100.0, 100.0, 100.0, [0.0] * 4, -1.0, 0, [0.0] * 6))
        began = time.monotonic()
        asked = began
        # Joint 1's pace at the override in force (5 % until a change): as
        # a frame showed it at the last "along" mark, scaled by each change.
        pace, percent_now = None, 5
        for when, at, percent in changes:
            if when == "along":
                try:
                    seen = road.states.wait_for(lambda r: r["jt_cur_pos"][0] - start[0] >= way * at, 60.0, start=mark)
                except TimeoutError as e:
                    check(False, "%s: the MoveJ did not come %.0f %% of its way: %s" % (name, at * 100, e))
                pace = joint_speed(seen)
            else:
                try:
                    seen = wait_pace(road.states, pace, mark)
                except TimeoutError as e:
                    check(False, "%s: joint 1 did not come to %.2f deg/s, the pace of %d %%, within %.0f s of "
                          "SetSpeed(%d): %s" % (name, pace, percent_now, PACE_BOUND_S, percent_now, e))
                print("%s: joint 1 at %.2f deg/s %.2f s after SetSpeed(%d)"
                      % (name, joint_speed(seen), time.monotonic() - asked, percent_now))
                # The row's own gap: no sooner than that after the change before.
                time.sleep(max(0.0, asked + at - time.monotonic()))
            asked = time.monotonic()
            mark = road.states.count()
            got = rpc.SetSpeed(percent)
            pace, percent_now = pace * percent / percent_now, percent
            check(got == 0, "%s: SetSpeed(%d) during the MoveJ answered %r" % (name, percent, got))
        t.join(30.0)
        check(not t.is_alive(), "%s: the MoveJ did not answer within 30 s of SetSpeed(%d)" % (name, percent))
        took = time.monotonic() - asked
        check(result["answer"] == 0, "%s: the MoveJ answered %r" % (name, result["answer"]))
        now = wait_settled(road.states)
        check(off(now, goal) < NEAR_DEG, "%s: the MoveJ stood %.3f degrees from its target" % (name, off(now, goal)))
        check(took < LAST_CHANGE_BOUND_S, "%s: the MoveJ answered %.1f s after SetSpeed(%d): the change was not taken"
              % (name, took, percent))
        print("%s: the MoveJ answered %.2f s after SetSpeed(%d), %.2f s after it began"
              % (name, took, percent, time.monotonic() - began))
    for bad in ("fast", "50"):
        got = rpc.SetSpeed(bad)
        check(got == 4, "SetSpeed(%r) answered %r" % (bad, got))
    try:
        road.states.wait_for(lambda r: abs(r["vel_ratio"] - 1.0) < 1e-6, 5.0, start=road.states.count())
    except TimeoutError as e:
        check(False, "the override in force is no longer 1 after the refused values: %s" % e)


def sdk_sequence(road):
    rpc = road.rpc

    def circle(client, start):
        (j1, p1), (j2, p2) = road.circle_points(start)
        return client.Circle(j1, p1, [0.0, 0.0, 10.0, 100.0], [0.0] * 4, j2, p2, [0.0, 0.0, 10.0, 100.0], [0.0] * 4,
                             100.0, 0, [0.0] * 6)

    def spiral(client, start):
        """One turn from 10 mm growing by 5 mm: NewSpiral answers once the
        move is queued, the move is over when the arm is done. At 50 % it
        still runs for seconds after the change a second into it (some 9 s
        in all, at 20 % it took 24 s)."""
        mark = road.states.count()
        got = client.NewSpiral(start, road.pose(start), 0, 0, 50.0, 100.0, [0.0] * 4, 100.0, 0, [0.0] * 6,
                               [1.0, 0.0, 10.0, 5.0, 0.0, 0.0])
        if got != 0:
            return got
        # The spiral under way in the frames before its end is looked for,
        # so that a move queued and not yet begun never counts as done.
        try:
            wait_moving(road.states, start, mark)
        except TimeoutError as e:
            return "the spiral never set off: %s" % e
        deadline = time.monotonic() + 30.0
        while client.GetRobotMotionDone() != [0, 1]:
            if time.monotonic() > deadline:
                return "the spiral not done in 30 s"
            time.sleep(0.02)
        return 0

    for name, move, bound in (("Circle", circle, 30.0), ("NewSpiral", spiral, 40.0)):
        start = road.to_start()
        mark = road.states.count()
        got, answer, took = road.speed_during(lambda client: move(client, start), rpc.SetSpeed, bound)
        check(got == 0, "SetSpeed(40) during %s answered %r" % (name, got))
        check(answer == 0, "%s answered %r" % (name, answer))
        # The change must have met the move under way, not after its end.
        try:
            road.states.wait_for(lambda r: abs(r["vel_ratio"] - 0.4) < 1e-6 and r["motion_done"] == 0, 5.0,
                                 start=mark)
        except TimeoutError as e:
            check(False, "the frames never showed the override of 0.4 while %s ran: %s" % (name, e))
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "error code %r after %s" % (rpc.GetRobotErrorCode(), name))
        print("%s was done after %.1f s" % (name, took))
        took = road.the_next_move_runs(rpc.SetSpeed, 0)
        print("after %s the joint move reached its goal in %.1f s" % (name, took))


# How long a program's load and start may take at most: under the thread
# checker, beside another checked controller, a start took more than 15 s.
START_WAIT_S = 30.0


def program_sequence(road):
    rpc = road.rpc
    start = road.to_start()
    (j1, p1), (j2, p2) = road.circle_points(start)
    text = "Circle(%s,%s,0,0,10,100,0,0,0,0,%s,%s,0,0,10,100,0,0,0,0,100,0,0,0,0,0,0,0)\n" % (
        fmt(j1), fmt(p1), fmt(j2), fmt(p2))
    path = os.path.join(road.args.root, PROGRAM_PATH.lstrip("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)

    def line_speed(percent):
        got = road.cmd.call("SetSpeed(%d)" % percent, ID_SPEED)
        return got[2] if got[1] == ID_SPEED else got

    check(rpc.ProgramLoad(PROGRAM_PATH) == 0, "ProgramLoad")
    deadline = time.monotonic() + START_WAIT_S
    while rpc.GetProgramState() != [0, 1] and time.monotonic() < deadline:
        time.sleep(0.02)
    check(rpc.ProgramRun() == 0, "ProgramRun")
    road.states.wait_for(lambda r: off(r["jt_cur_pos"], start) > 0.01, START_WAIT_S, start=road.states.count())
    begin = time.monotonic()
    # Asked as soon as the arm is seen moving: the circle takes about a
    # second, so the change meets it running, and the circle follows it.
    got = rpc.SetSpeed(40)
    check(got == 0, "SetSpeed(40) during the program's circle answered %r" % (got,))
    deadline = time.monotonic() + 30.0
    while rpc.GetProgramState() != [0, 1] and time.monotonic() < deadline:
        time.sleep(0.02)
    check(rpc.GetProgramState() == [0, 1], "the program did not end: %r" % (rpc.GetProgramState(),))
    ended = wait_settled(road.states, 10.0)
    check(off(ended, start) < NEAR_DEG, "the program's circle stood %.3f degrees from its start" % off(ended, start))
    print("the program's circle ended %.1f s after it began" % (time.monotonic() - begin))
    took = road.the_next_move_runs(line_speed, "1")
    print("after the program the joint move reached its goal in %.1f s" % took)


def body(args):
    road = Road(args)
    try:
        road.start()
        joint_sequence(road)
        sdk_sequence(road)
        program_sequence(road)
        check(road.ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        road.close()


if __name__ == "__main__":
    sys.exit(run_script(body))
