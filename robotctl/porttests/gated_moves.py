#!/usr/bin/env python3
"""Every built-in that moves anything, refused as refused.
robotctl runs on a temporary root with its simulated devices. Each built-in
marked "motion" in the built-in list (scripts/lua_builtins.txt: the joint,
linear, arc, circle, new-spiral, pose and spline-point moves, trajectory,
look-ahead and recording playback, the simulated moves run live, the
force-guided searches, the laser-record moves, the external-axis and tractor
moves, the gripper, the spiral, DMP, uniform-circle, spline line and arc,
jog and PLC-style moves) has a row here, and the table fails on a marked one
it has no row for. Each is asked, over XML-RPC where it is a method and as a
command line where it is not (a MoveJ on both, and in a program during the
jog), with arguments it would otherwise run, under each condition that must
stop it (a command line meets the dispatcher first and never runs: 31 under
the held e-stop, 101 with the drives off, which the board's error switches
off too):

  e-stop held     the e-stop input high: 99
  drives off      after RobotEnable(0): 101
  error standing  the tool-end board off the bus: 14
  jog running     a StartJOG on its way: 14 (the built-in acts on
                  nothing; no route may answer it as done, a program
                  goes no further, and the jog goes on); the gripper, a
                  further axis jog and the PLC-style moves are not held
                  by a jog of the arm. A line or program that catches
                  the refusal and then fails by an error of its own
                  stops the arm: the jog brakes to a stand short of its
                  end, with no error left
  no axis         the cell has no external axis: the axis moves 106, the
                  tractor moves 140 (nothing to move)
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
import re
import sys
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocking_moves import (AFTER_DO, ANSWER_BOUND_S, EXAXIS, LUA_ERROR_ID, MOVE_HEAD, MOVE_ID,  # noqa: E402
                            OFFSET, Cell, off, output_on)
from robotclient import check, run_script, wait_settled, wait_until  # noqa: E402

SAFETY_STOP, DRIVES_OFF, CMD_FAILURE, PARAM_VALUE = 99, 101, 14, 4
NO_EXAXIS, WHEELS_NOT_ACTIVE = 106, 140
LINE_BLOCKED = 31
REGISTRY = os.path.join("scripts", "lua_builtins.txt")
PROGRAM_PATH = "/usr/local/etc/web/file/user/gated_moves.lua"
PAST_DO = 6
TOOL_BOARD = 7
STILL_DEG = 0.01
BOUND_S = 20.0
TRAJ_FOLDER, TRAJ_FILE = "/usr/local/etc/controller/lua/traj/", "gated_moves.txt"
NAN = float("nan")
OWN_ERROR = "gated_moves: a failure of its own"
JOG_DEG = 30.0  # the way of the jog, its end


def motion_builtins(source):
    """The names the built-in list marks "motion"."""
    names = []
    with open(os.path.join(source, REGISTRY)) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 6 and not line.startswith("#") and fields[5] == "motion":
                names.append(fields[0])
    check(names, "the built-in list marks no motion built-in")
    return names


def numbers(values):
    return ",".join("%.6f" % v for v in values)


class Calls:
    """The move built-ins as calls with arguments they would run from joints
    `here`: each returns the method's answer (an XML-RPC fault is told as
    its text; a method's result list by its code), a command line's as its
    code, or "done" for a line answered "1"."""

    def __init__(self, cell, here):
        rpc = self.rpc = cell.rpc
        self.cell, self.cmd = cell, cell.cmd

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
            got = getattr(self.rpc, name)(*args)
        except xmlrpc.client.Fault as e:
            return "fault %s" % e.faultString
        return got[0] if isinstance(got, list) and got else got

    def line(self, lua):
        head, cmd_id, text = self.cmd.call(lua, MOVE_ID, head=MOVE_HEAD, timeout=ANSWER_BOUND_S)
        if (head, cmd_id, text) == (MOVE_HEAD, MOVE_ID, "1"):
            return "done"
        m = re.search(r"robot errcode:(\d+)$", text)
        if cmd_id == LUA_ERROR_ID and m:
            return int(m.group(1))
        return "line answered %r" % ((head, cmd_id, text),)

    # A joint move's flat arguments to the near point (29), a linear move's
    # (30) and an arc's through near to far (56).
    def joint_args(self):
        return "%s,%s,0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0" % (numbers(self.near), numbers(self.near_pose))

    def line_args(self):
        return "%s,%s,0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0,0" % (numbers(self.near), numbers(self.near_pose))

    def arc_args(self):
        def point(j, p):
            return "%s,%s,0,0,20,100,0,0,0,0,0,0,0,0,0,0,0" % (numbers(j), numbers(p))
        return "%s,%s,100,0" % (point(self.near, self.near_pose), point(self.far, self.far_pose))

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

    def MoveTrajectoryLA(self):
        return self.call("MoveTrajectoryLA")

    # The simulated moves run live (simulation flag 0): they move the arm.
    def SimMoveJ(self):
        return self.line("SimMoveJ(%s)" % self.joint_args())

    def SimMoveL(self):
        return self.line("SimMoveL(%s,0)" % self.line_args())

    def SimMoveC(self):
        return self.line("SimMoveC(%s,0)" % self.arc_args())

    def MoveJLine(self):
        return self.line("MoveJ(%s)" % self.joint_args())

    def MoveJProgram(self):
        """A program that switches DO 4 on, asks the MoveJ and then switches
        DO 6 on: "done" when it ran past the MoveJ, 14 when the MoveJ ended
        it there."""
        cell, rpc = self.cell, self.rpc
        for do in (AFTER_DO, PAST_DO):
            check(rpc.SetDO(do, 0, 0, 0) == 0, "SetDO refused")
        path = os.path.join(cell.args.root, PROGRAM_PATH.lstrip("/"))
        with open(path, "w") as f:
            f.write("SetDO(%d,1,0,0)\nMoveJ(%s)\nSetDO(%d,1,0,0)\n" % (AFTER_DO, self.joint_args(), PAST_DO))
        if rpc.ProgramLoad(PROGRAM_PATH) != 0 or rpc.ProgramRun() != 0:
            return "the program was not started"
        cell.states.wait_for(lambda r: output_on(r, AFTER_DO), ANSWER_BOUND_S, start=cell.states.count())
        wait_until(lambda: rpc.GetProgramState()[1] == 1, ANSWER_BOUND_S, "the program did not end")
        return "done" if output_on(cell.fresh_record(), PAST_DO) else CMD_FAILURE

    def CaughtRefusalLine(self):
        """A line that catches the MoveJ's refusal and then fails by an
        error of its own: "failed" when it answers that error."""
        lua = "pcall(MoveJ,%s) error('%s')" % (self.joint_args(), OWN_ERROR)
        head, cmd_id, text = self.cmd.call(lua, MOVE_ID, head=MOVE_HEAD, timeout=ANSWER_BOUND_S)
        if cmd_id == LUA_ERROR_ID and text.endswith(OWN_ERROR):
            return "failed"
        return "line answered %r" % ((head, cmd_id, text),)

    def CaughtRefusalProgram(self):
        """A program that catches the MoveJ's refusal (in a function, under
        xpcall), switches DO 6 on and
        then fails by an error of its own: "failed" when it went on past
        the refusal and ended there."""
        cell, rpc = self.cell, self.rpc
        check(rpc.SetDO(PAST_DO, 0, 0, 0) == 0, "SetDO refused")
        path = os.path.join(cell.args.root, PROGRAM_PATH.lstrip("/"))
        with open(path, "w") as f:
            f.write("xpcall(function() MoveJ(%s) end, print)\nSetDO(%d,1,0,0)\nerror('%s')\n"
                    % (self.joint_args(), PAST_DO, OWN_ERROR))
        if rpc.ProgramLoad(PROGRAM_PATH) != 0 or rpc.ProgramRun() != 0:
            return "the program was not started"
        wait_until(lambda: rpc.GetProgramState()[1] == 1, ANSWER_BOUND_S, "the program did not end")
        return "failed" if output_on(cell.fresh_record(), PAST_DO) else "the program ended before DO %d" % PAST_DO

    def jp(self, j, p):
        return "%s,%s" % (numbers(j), numbers(p))

    def Spiral(self):
        point = "%s,0,0,20,100,0,0,0,0" % self.jp(self.near, self.near_pose)
        return self.line("Spiral(%s,%s,%s,100,0,0,0,0,0,0,0,1,0,0,0,10,10)" % (point, point, point))

    def dmpMotion(self):
        return self.line("dmpMotion({%s},{%s},0,0,20,100,100,{0,0,0,0})"
                         % (numbers(self.near), numbers(self.near_pose)))

    def unifCircle(self):
        return self.line("unifCircle({%s},{%s},0,0,10,1)" % (numbers(self.near), numbers(self.near_pose)))

    def SplineLINE(self):
        return self.line("SplineLINE(%s,0,0,20,100,100)" % self.jp(self.near, self.near_pose))

    def SplineCIRC(self):
        return self.line("SplineCIRC(%s,0,0,20,100,%s,0,0,20,100,100)"
                         % (self.jp(self.near, self.near_pose), self.jp(self.far, self.far_pose)))

    # The PLC-style moves: a Cartesian target (linear or joint) and joints.
    def MoveLinear(self):
        return self.line("MoveLinear(%s,0,0,20,100,0,0,0,0,0,0,0,0,0,0,0,0,0)" % numbers(self.near_pose))

    def MoveDirect(self):
        return self.line("MoveDirect(%s,0,0,20,100,0,0,0,0,0,0,0,0,0,0,0,0,0)" % numbers(self.near_pose))

    def MoveAxes(self):
        return self.line("MoveAxes(%s,0,20,100,0,0,0,0)" % numbers(self.near))

    # A set-point of a joint and of a Cartesian stream, and the playback of
    # a trajectory file.
    def ServoJ(self):
        return self.line("ServoJ(%s,0,100,0.008,0,0)" % numbers(self.near))

    def ServoCart(self):
        return self.line("ServoCart(0,{%s},{1,1,1,1,1,1},0,100,0.008,0,0)" % numbers(self.near_pose))

    def MoveTrajectory(self):
        return self.line("MoveTrajectory('%s',50)" % TRAJ_FILE)

    def StartJOG(self):
        return self.call("StartJOG", 0, 1, 1, 5.0, 20.0, 30.0)

    def FT_SpiralSearch(self):
        return self.call("FT_SpiralSearch", 0, 5.0, 0.7, 60000.0, 5.0)

    def FT_RotInsertion(self):
        return self.call("FT_RotInsertion", 0, 0.5, 5.0, 10.0, 1, 10.0, 1)

    def FT_LinInsertion(self):
        return self.call("FT_LinInsertion", 0, 5.0, 1.0, 10.0, 10.0, 1)

    def FT_FindSurface(self):
        return self.call("FT_FindSurface", 0, 1, 1, 5.0, 10.0, 10.0, 5.0)

    def FT_CalCenterStart(self):
        return self.call("FT_CalCenterStart")

    def FT_CalCenterEnd(self):
        return self.call("FT_CalCenterEnd")

    def MoveToLaserRecordStart(self):
        return self.line("MoveToLaserRecordStart(0,50)")

    def MoveToLaserRecordEnd(self):
        return self.line("MoveToLaserRecordEnd(1,50)")

    def MoveLTR(self):
        return self.line("MoveLTR()")

    def ExtAxisMoveJ(self):
        return self.call("ExtAxisMoveJ", 0, 1.0, 0.0, 0.0, 0.0, 50.0)

    def ExtAxisStartJog(self):
        return self.call("ExtAxisStartJog", 6, 1, 1, 10.0, 10.0, 30.0)

    def TractorMoveL(self):
        return self.call("TractorMoveL", 10.0, 50.0)

    def TractorMoveC(self):
        return self.call("TractorMoveC", 500.0, 90.0, 50.0)


PERCENT_MOVES = ("MoveJ", "MoveL", "MoveC", "Circle", "NewSpiral", "MoveCart", "SplinePTP", "NewSplinePoint")
# Each marked built-in and the calls of its rows: its name is the method of
# Calls that asks it, and the MoveJ is asked as a command line too.
ROWS = {name: (name,) for name in PERCENT_MOVES + (
    "MoveTPD", "MoveTrajectoryJ", "MoveTrajectoryLA", "MoveGripper", "SimMoveJ", "SimMoveL", "SimMoveC",
    "FT_SpiralSearch", "FT_RotInsertion", "FT_LinInsertion", "FT_FindSurface", "FT_CalCenterStart",
    "FT_CalCenterEnd", "MoveToLaserRecordStart", "MoveToLaserRecordEnd", "MoveLTR", "ExtAxisMoveJ",
    "ExtAxisStartJog", "TractorMoveL", "TractorMoveC", "Spiral", "dmpMotion", "unifCircle", "SplineLINE",
    "SplineCIRC", "StartJOG", "MoveLinear", "MoveDirect", "MoveAxes", "ServoJ", "ServoCart", "MoveTrajectory")}
ROWS["MoveJ"] = ("MoveJ", "MoveJLine")
GATED = tuple(call for calls in ROWS.values() for call in calls)
# A MoveJ in a program during a jog: the program must not go on past it.
PROGRAM_CALLS = ("MoveJProgram",)
# A jog of the arm leaves the gripper free, a jog of an axis may follow
# another in the same jog cycle, and the PLC-style moves have no jog gate.
JOG_FREE = ("MoveGripper", "ExtAxisStartJog", "MoveLinear", "MoveDirect", "MoveAxes")
JOG_GATED = tuple(call for call in GATED if call not in JOG_FREE)
# The calls asked as command lines.
LINE_CALLS = ("MoveJLine", "SimMoveJ", "SimMoveL", "SimMoveC", "MoveToLaserRecordStart", "MoveToLaserRecordEnd",
              "MoveLTR", "Spiral", "dmpMotion", "unifCircle", "SplineLINE", "SplineCIRC", "MoveLinear", "MoveDirect",
              "MoveAxes", "ServoJ", "ServoCart", "MoveTrajectory")
# On a cell with no external axis: nothing to move.
NO_AXIS_ROWS = (("ExtAxisMoveJ", NO_EXAXIS), ("ExtAxisStartJog", NO_EXAXIS), ("TractorMoveL", WHEELS_NOT_ACTIVE),
                ("TractorMoveC", WHEELS_NOT_ACTIVE))


def unlisted(source):
    """The registry and the table agree: every built-in marked "motion" has
    a row, and every row is of a marked built-in."""
    marked = set(motion_builtins(source))
    failed = ["%s is marked motion but has no row in the gate table" % n for n in sorted(marked - set(ROWS))]
    failed += ["%s has a row but is not marked motion in %s" % (n, REGISTRY) for n in sorted(set(ROWS) - marked)]
    return failed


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
    failed = unlisted(args.source)
    check(not failed, "the gate table and the built-in list differ:\n" + "\n".join(failed))
    cell = Cell(args)
    try:
        rpc = cell.rpc

        # Out of range, on a cell that would move.
        here = wait_settled(cell.states)
        calls = Calls(cell, here)
        load_trajectory(cell, calls)
        begin = cell.states.count()
        ask(calls, out_of_range_calls(), PARAM_VALUE, failed, "out of range")
        for row in GRIPPER_RANGE_ROWS:
            ask(calls, [row], PARAM_VALUE, failed, "out of range")
            cell.ready()
        stood_still(cell, begin, here, "out of range", failed)

        # Nothing to move: the cell has no external axis.
        begin = cell.states.count()
        for name, want in NO_AXIS_ROWS:
            ask(calls, rows_of((name,)), want, failed, "no external axis")
        cell.fresh_record()
        stood_still(cell, begin, here, "no external axis", failed)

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

        # A command line meets the dispatcher's refusal first, and it never
        # runs: drives off (the board's error switches them off too) 101,
        # then the held e-stop 31.
        for label, set_up, want, line_want, undo in (
                ("e-stop held", estop_held, SAFETY_STOP, LINE_BLOCKED, None),
                ("drives off", drives_off, DRIVES_OFF, DRIVES_OFF, None),
                ("error standing", error_standing, CMD_FAILURE, DRIVES_OFF, board_back)):
            cell.ready()
            here = wait_settled(cell.states)
            calls = Calls(cell, here)
            begin = cell.states.count()
            set_up()
            ask(calls, rows_of(c for c in GATED if c not in LINE_CALLS), want, failed, label)
            ask(calls, rows_of(LINE_CALLS), line_want, failed, label)
            if undo is not None:
                undo()
            cell.ready()
            stood_still(cell, begin, here, label, failed)

        # A jog on its way.
        here = wait_settled(cell.states)
        calls = Calls(cell, here)
        direction = 0 if here[0] > cell.home[0] else 1
        check(rpc.StartJOG(0, 1, direction, 5.0, 20.0, JOG_DEG) == 0, "StartJOG refused")
        cell.states.wait_for(lambda r: off(r["jt_cur_pos"], here) > 0.2, BOUND_S, start=cell.states.count())
        ask(calls, rows_of(JOG_GATED + PROGRAM_CALLS), CMD_FAILURE, failed, "jog running")
        # A refused move did nothing, in a line or a program alike: the jog
        # goes on (its status 0 while its cycle runs).
        if cell.fresh_record()["jog_status"] != 0:
            failed.append("jog running: the jog did not go on after the refusals")
        # A refusal the line or program catches, after which it fails by an
        # error of its own: that failure stops the arm as any failure does,
        # the jog braking on its ramp to a stand well short of its end, and
        # no error is left.
        for name in ("CaughtRefusalLine", "CaughtRefusalProgram"):
            label = "jog running, %s" % name
            if name != "CaughtRefusalLine":
                here = wait_settled(cell.states)
                check(rpc.StartJOG(0, 1, 0 if here[0] > cell.home[0] else 1, 5.0, 20.0, JOG_DEG) == 0,
                      "StartJOG refused")
                cell.states.wait_for(lambda r: off(r["jt_cur_pos"], here) > 0.2, BOUND_S, start=cell.states.count())
            got = getattr(calls, name)()
            ended = cell.states.wait_for(lambda r: r["jog_status"] != 0, BOUND_S, start=cell.states.count())
            way = off(wait_settled(cell.states), here)
            error = rpc.GetRobotErrorCode()[1]
            ok = got == "failed" and way < JOG_DEG - 1.0 and error == 0
            print("%s: %r, the jog stood after %.3f of its %g degrees, status %d, error %d%s"
                  % (label, got, way, JOG_DEG, ended["jog_status"], error, "" if ok else ", FAILED"))
            if not ok:
                failed.append("%s: %r, the jog stood after %.3f of its %g degrees, error %d"
                              % (label, got, way, JOG_DEG, error))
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
