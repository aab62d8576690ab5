#!/usr/bin/env python3
"""Moves that wait for their arrival answer success only when the arm got
there. robotctl runs on a temporary root with its simulated devices; the
cases (--case):

  table     each blocking move kind (MoveJ, MoveL and MoveC with blend -1,
            a spline block's SplineEnd) on one route (--route: xmlrpc, a
            call of Python's xmlrpc.client; line, a command line on 8080;
            program, a file run by ProgramRun), cut on its way by each
            interrupter: RobotEnable(0) from another client answers 101,
            StopMotion, ProgramStop, the STOP frame on 8080, the e-stop input
            pulsed or held and a StopMotion answered -1 with the task cycle
            held answer 14; the arm stands short of its target, and what
            comes after the move in the line or program does not run. A move
            asked once an earlier StopMotion was answered and reset runs to
            its target and answers success.
  splinecut a spline block cut by each interrupter (StopMotion,
            ProgramStop, the STOP frame, RobotEnable(0), the e-stop input) on
            one route (--route); after ResetAllError, RobotEnable(1) and
            Mode(0), with no other move between, a second block runs from
            where the arm stands to its last point and answers success.
  pausecut  a MoveJ and a MoveL of 10 degrees at 20 % with blend 0 on one
            route (--route: xmlrpc or line), ProgramPause 40 ms after it
            was sent, ProgramResume 20 ms later while it brakes, and 23 ms
            after that the e-stop input pulsed, StopMotion or
            RobotEnable(0); after ResetAllError, RobotEnable(1) and Mode(0)
            a blocking MoveJ or MoveL of 5 degrees runs from where the arm
            stands and answers success at its target.
  disable   RobotEnable(0), then 0, 1, 5 or 50 ms after its answer a MoveJ:
            101, and the arm does not move.
  estop     with the e-stop input held every move (MoveJ and MoveL with
            blend 0 and -1, StartJOG) is refused with 99 and nothing moves;
            once it is released and reset, a move moves.
  random    client threads interleave enables and disables, stops of every
            route, pauses and resumes, speed changes and moves of every kind
            at random times drawn from --seed for --seconds: every blocking
            move that answers success stands at its target, one that
            answers otherwise short of it was asked while a disturbance
            stood or met one on its way, and one that answers otherwise at
            its target met the disturbance after its arrival. A failure
            prints the command that replays the seed.
"""

import os
import random
import re
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import config_value, load_decoder  # noqa: E402
from robotclient import (CommandClient, Controller, SimDevices, StateReader, check, close_all,  # noqa: E402
                         run_script, wait_settled, wait_until)

URL = "http://127.0.0.1:20003/RPC2"
SIM_DEVICES_SOCKET = "/tmp/simdevices.sock"
PROGRAM_PATH = "/usr/local/etc/web/file/user/blocking_moves.lua"
MOVE_ID, SETTING_ID, STOP_ID = 201, 377, 102
LUA_ERROR_ID = 500
MOVE_HEAD, STOP_HEAD, SETTING_HEAD = "11", "20", "9"
STOPPED, DRIVES_OFF, SAFETY_STOP = 14, 101, 99
# DI 8 configured as the emergency stop; DO 4 marks what follows a move;
# DO 5 switched over marks a state record built after now.
ESTOP_FUNCTION, ESTOP_DI = 20, 8
AFTER_DO, MARK_DO = 4, 5
# Moves of joint 1 by 30 degrees at speeds that take seconds; a cut comes
# once the frames show the arm CUT_DEG on its way, and a cut move stands
# more than SHORT_DEG short of its target. A move to be cut goes at a third
# of the speed: frames that a loaded machine holds back still show the arm
# far from its target. A move that must run to its target and answer
# success goes WHOLE_DEG: far beyond the done range, its spline points still
# degrees apart, and no longer than that.
MOVE_DEG, CUT_DEG, SHORT_DEG, WHOLE_DEG = 30.0, 3.0, 1.0, 10.0
SPEED = {"MoveJ": 5.0, "MoveL": 10.0, "MoveC": 10.0, "SplineEnd": 5.0, "NewSplineEnd": 5.0, "LineCircleEnd": 5.0}
# The new-spline blocks by their closing call's name: B-spline and line-circle.
NEW_SPLINE_TYPES = {"NewSplineEnd": 1, "LineCircleEnd": 0}
CUT_SLOWER = 3.0
# The stop waits 1 s at most for the task cycle; a hold of 2.5 s outlasts
# it with 1.5 s for the StopMotion's way to the controller on a loaded
# machine (the row checks that it answered -1).
HOLD_MS = 2500
# Bounds that only keep a lost answer or a broken stop from hanging the test.
ANSWER_BOUND_S = 30.0
# A move's own time: joint 1's way at its share of the shipped joint speed
# (a Cartesian move at the same share takes about twice that). A move that has not
# answered in OWN_TIMES its own time and ANSWER_BOUND_S more fails its row,
# however the arm moves: the bound measures the machine.
JOINT_SPEED_DEG_S, OWN_TIMES = 180.0, 5.0
READY_BOUND_S = 20.0
EXAXIS, OFFSET = [0.0] * 4, [0.0] * 6


def fmt(values):
    return ",".join("%.6f" % v for v in values)


def table(values):
    return "{%s}" % fmt(values)


