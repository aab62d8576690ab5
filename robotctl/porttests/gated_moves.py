#!/usr/bin/env python3
"""Every built-in that queues motion, over XML-RPC, refused as refused.
robotctl runs on a temporary root with its simulated devices. Each move
built-in (the joint, linear, arc, circle, new-spiral, pose and spline-point
moves, trajectory and recording playback, the gripper) is asked, with
arguments it would otherwise run, under each condition that must stop it:

  e-stop held     the e-stop input high: 99
  drives off      after RobotEnable(0): 101
  error standing  the tool-end board off the bus: 14
  jog running     a StartJOG on its way: 14 (the Lua function returns -1
                  and acts on nothing; the method must not answer 0)
  out of range    speeds and accelerations of 0, -10 or 150 %, a NaN
                  speed, spirals of -1, -0.5 or NaN turns, a gripper
                  position of 150 and a NaN rotation count: 4

Each answer must be that code, the motion queue must be empty after the
calls, and once the condition is gone (released, reset, enabled) nothing
runs: the frames from the condition's start until a MoveJ to where the arm
stood has answered show the arm where it stood (after a jog, where the jog
left it).
"""

import math
import os
import sys
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocking_moves import EXAXIS, OFFSET, Cell, off  # noqa: E402
from robotclient import check, run_script, wait_settled, wait_until  # noqa: E402

SAFETY_STOP, DRIVES_OFF, CMD_FAILURE, PARAM_VALUE = 99, 101, 14, 4
TOOL_BOARD = 7
STILL_DEG = 0.01
BOUND_S = 20.0
TRAJ_FOLDER, TRAJ_FILE = "/usr/local/etc/controller/lua/traj/", "gated_moves.txt"
NAN = float("nan")


class Calls:
    """The move built-ins as calls with arguments they would run from joints
    `here`: each returns the method's answer (an XML-RPC fault is told as
    its text)."""

    def __init__(self, rpc, here):
        self.rpc = rpc

        def at(deg):
            j = [here[0] + deg] + list(here[1:])
            got = rpc.GetForwardKin(j)
            check(got[0] == 0, "GetForwardKin answered %r" % (got,))
            return j, list(got[1:7])
        self.here, self.pose = at(0.0)
        self.near, self.near_pose = at(2.0)
        self.far, self.far_pose = at(4.0)

    def call(self, name, *args):
        try:
            return getattr(self.rpc, name)(*args)
        except xmlrpc.client.Fault as e:
            return "fault %s" % e.faultString

    # Each move with its speed and acceleration percentages as parameters.
    def MoveJ(self, v=20.0, a=100.0):
        return self.call("MoveJ", self.near, self.near_pose, 0, 0, v, a, 100.0, EXAXIS, -1.0, 0, OFFSET)

    def MoveL(self, v=20.0, a=100.0):
        return self.call("MoveL", self.near, self.near_pose, 0, 0, v, a, 100.0, -1.0, EXAXIS, 0, 0, OFFSET)

    def MoveC(self, v=20.0, a=100.0):
        return self.call("MoveC", self.near, self.near_pose, [0.0, 0.0, v, a], EXAXIS, 0, OFFSET, self.far,
                         self.far_pose, [0.0, 0.0, v, a], EXAXIS, 0, OFFSET, 100.0, -1.0)

    def Circle(self, v=20.0, a=100.0):
        return self.call("Circle", self.near, self.near_pose, [0.0, 0.0, v, a], EXAXIS, self.far, self.far_pose,
                         [0.0, 0.0, v, a], EXAXIS, 100.0, 0, OFFSET)

    def NewSpiral(self, v=20.0, a=100.0, turns=1.0):
        return self.call("NewSpiral", self.here, self.pose, 0, 0, v, a, EXAXIS, 100.0, 0, OFFSET,
                         [turns, 0.0, 5.0, 5.0, 0.0, 1.0])

    def MoveCart(self, v=20.0, a=100.0):
        return self.call("MoveCart", self.near_pose, 0, 0, v, a, 100.0, -1.0, -1)

    def SplinePTP(self, v=20.0, a=100.0):
        return self.call("SplinePTP", self.near, self.near_pose, 0, 0, v, a, 100.0)

    def NewSplinePoint(self, v=20.0, a=100.0):
        return self.call("NewSplinePoint", self.near, self.near_pose, 0, 0, v, a, 100.0, 0.0, 1)

    def MoveTPD(self):
        return self.call("MoveTPD", "gated_moves", 0, 100.0)

    def MoveTrajectoryJ(self):
        return self.call("MoveTrajectoryJ")

    def MoveGripper(self, pos=50, block=1, rotnum=0.0):
        return self.call("MoveGripper", 1, pos, 50, 50, 1000, block, 0, rotnum, 50, 50)


PERCENT_MOVES = ("MoveJ", "MoveL", "MoveC", "Circle", "NewSpiral", "MoveCart", "SplinePTP", "NewSplinePoint")
GATED = PERCENT_MOVES + ("MoveTPD", "MoveTrajectoryJ", "MoveGripper")
# A jog of the arm leaves the gripper free.
JOG_GATED = PERCENT_MOVES + ("MoveTPD", "MoveTrajectoryJ")


def out_of_range_calls():
    """(what, call) pairs that must answer 4."""
    rows = []
    for name in PERCENT_MOVES:
        for bad in (0.0, -10.0, 150.0):
            rows.append(("%s speed %g" % (name, bad), lambda c, n=name, b=bad: getattr(c, n)(v=b)))
            rows.append(("%s acceleration %g" % (name, bad), lambda c, n=name, b=bad: getattr(c, n)(a=b)))
        rows.append(("%s speed NaN" % name, lambda c, n=name: getattr(c, n)(v=NAN)))
    for turns in (-1.0, -0.5, NAN):
        rows.append(("NewSpiral %g turns" % turns, lambda c, t=turns: c.NewSpiral(turns=t)))
    rows.append(("MoveGripper rotation count NaN", lambda c: c.MoveGripper(rotnum=NAN)))
    return rows