def off(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def output_on(record, do):
    return bool(record["cl_dgt_output_l"] & (1 << do))


def estop_in(record):
    return bool(record["cl_dgt_input_h"] & (1 << (ESTOP_DI - 8)))


class Move:
    """One move: its target joints, its Lua text, its XML-RPC calls (those
    that set it up and the one that waits for it)."""

    def __init__(self, kind, target, lua, setup, wait, own_s):
        self.kind, self.target, self.lua, self.setup, self.wait = kind, target, lua, setup, wait
        self.own_s = own_s

    def answer_limit_s(self):
        return OWN_TIMES * self.own_s + ANSWER_BOUND_S


def build_move(kind, rpc, here, delta, speed=None, blend=-1.0):
    """The move of `kind` from joints `here` to joint 1 moved by delta; MoveC
    passes the middle, a spline block two points on the way."""
    speed = SPEED[kind] if speed is None else speed

    def at(fraction):
        j = [here[0] + delta * fraction] + list(here[1:])
        got = rpc.GetForwardKin(j)
        check(got[0] == 0, "GetForwardKin answered %r" % (got,))
        return j, list(got[1:7])

    target, pose = at(1.0)
    own_s = abs(delta) / (speed / 100.0 * JOINT_SPEED_DEG_S)
    if kind == "MoveJ":
        lua = "MoveJ(%s,%s,0,0,%g,100,100,%s,%g,0,%s)" % (table(target), table(pose), speed, table(EXAXIS), blend,
                                                          table(OFFSET))
        return Move(kind, target, lua, [], lambda r: r.MoveJ(target, pose, 0, 0, speed, 100.0, 100.0, EXAXIS, blend,
                                                             0, OFFSET), own_s)
    if kind == "MoveL":
        lua = "MoveL(%s,%s,0,0,%g,100,100,%g,%s,0,0,%s)" % (table(target), table(pose), speed, blend, table(EXAXIS),
                                                            table(OFFSET))
        return Move(kind, target, lua, [], lambda r: r.MoveL(target, pose, 0, 0, speed, 100.0, 100.0, blend, EXAXIS,
                                                             0, 0, OFFSET), own_s)
    if kind == "MoveC":
        mid, mid_pose = at(0.5)
        values = [0.0, 0.0, speed, 100.0]
        lua = "MoveC(%s,%s,0,0,%g,100,%s,0,%s,%s,%s,0,0,%g,100,%s,0,%s,100,%g)" % (
            table(mid), table(mid_pose), speed, table(EXAXIS), table(OFFSET), table(target), table(pose), speed,
            table(EXAXIS), table(OFFSET), blend)
        return Move(kind, target, lua, [], lambda r: r.MoveC(mid, mid_pose, values, EXAXIS, 0, OFFSET, target, pose,
                                                             values, EXAXIS, 0, OFFSET, 100.0, blend), own_s)
    if kind in NEW_SPLINE_TYPES:
        # Its first point where the arm stands, then three on the way.
        kind_type = NEW_SPLINE_TYPES[kind]
        points = [at(f) for f in (0.0, 1.0 / 3, 2.0 / 3, 1.0)]
        last = len(points) - 1
        lua = "NewSplineStart(%d,10)\n%s\nNewSplineEnd()" % (kind_type, "\n".join(
            "NewSplinePoint(%s,%s,0,0,%g,100,100,10,%d)" % (table(j), table(p), speed, int(k == last))
            for k, (j, p) in enumerate(points)))
        setup = [lambda r: r.NewSplineStart(kind_type, 10)] + [
            (lambda j, p, k: lambda r: r.NewSplinePoint(j, p, 0, 0, speed, 100.0, 100.0, 10.0, int(k == last)))(j, p, k)
            for k, (j, p) in enumerate(points)]
        return Move(kind, target, lua, setup, lambda r: r.NewSplineEnd(), own_s)
    points = [at(f) for f in (1.0 / 3, 2.0 / 3, 1.0)]
    lua = "SplineStart()\n%s\nSplineEnd()" % "\n".join(
        "SplinePTP(%s,%s,0,0,%g,100,100)" % (table(j), table(p), speed) for j, p in points)
    setup = [lambda r: r.SplineStart()] + [
        (lambda j, p: lambda r: r.SplinePTP(j, p, 0, 0, speed, 100.0, 100.0))(j, p) for j, p in points]
    return Move(kind, target, lua, setup, lambda r: r.SplineEnd(), own_s)


class Cell:
    """robotctl with its clients: XML-RPC, the state frames, a command
    connection on 8080 and the simulated devices."""

    def __init__(self, args, reuse_seen=False):
        # reuse_seen: the cases run_in_cell runs, which say each time they
        # move the arm (take_standing, and settle() once it stands) or the
        # e-stop input (estop), may reuse what an earlier record showed; a
        # caller that moves either another way always reads them afresh.
        self.args = args
        self.reuse_seen = reuse_seen
        self.ctl = Controller(args.program, args.source, args.root, args.workdir,
                              extra_env={"ROBOT_SIM_DEVICES": SIM_DEVICES_SOCKET})
        self.cmd = self.states = self.sim = None
        self.marked = False
        self.standing = None
        self.estop_seen_low = False
        for port in (20003, 8080, 8081):
            self.ctl.wait_port(port)
        self.states = StateReader(load_decoder(args.source))
        self.states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0)
        self.cmd = CommandClient()
        self.sim = SimDevices(os.path.join(args.root, SIM_DEVICES_SOCKET.lstrip("/")))
        self.rpc = xmlrpc.client.ServerProxy(URL)
        self.done_range = float(config_value(args.root, "user.config", "POSCMD_DONERANGE"))
        self.setting("SetDIConfig(%d,0,0,0,0,0,0,0)" % ESTOP_FUNCTION)
        check(self.rpc.Mode(0) == 0, "Mode(0) refused")
        self.home = self.ready()

    def close_clients(self):
        if self.sim is not None:
            self.sim.sock.close()
        close_all(self.cmd, self.states)
        self.cmd = self.states = self.sim = None

    def close(self):
        self.close_clients()
        check(self.ctl.terminate() == 0, "robotctl did not end cleanly")

    def kill(self):
        self.close_clients()
        self.ctl.kill()

    def setting(self, text):
        got = self.cmd.call(text, SETTING_ID, head=SETTING_HEAD, timeout=ANSWER_BOUND_S)
        check(got == (SETTING_HEAD, SETTING_ID, "1"), "%s answered %r" % (text, got))

    def estop(self, on):
        """The e-stop input driven on or off, as a record shows it. Lowering
        an input a record has shown low since it was last raised changes
        nothing: no record is waited for then."""
        self.sim.ok("DI %d %d" % (ESTOP_DI, 1 if on else 0))
        if on or not (self.reuse_seen and self.estop_seen_low):
            self.estop_seen_low = False
            self.states.wait_for(lambda r: estop_in(r) == on, 15.0, start=self.states.count())
            self.estop_seen_low = not on

    def freed(self, rpc):
        """The e-stop input low, errors reset and the drives on, as a record
        built after the enable shows them."""
        self.estop(False)
        check(rpc.ResetAllError() == 0, "ResetAllError refused")
        check(rpc.RobotEnable(1) == 0, "RobotEnable(1) refused")
        wait_until(lambda: self.fresh_record()["rbtEnableState"] == 1, 15.0, "the drives did not come on")

    def settle(self):
        """Where the arm stands once it stands, kept as `standing` until a
        row takes it to move the arm from there."""
        self.standing = wait_settled(self.states)
        return self.standing

    def take_standing(self):
        """Where the arm stands, for a row about to move it: as the last
        settle() or ready() saw it, else settled now. It is not kept: the
        arm will move."""
        here, self.standing = self.standing, None
        return here if here is not None else wait_settled(self.states)

    def ready(self):
        """Freed, DO 4 off, nothing running, and a move asked now moves: a
        MoveJ to where the arm stands answers 0; returns where that is. With
        reuse_seen the arm stands where it was last seen standing if nothing
        moved it since (the reset and the enable do not), and there it is
        kept as `standing`."""
        rpc = self.rpc
        self.freed(rpc)
        wait_until(lambda: rpc.GetProgramState()[1] == 1, READY_BOUND_S, "a program or line still runs")
        check(rpc.SetDO(AFTER_DO, 0, 0, 0) == 0, "SetDO refused")
        self.states.wait_for(lambda r: not output_on(r, AFTER_DO), 15.0, start=self.states.count())
        reused = self.standing if self.reuse_seen else None
        here = reused if reused is not None else wait_settled(self.states)
        pose = rpc.GetForwardKin(here)[1:7]

        def moves():
            got = rpc.MoveJ(here, pose, 0, 0, 50.0, 100.0, 100.0, EXAXIS, -1.0, 0, OFFSET)
            if got != 0:
                rpc.ResetAllError()
            return got == 0
        wait_until(moves, READY_BOUND_S, "no move was accepted after the reset: error %r"
                   % (rpc.GetRobotErrorCode(),))
        if self.reuse_seen:
            self.standing = here
        return here

    def fresh_record(self):
        """A state record built after now. The record is rebuilt on a timer
        of its own that a loaded machine holds back, and frames repeat it
        meanwhile: DO 5 switches over now, and the first record that shows
        it was built after the switch."""
        self.marked = not self.marked
        got = self.rpc.SetDO(MARK_DO, 1 if self.marked else 0, 0, 1)
        check(got == 0, "SetDO of the marker output answered %r" % (got,))
        return self.states.wait_for(lambda r: output_on(r, MARK_DO) == self.marked, 15.0,
                                    start=self.states.count())

    def at_rest_record(self):
        """A record built once nothing is queued and the motion is done, as
        the controller answers now: a move queued all the same has run by
        then."""
        wait_until(lambda: self.rpc.GetRobotMotionDone() == [0, 1] and self.rpc.GetMotionQueueLength() == [0, 0],
                   READY_BOUND_S, "the motion never came to rest")
        return self.fresh_record()

    def toward_home(self, here, deg=MOVE_DEG):
        return -deg if here[0] > self.home[0] else deg


# -- the table ---------------------------------------------------------------

class Route:
    """Starts a move on one route and tells its answer: "ok", or the code
    (an int), with what was seen; `after_ran` says whether what follows the
    move ran."""

    def __init__(self, cell, name):
        self.cell, self.name = cell, name

    def start(self, move):
        cell = self.cell
        self.move, self.out = move, {}
        if self.name == "xmlrpc":
            for call in move.setup:
                got = call(cell.rpc)
                check(got == 0, "the set-up of %s answered %r" % (move.kind, got))

            def run():
                try:
                    self.out["answer"] = move.wait(xmlrpc.client.ServerProxy(URL))
                except Exception as e:  # told by answer()
                    self.out["answer"] = e
            self.thread = threading.Thread(target=run, daemon=True)
            self.began = time.monotonic()
            self.thread.start()
            return
        text = "SetDO(%d,0,0,0)\n%s\nSetDO(%d,1,0,0)\n" % (AFTER_DO, move.lua, AFTER_DO)
        if self.name == "line":
            cell.cmd.send(text.replace("\n", " "), MOVE_ID, head=MOVE_HEAD)
            return
        with open(os.path.join(cell.args.root, PROGRAM_PATH.lstrip("/")), "w") as f:
            f.write(text)
        check(cell.rpc.ProgramLoad(PROGRAM_PATH) == 0, "ProgramLoad refused")
        check(cell.rpc.ProgramRun() == 0, "ProgramRun refused")
        # Its end is told by the state's return to 1: it must have left it.
        wait_until(lambda: cell.rpc.GetProgramState()[1] != 1, ANSWER_BOUND_S, "the program did not start")

    def await_thread(self):
        """Until the XML-RPC move's thread has its answer. A loaded machine
        may move the arm slower than the move's own time: the bound counts
        from the arm's last step, and a move with no answer fails once the
        arm has stood for ANSWER_BOUND_S, telling where it stands, or, while
        the arm keeps moving, once its own answer limit has passed."""
        states = self.cell.states
        last, still_since = None, time.monotonic()
        limit = self.move.answer_limit_s()
        while True:
            self.thread.join(0.1)
            if not self.thread.is_alive():
                return
            now, at = time.monotonic(), list(states.latest()["jt_cur_pos"])
            if last is None or off(at, last) > 1e-4:
                last, still_since = at, now
            check(now - still_since < ANSWER_BOUND_S,
                  "%s gave no answer, the arm standing %.0f s %.4f degrees from its target"
                  % (self.move.kind, now - still_since, off(at, self.move.target)))
            check(now - self.began < limit,
                  "%s gave no answer in %.0f s (%.0f times its own %.1f s and %.0f s more), the arm moving, "
                  "%.4f degrees from its target" % (self.move.kind, now - self.began, OWN_TIMES, self.move.own_s,
                                                    ANSWER_BOUND_S, off(at, self.move.target)))

    def stop_frame(self):
        """The STOP frame on 8080; on the line route it comes behind the line
        on the same connection, as 8080 serves one client at a time."""
        self.cell.cmd.send("STOP", STOP_ID, head=STOP_HEAD)
        if self.name != "line":
            got = self.cell.cmd.reply(ANSWER_BOUND_S)
            check(got == (STOP_HEAD, STOP_ID, "1"), "the STOP frame answered %r" % (got,))
        else:
            self.out["stop frame"] = True

    def answer(self):
        cell = self.cell
        if self.name == "xmlrpc":
            self.await_thread()
            got = self.out["answer"]
            check(isinstance(got, int), "%s answered %r" % (self.move.kind, got))
            return "ok" if got == 0 else got, "%r after %.1f s" % (got, time.monotonic() - self.began)
        if self.name == "line":
            replies = {}
            wanted = {MOVE_HEAD} | ({STOP_HEAD} if self.out.get("stop frame") else set())
            while set(replies) != wanted:
                head, cmd_id, text = cell.cmd.reply(ANSWER_BOUND_S)
                check(head in wanted and head not in replies, "unexpected answer %r" % ((head, cmd_id, text),))
                replies[head] = (cmd_id, text)
            if STOP_HEAD in replies:
                check(replies[STOP_HEAD] == (STOP_ID, "1"), "the STOP frame answered %r" % (replies[STOP_HEAD],))
            cmd_id, text = replies[MOVE_HEAD]
            if (cmd_id, text) == (MOVE_ID, "1"):
                return "ok", repr(text)
            if cmd_id == MOVE_ID and text == "%d,1" % STOPPED:
                return STOPPED, repr(text)
            m = re.search(r"robot errcode:(\d+)$", text)
            if cmd_id == LUA_ERROR_ID and m:
                return int(m.group(1)), repr(text)
            return None, repr((cmd_id, text))
        wait_until(lambda: cell.rpc.GetProgramState()[1] == 1, ANSWER_BOUND_S, "the program did not end")
        ran = self.out["after ran"] = output_on(cell.fresh_record(), AFTER_DO)
        return ("ok" if ran else "cut"), "the program %s its last line" % ("ran" if ran else "did not run")

    def after_ran(self):
        """Whether what follows the move ran; a program's answer read it
        already, as the program ended."""
        if self.name == "xmlrpc":
            return False
        if "after ran" in self.out:
            return self.out["after ran"]
        return output_on(self.cell.fresh_record(), AFTER_DO)