# The gripper's own range check leaves its value error standing: one row at a
# time, the cell made ready after each.
GRIPPER_RANGE_ROWS = [("MoveGripper position 150, block %d" % b, lambda c, b=b: c.MoveGripper(150, b))
                      for b in (1, 0)]


def queue_length(rpc):
    got = rpc.GetMotionQueueLength()
    check(got[0] == 0, "GetMotionQueueLength answered %r" % (got,))
    return got[1]


def ask(calls, rows, want, failed, label):
    for what, fn in rows:
        got = fn(calls)
        ok = got == want
        print("%s, %s: %r%s" % (label, what, got, "" if ok else ", FAILED: not %d" % want))
        if not ok:
            failed.append("%s, %s answered %r, not %d" % (label, what, got, want))
    length = queue_length(calls.rpc)
    if length != 0:
        failed.append("%s: %d requests queued" % (label, length))


def stood_still(cell, begin, at, label, failed):
    """Nothing ran once the condition was gone: a MoveJ to where the arm
    stood answers 0 (it answers once the queue has run dry), and no frame
    from begin on shows the arm elsewhere."""
    rpc = cell.rpc
    pose = rpc.GetForwardKin(at)[1:7]
    got = rpc.MoveJ(at, pose, 0, 0, 20.0, 100.0, 100.0, EXAXIS, -1.0, 0, OFFSET)
    moved = max(off(r["jt_cur_pos"], at) for r in cell.states.since(begin))
    print("%s: the arm moved %.4f degrees after the refusals%s" % (label, moved, "" if moved < STILL_DEG else
                                                                  ", FAILED"))
    if got != 0:
        failed.append("%s: the MoveJ to where the arm stood answered %r" % (label, got))
    if moved >= STILL_DEG:
        failed.append("%s: the arm moved %.4f degrees" % (label, moved))


def load_trajectory(cell, calls):
    """A joint-spline trajectory from where the arm stands to 2 degrees on,
    loaded: MoveTrajectoryJ would run it."""
    folder = os.path.join(cell.args.root, TRAJ_FOLDER.lstrip("/"))
    os.makedirs(folder, exist_ok=True)
    poses = [calls.rpc.GetForwardKin([calls.here[0] + 0.5 * k] + calls.here[1:])[1:7] for k in range(5)]
    with open(os.path.join(folder, TRAJ_FILE), "w") as f:
        f.write("".join(" ".join("%.6f" % v for v in pose) + "\n" for pose in poses))
    got = calls.rpc.LoadTrajectoryJ(TRAJ_FILE, 100.0, 1)
    check(got == 0, "LoadTrajectoryJ answered %r" % (got,))


def rows_of(names):
    return [(n, lambda c, n=n: getattr(c, n)()) for n in names]


def body(args):
    cell = Cell(args)
    try:
        rpc, failed = cell.rpc, []

        # Out of range, on a cell that would move.
        here = wait_settled(cell.states)
        calls = Calls(rpc, here)
        load_trajectory(cell, calls)
        begin = cell.states.count()
        ask(calls, out_of_range_calls(), PARAM_VALUE, failed, "out of range")
        for row in GRIPPER_RANGE_ROWS:
            ask(calls, [row], PARAM_VALUE, failed, "out of range")
            cell.ready()
        stood_still(cell, begin, here, "out of range", failed)

        def estop_held():
            cell.estop(True)

        def drives_off():
            begin = cell.states.count()
            check(rpc.RobotEnable(0) == 0, "RobotEnable(0) refused")
            cell.states.wait_for(lambda r: r["rbtEnableState"] == 0, 15.0, start=begin)

        def error_standing():
            """The tool-end board off the bus: its error stands while it is
            away (it comes back before the reset)."""
            cell.sim.ok("SLAVE %d 0" % TOOL_BOARD)
            wait_until(lambda: rpc.GetRobotErrorCode()[1] != 0, BOUND_S, "no error once the tool-end board left")

        def board_back():
            cell.sim.ok("SLAVE %d 1" % TOOL_BOARD)
            cell.states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, BOUND_S, start=cell.states.count())

        for label, set_up, want, undo in (("e-stop held", estop_held, SAFETY_STOP, None),
                                          ("drives off", drives_off, DRIVES_OFF, None),
                                          ("error standing", error_standing, CMD_FAILURE, board_back),):
            cell.ready()
            here = wait_settled(cell.states)
            calls = Calls(rpc, here)
            begin = cell.states.count()
            set_up()
            ask(calls, rows_of(GATED), want, failed, label)
            if undo is not None:
                undo()
            cell.ready()
            stood_still(cell, begin, here, label, failed)

        # A jog on its way.
        here = wait_settled(cell.states)
        calls = Calls(rpc, here)
        direction = 0 if here[0] > cell.home[0] else 1
        check(rpc.StartJOG(0, 1, direction, 5.0, 20.0, 30.0) == 0, "StartJOG refused")
        cell.states.wait_for(lambda r: off(r["jt_cur_pos"], here) > 0.2, BOUND_S, start=cell.states.count())
        ask(calls, rows_of(JOG_GATED), CMD_FAILURE, failed, "jog running")
        check(rpc.ImmStopJOG() == 0, "ImmStopJOG refused")
        stopped = wait_settled(cell.states)
        begin = cell.states.count()
        cell.ready()
        stood_still(cell, begin, stopped, "jog running", failed)

        check(not failed, "refusals that failed:\n" + "\n".join(failed))
        cell.close()
    finally:
        cell.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