# Each interrupter: how it cuts the move (cell, route), and the answer the
# cut move gives (a program route sees only that the program went no
# further).
def cut_disable(cell, route):
    check(xmlrpc.client.ServerProxy(URL).RobotEnable(0) == 0, "RobotEnable(0) refused")


def cut_stop_motion(cell, route):
    check(cell.rpc.StopMotion() == 0, "StopMotion refused")


def cut_program_stop(cell, route):
    check(cell.rpc.ProgramStop() == 0, "ProgramStop refused")


def cut_stop_frame(cell, route):
    route.stop_frame()


def cut_estop_pulse(cell, route):
    cell.estop(True)
    cell.estop(False)


def cut_estop_held(cell, route):
    cell.estop(True)  # lowered once the move answered


def cut_late_stop(cell, route):
    cell.sim.ok("HOLD %d" % HOLD_MS)
    got = cell.rpc.StopMotion()
    check(got == -1, "StopMotion with the task cycle held %d ms answered %r: the row proves nothing" % (HOLD_MS, got))


INTERRUPTERS = (
    ("RobotEnable(0)", cut_disable, DRIVES_OFF),
    ("StopMotion", cut_stop_motion, STOPPED),
    ("ProgramStop", cut_program_stop, STOPPED),
    ("STOP frame", cut_stop_frame, STOPPED),
    ("e-stop pulsed", cut_estop_pulse, STOPPED),
    ("e-stop held", cut_estop_held, STOPPED),
    ("StopMotion -1, cycle held", cut_late_stop, STOPPED),
)
KINDS = ("MoveJ", "MoveL", "MoveC", "SplineEnd")


def cut_row(cell, route, kind, name, cut, want):
    here = cell.take_standing()
    move = build_move(kind, cell.rpc, here, cell.toward_home(here), speed=SPEED[kind] / CUT_SLOWER)
    begin = cell.states.count()
    route.start(move)
    cell.states.wait_for(lambda r: off(r["jt_cur_pos"], here) > CUT_DEG, ANSWER_BOUND_S, start=begin)
    cut(cell, route)
    try:
        got, seen = route.answer()
    finally:
        if cut is cut_estop_held:
            cell.estop(False)
    at = cell.settle()
    after = route.after_ran()
    problems = []
    if route.name == "program":
        if got != "cut":
            problems.append("%s" % seen)
    elif got != want:
        problems.append("answered %s, not %d" % (seen, want))
    if off(at, move.target) <= SHORT_DEG:
        problems.append("the arm stands %.3f degrees from its target" % off(at, move.target))
    if after:
        problems.append("what follows the move ran")
    print("%s, %s, %s: %s, the arm %.2f degrees short%s" % (route.name, kind, name, seen, off(at, move.target),
                                                            ", FAILED: " + "; ".join(problems) if problems else ""))
    return ["%s, %s, %s: %s" % (route.name, kind, name, "; ".join(problems))] if problems else []


def earlier_stop_row(cell, route, kind, late):
    """A StopMotion answered (and, late, one answered -1 with the cycle
    held) and reset before the move: the move runs and answers success."""
    if late:
        hold_end = time.monotonic() + HOLD_MS / 1000.0
        cut_late_stop(cell, route)
        # The move comes once the held cycle runs again.
        cell.states.wait_for(lambda arrival, r: arrival > hold_end, HOLD_MS / 1000.0 + 15.0,
                             start=cell.states.count(), timed=True)
    else:
        check(cell.rpc.StopMotion() == 0, "StopMotion refused")
    cell.ready()
    here = cell.take_standing()
    move = build_move(kind, cell.rpc, here, cell.toward_home(here, WHOLE_DEG))
    route.start(move)
    got, seen = route.answer()
    at = cell.settle()
    name = "after a StopMotion%s" % (" answered -1" if late else "")
    problems = []
    if got != "ok":
        problems.append("answered %s" % seen)
    if off(at, move.target) > cell.done_range:
        problems.append("the arm stands %.4f degrees from its target" % off(at, move.target))
    if route.name != "xmlrpc" and not route.after_ran():
        problems.append("what follows the move did not run")
    print("%s, %s, %s: %s, the arm %.4f degrees from its target%s" % (
        route.name, kind, name, seen, off(at, move.target), ", FAILED: " + "; ".join(problems) if problems else ""))
    return ["%s, %s, %s: %s" % (route.name, kind, name, "; ".join(problems))] if problems else []


ROUTES = ("xmlrpc", "line", "program")


def in_table(route, kind, interrupter):
    """Whether the table cuts `kind` by `interrupter` on `route`: always,
    but with ROBOT_BLOCKING_TABLE=cross (the thread-checked run, whose
    controllers run one at a time) on one route only, the routes in turn, so
    that every interrupter still cuts every kind and cuts on every route,
    and every kind is cut on every route, in a third of the cut rows."""
    if os.environ.get("ROBOT_BLOCKING_TABLE") != "cross":
        return True
    return (KINDS.index(kind) + INTERRUPTERS.index(interrupter)) % len(ROUTES) == ROUTES.index(route)


def table_case(cell, args):
    route = Route(cell, args.route)
    failed = []
    for kind in args.kinds.split(","):
        check(kind in KINDS, "no move kind %r" % kind)
        for row in [("earlier", False)] + [("cut", i) for i in INTERRUPTERS] + [("earlier", True)]:
            if row[0] == "cut" and not in_table(args.route, kind, row[1]):
                continue
            try:
                if row[0] == "earlier":
                    if row[1] and kind != args.kinds.split(",")[0]:
                        continue  # the held cycle's row once a case
                    failed += earlier_stop_row(cell, route, kind, row[1])
                else:
                    failed += cut_row(cell, route, kind, *row[1])
            except (AssertionError, TimeoutError, ConnectionError) as e:
                failed.append("%s, %s, %s: %s" % (route.name, kind, row[1][0] if row[0] == "cut" else "earlier", e))
                print("  FAILED: %s" % e)
                cell.standing = None  # a failed row may have left the arm moving
                cell.sim.ok("HOLD 1")
                cell.cmd.pending = b""
                cell.rpc.StopMotion()
                while True:
                    try:
                        cell.cmd.reply(1.0)
                    except TimeoutError:
                        break
            cell.ready()
    check(not failed, "rows that failed:\n" + "\n".join(failed))


# -- a spline block after a cut one -------------------------------------------

SPLINE_CUTS = (
    ("StopMotion", cut_stop_motion, STOPPED),
    ("ProgramStop", cut_program_stop, STOPPED),
    ("STOP frame", cut_stop_frame, STOPPED),
    ("RobotEnable(0)", cut_disable, DRIVES_OFF),
    ("e-stop", cut_estop_pulse, STOPPED),
)


def recover(cell):
    """The recovery the README gives after a cut: the reset, the enable and
    automatic mode, and nothing left running."""
    cell.freed(cell.rpc)
    check(cell.rpc.Mode(0) == 0, "Mode(0) refused")
    wait_until(lambda: cell.rpc.GetProgramState()[1] == 1, READY_BOUND_S, "a program or line still runs")


def run_rows(cell, rows):
    """Runs each row (its name, and the call that runs it and returns its
    failures; one that raises fails with what it raised), the cell made
    ready after each; fails with every row that failed."""
    failed = []
    for name, row in rows:
        try:
            failed += row()
        except (AssertionError, TimeoutError, ConnectionError) as e:
            failed.append("%s: %s" % (name, e))
            print("  FAILED: %s" % e)
            cell.standing = None  # a failed row may have left the arm moving
            cell.rpc.StopMotion()
        cell.ready()
    check(not failed, "rows that failed:\n" + "\n".join(failed))


def spline_after_cut_row(cell, route, kind, name, cut, want):
    """The cut block's row, then the reset and the enable the README gives
    and, with no move between, a second block from where the arm stands."""
    failed = cut_row(cell, route, kind, name, cut, want)
    recover(cell)
    here = cell.take_standing()
    move = build_move(kind, cell.rpc, here, cell.toward_home(here, WHOLE_DEG))
    route.start(move)
    got, seen = route.answer()
    at = cell.settle()
    problems = []
    if got != "ok":
        problems.append("answered %s, error %r" % (seen, cell.rpc.GetRobotErrorCode()))
    if off(at, move.target) > cell.done_range:
        problems.append("the arm stands %.4f degrees from its last point" % off(at, move.target))
    print("%s, the next %s block after a %s: %s, the arm %.4f degrees from its last point%s" % (
        route.name, kind, name, seen, off(at, move.target), ", FAILED: " + "; ".join(problems) if problems else ""))
    if problems:
        failed.append("%s, the next %s block after a %s: %s" % (route.name, kind, name, "; ".join(problems)))
    return failed


SPLINE_ROUTES = ("xmlrpc", "program")


def spline_cut_in_table(route, interrupter):
    """Whether the spline-block case cuts by `interrupter` on `route`: always,
    but in the cross (ROBOT_BLOCKING_TABLE=cross) on one of its two routes
    only, in turn, so that each interrupter still cuts a block once and each
    route still sees cuts."""
    if os.environ.get("ROBOT_BLOCKING_TABLE") != "cross":
        return True
    names = [name for name, _, _ in SPLINE_CUTS]
    return names.index(interrupter) % len(SPLINE_ROUTES) == SPLINE_ROUTES.index(route)


def spline_cut_case(cell, args):
    route = Route(cell, args.route)
    rows = []
    for kind, (name, cut, want) in ((k, c) for k in args.blocks.split(",") for c in SPLINE_CUTS):
        if not spline_cut_in_table(args.route, name) or (args.cuts and name not in args.cuts.split(",")):
            continue
        rows.append(("%s, the next %s block after a %s" % (route.name, kind, name),
                     (lambda kind, name, cut, want: lambda: spline_after_cut_row(cell, route, kind, name, cut, want))(
                         kind, name, cut, want)))
    run_rows(cell, rows)


# -- a move paused, resumed and cut, then the recovery -------------------------

# A move of 10 degrees at 20 % with blend 0, paused PAUSE_MS after it was
# sent, resumed RESUME_MS later while it still brakes, and cut CUT_MS after
# that; then the README's recovery and a blocking MoveJ or MoveL of NEXT_DEG.
PAUSE_MS, RESUME_MS, CUT_MS = 40, 20, 23
PAUSED_DEG, PAUSED_SPEED, NEXT_DEG = 10.0, 20.0, 5.0
PAUSE_CUTS = (
    ("e-stop pulsed", cut_estop_pulse, STOPPED),
    ("StopMotion", cut_stop_motion, STOPPED),
    ("RobotEnable(0)", cut_disable, DRIVES_OFF),
)


def pause_cut_row(cell, route, kind, name, cut, next_kind):
    here = cell.take_standing()
    move = build_move(kind, cell.rpc, here, cell.toward_home(here, PAUSED_DEG), speed=PAUSED_SPEED, blend=0.0)
    # The times between the requests are what the row is about: they are
    # the sequence's own gaps, not waits for a state, and the row asserts
    # the same outcome whichever phase of the move they land in.
    sent = time.monotonic()
    if route.name == "xmlrpc":
        got = move.wait(cell.rpc)
        check(got == 0, "%s with blend 0 answered %r" % (kind, got))
    else:
        got = cell.cmd.call(move.lua, MOVE_ID, head=MOVE_HEAD, timeout=ANSWER_BOUND_S)
        check(got == (MOVE_HEAD, MOVE_ID, "1"), "%s with blend 0 answered %r" % (kind, got))
    time.sleep(max(0.0, sent + PAUSE_MS / 1000.0 - time.monotonic()))
    check(cell.rpc.ProgramPause() == 0, "ProgramPause refused")
    time.sleep(RESUME_MS / 1000.0)
    check(cell.rpc.ProgramResume() == 0, "ProgramResume refused")
    time.sleep(CUT_MS / 1000.0)
    cut(cell, route)
    cell.at_rest_record()
    # The README's recovery, then the next move with no other between.
    recover(cell)
    here = wait_settled(cell.states)
    begin = cell.states.count()
    nxt = build_move(next_kind, cell.rpc, here, cell.toward_home(here, NEXT_DEG))
    route.start(nxt)
    got, seen = route.answer()
    at = cell.settle()
    # The largest joint step between two state frames: one larger than the
    # whole move is a set-point's jump, however a loaded machine spaces them.
    frames = cell.states.since(begin)
    step = max([off(a["jt_cur_pos"], b["jt_cur_pos"]) for a, b in zip(frames, frames[1:])] or [0.0])
    problems = []
    if got != "ok":
        problems.append("answered %s, error %r" % (seen, cell.rpc.GetRobotErrorCode()))
    if off(at, nxt.target) > cell.done_range:
        problems.append("the arm stands %.4f degrees from its target" % off(at, nxt.target))
    if step > NEXT_DEG:
        problems.append("the arm stepped %.3f degrees between two frames" % step)
    row = "%s, the next %s after a %s paused, resumed and cut by %s" % (route.name, next_kind, kind, name)
    print("%s: %s, the arm %.4f degrees from its target%s" % (
        row, seen, off(at, nxt.target), ", FAILED: " + "; ".join(problems) if problems else ""))
    return ["%s: %s" % (row, "; ".join(problems))] if problems else []


def pause_cut_case(cell, args):
    route = Route(cell, args.route)
    # The next move of each kind: a line starts from the Cartesian record's
    # pose, a joint move from the joint record's.
    run_rows(cell, [("%s, %s paused, resumed and cut by %s, then a %s" % (route.name, kind, name, next_kind),
                     (lambda kind, name, cut, next_kind: lambda: pause_cut_row(cell, route, kind, name, cut, next_kind))(
                         kind, name, cut, next_kind))
                    for kind in ("MoveJ", "MoveL") for name, cut, _ in PAUSE_CUTS for next_kind in ("MoveJ", "MoveL")])


# -- the disable-then-move pair ------------------------------------------------

DISABLE_DELAYS_MS = (0, 1, 5, 50)
PAIR_TRIES = (-1.0, 0.0, -1.0)
PAIR_DEG = 2.0


def disable_case(cell, args):
    failed = []
    for delay in DISABLE_DELAYS_MS:
        for blend in PAIR_TRIES:
            here = cell.take_standing()
            move = build_move("MoveJ", cell.rpc, here, cell.toward_home(here, PAIR_DEG), speed=30.0, blend=blend)
            begin = cell.states.count()
            check(cell.rpc.RobotEnable(0) == 0, "RobotEnable(0) refused")
            # The pause is what the row is about: the move right on the
            # answer's heels, or a little later.
            time.sleep(delay / 1000.0)
            got = move.wait(cell.rpc)
            cell.states.wait_for(lambda r: r["rbtEnableState"] == 0, 15.0, start=begin)
            cell.at_rest_record()
            moved = max(off(r["jt_cur_pos"], here) for r in cell.states.since(begin))
            result = "ok" if got == DRIVES_OFF and moved < 0.01 else "FAILED"
            print("MoveJ blend %g %d ms after RobotEnable(0): answered %r, the arm moved %.4f degrees %s"
                  % (blend, delay, got, moved, result))
            if result != "ok":
                failed.append("MoveJ blend %g %d ms after RobotEnable(0) answered %r and moved the arm %.4f degrees"
                              % (blend, delay, got, moved))
            cell.ready()
    check(not failed, "\n".join(failed))


# -- moves under the held e-stop ------------------------------------------------

def estop_case(cell, args):
    here = cell.take_standing()
    delta = cell.toward_home(here)
    moves = [("%s blend %g" % (kind, blend), build_move(kind, cell.rpc, here, delta, blend=blend).wait)
             for kind in ("MoveJ", "MoveL") for blend in (0.0, -1.0)]
    moves.append(("StartJOG", lambda r: r.StartJOG(0, 1, 1, 20.0, 20.0, 30.0)))
    begin = cell.states.count()
    cell.estop(True)
    failed = []
    try:
        for name, call in moves:
            got = call(cell.rpc)
            print("%s with the e-stop input held: answered %r" % (name, got))
            if got != SAFETY_STOP:
                failed.append("%s with the e-stop input held answered %r" % (name, got))
        cell.at_rest_record()
        moved = max(off(r["jt_cur_pos"], here) for r in cell.states.since(begin))
        print("the arm moved %.4f degrees under the held input" % moved)
        if moved >= 0.01:
            failed.append("the arm moved %.4f degrees under the held input" % moved)
    finally:
        cell.estop(False)
    cell.rpc.ImmStopJOG()
    cell.ready()
    here = cell.take_standing()
    move = build_move("MoveJ", cell.rpc, here, cell.toward_home(here, WHOLE_DEG))
    got = move.wait(cell.rpc)
    at = cell.settle()
    print("after the release: MoveJ answered %r, %.4f degrees from its target" % (got, off(at, move.target)))
    if got != 0 or off(at, move.target) > cell.done_range:
        failed.append("after the release MoveJ answered %r and stands %.4f degrees from its target"
                      % (got, off(at, move.target)))
    check(not failed, "\n".join(failed))


# -- the random interleaving ------------------------------------------------------

# Disturbances the disturber chooses from, and how often.
DISTURBANCES = (("disable", 3), ("StopMotion", 3), ("ProgramStop", 2), ("STOP frame", 2), ("e-stop", 2),
                ("late stop", 1), ("pause", 2), ("speed", 3), ("rest", 3))
RANDOM_KINDS = ("MoveJ", "MoveL", "MoveC", "SplineEnd")
LATE_HOLD_MS = 1500
# The frames show the arm up to a record rebuild and a send late: a
# disturbance begun this long before the first frame at the target may
# still have come after the arrival.
ARRIVAL_SLACK_S = 0.3


class Interleaving:
    def __init__(self, cell, seed, seconds, replay):
        self.cell, self.seed, self.seconds, self.replay = cell, seed, seconds, replay
        self.lock = threading.Lock()
        # Disturbances as [begun, recovered, reach] (recovered None while
        # one stands; reach, how long after it began it may still cut a
        # move); the steps as they were seen, for the failure text.
        self.disturbances = []
        self.log = []
        self.failures = []
        self.moves = {"ok": 0, "refused": 0, "nonblocking": 0}
        self.end = time.monotonic() + seconds

    def note(self, text):
        with self.lock:
            self.log.append("%8.3f %s" % (time.monotonic() - self.end + self.seconds, text))

    def disturbed(self, asked, answered):
        """Whether a disturbance stood when the move was asked or came
        before its answer."""
        with self.lock:
            return any(begun <= answered and (recovered is None or recovered >= asked)
                       for begun, recovered, _ in self.disturbances)

    def cut_after(self, arrived, answered):
        """Whether a disturbance cut the move once the arm had arrived (as
        the frames tell it) or close before, and before the answer. A late
        stop cuts when the task cycle is let go, up to its hold after it
        began: a move that arrives meanwhile may be cut just short of its
        target."""
        with self.lock:
            return any(begun <= answered and begun + reach >= arrived - ARRIVAL_SLACK_S
                       for begun, _, reach in self.disturbances)

    def arrival(self, begin, target):
        """When the first frame from index begin on showed the arm at target."""
        when = []

        def there(arrival, r):
            if off(r["jt_cur_pos"], target) <= self.cell.done_range:
                when.append(arrival)
                return True
            return False
        self.cell.states.wait_for(there, 5.0, start=begin, timed=True)
        return when[0]

    def mover(self):
        rng = random.Random("%d:mover" % self.seed)
        rpc = xmlrpc.client.ServerProxy(URL)
        cell = self.cell
        here = wait_settled(cell.states)
        queued = False
        while time.monotonic() < self.end and not self.failures:
            # After a queued move a MoveJ, which starts from wherever the
            # queued one left the arm.
            kind = "MoveJ" if queued else rng.choice(RANDOM_KINDS)
            blend = -1.0 if kind in ("MoveC", "SplineEnd") or queued or rng.random() < 0.7 else 0.0
            queued = False
            deg = rng.uniform(3.0, 20.0)
            delta = -deg if here[0] > cell.home[0] else deg
            try:
                move = build_move(kind, rpc, here, delta, speed=rng.uniform(10.0, 40.0), blend=blend)
            except AssertionError:
                continue
            begin = cell.states.count()
            asked = time.monotonic()
            got = None
            for call in move.setup:
                got = call(rpc)
                if got != 0:
                    break
            if got in (None, 0):
                got = move.wait(rpc)
            elif move.setup:
                move.wait(rpc)  # closes the spline block the refusal left open
            answered = time.monotonic()
            # No other client moves the arm: once a blocking move answered it
            # stands, as the frames show it.
            at = None if blend == 0.0 and got == 0 else wait_settled(cell.states)
            self.note("%s blend %g to j1 %.3f: %r%s" % (kind, blend, move.target[0], got,
                                                        ", j1 at %.3f" % at[0] if at else ""))
            if blend == 0.0 and got == 0:
                self.moves["nonblocking"] += 1
                # The next blocking move waits for this one too; its own
                # target is the next start.
                here, queued = move.target, True
                time.sleep(rng.uniform(0.0, 0.3))  # a random gap before the next move
                continue
            if got == 0:
                self.moves["ok"] += 1
                if off(at, move.target) > cell.done_range:
                    self.fail("%s answered 0 with the arm %.4f degrees from its target" % (kind,
                                                                                           off(at, move.target)))
            else:
                self.moves["refused"] += 1
                if off(at, move.target) <= cell.done_range:
                    # It got there: only a cut after its arrival may answer for it.
                    arrived = self.arrival(begin, move.target)
                    if not self.cut_after(arrived, answered):
                        self.fail("%s answered %r with the arm at its target, %.4f degrees from it, and no "
                                  "disturbance after its arrival" % (kind, got, off(at, move.target)))
                elif not self.disturbed(asked, answered):
                    self.fail("%s answered %r with no stop, disable or e-stop before it or on its way "
                              "(the arm %.4f degrees from its target)" % (kind, got, off(at, move.target)))
            here = at
            time.sleep(rng.uniform(0.0, 0.2))  # a random gap before the next move

    def fail(self, text):
        with self.lock:
            self.failures.append(text)

    def disturber(self):
        rng = random.Random("%d:disturber" % self.seed)
        cell = self.cell
        rpc = xmlrpc.client.ServerProxy(URL)
        names = [n for n, w in DISTURBANCES for _ in range(w)]
        while time.monotonic() < self.end and not self.failures:
            time.sleep(rng.uniform(0.2, 2.0))  # a random gap between disturbances
            what = rng.choice(names)
            if what == "rest":
                continue
            if what == "speed":
                percent = rng.choice((20, 50, 80, 100))
                self.note("SetSpeed(%d): %r" % (percent, rpc.SetSpeed(percent)))
                continue
            if what == "pause":
                # Pause waits for the running move; the blocking move then
                # waits for Resume.
                self.note("Pause(0): %r" % rpc.Pause(0))
                time.sleep(rng.uniform(0.1, 1.0))  # paused a random while
                self.note("Resume(): %r" % rpc.Resume())
                continue
            entry = [time.monotonic(), None, LATE_HOLD_MS / 1000.0 if what == "late stop" else 0.0]
            with self.lock:
                self.disturbances.append(entry)
            if what == "disable":
                self.note("RobotEnable(0): %r" % rpc.RobotEnable(0))
            elif what in ("StopMotion", "ProgramStop"):
                self.note("%s: %r" % (what, getattr(rpc, what)()))
            elif what == "STOP frame":
                self.note("STOP frame: %r" % (cell.cmd.call("STOP", STOP_ID, head=STOP_HEAD, timeout=ANSWER_BOUND_S),))
            elif what == "late stop":
                cell.sim.ok("HOLD %d" % LATE_HOLD_MS)
                self.note("StopMotion, cycle held %d ms: %r" % (LATE_HOLD_MS, rpc.StopMotion()))
            else:
                held = rng.uniform(0.0, 1.0)
                cell.estop(True)
                time.sleep(held)  # the e-stop held a random while
                cell.estop(False)
                self.note("e-stop held %.2f s" % held)
            time.sleep(rng.uniform(0.0, 1.0))  # a random gap before the recovery
            cell.freed(rpc)
            entry[1] = time.monotonic()
            self.note("ready again")

    def run(self):
        print("seed %d, %.0f s" % (self.seed, self.seconds))
        errors = []

        def guarded(body):
            def run():
                try:
                    body()
                except Exception as e:  # told below
                    errors.append("%s: %r" % (body.__name__, e))
                    self.fail("%s stopped: %r" % (body.__name__, e))
            return run
        threads = [threading.Thread(target=guarded(b), daemon=True) for b in (self.mover, self.disturber)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(self.seconds + 120.0)
        check(not any(t.is_alive() for t in threads), "a client thread still runs after the end")
        print("blocking moves: %(ok)d answered 0, %(refused)d answered otherwise; %(nonblocking)d queued" % self.moves)
        if self.failures:
            print("\n".join(self.log[-40:]))
            check(False, "%s\nreplay: %s" % ("\n".join(self.failures), self.replay))
        check(self.moves["ok"] > 0, "no blocking move answered 0: the run proves nothing\nreplay: %s" % self.replay)


def random_case(cell, args):
    replay = "ROBOT_BLOCKING_SEED=%d ROBOT_BLOCKING_SECONDS=%g ctest -R BlockingMoves.DrawnSeed" % (args.seed,
                                                                                                  args.seconds)
    cell.standing = None  # the interleaving moves the arm
    Interleaving(cell, args.seed, args.seconds, replay).run()
    cell.ready()


CASES = {"table": table_case, "splinecut": spline_cut_case, "pausecut": pause_cut_case, "disable": disable_case,
         "estop": estop_case, "random": random_case}


def options(parser):
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--route", choices=ROUTES, default="xmlrpc")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--blocks", default="SplineEnd", help="the spline-block case's blocks, by their end")
    parser.add_argument("--cuts", default="", help="the spline-block case's interrupters, by name (all when empty)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=30.0)


def run_in_cell(cases, args):
    """Runs the case args.case of cases on a controller of its own, which
    must end cleanly. A case takes the arm's pose from the cell before it
    moves the arm (take_standing) and, once a move has ended, lets the cell
    see it settle (settle): the next move or ready() begins there."""
    cell = Cell(args, reuse_seen=True)
    try:
        cases[args.case](cell, args)
        cell.close()
    finally:
        cell.kill()


def body(args):
    run_in_cell(CASES, args)


if __name__ == "__main__":
    sys.exit(run_script(body, options))
