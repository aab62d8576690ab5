#!/usr/bin/env python3
"""A stop followed at once by the reset leaves the controller ready.
robotctl runs on a temporary root with its simulated devices. Each stop
(StopMotion, ProgramStop, the STOP frame on 8080) is crossed with what the
arm does when it comes (a crawling MoveJ queued with blend 0, a crawling
blocking MoveJ, a fast MoveJ, the arm at rest) and with a gap of 0, 1, 5 or
20 ms between the stop's answer and ResetAllError, RobotEnable(1), Mode(0),
all while the motion thread is held (as a loaded machine holds it), so that
the reset comes before the motion cycle has seen the stop.
After each round the program state comes back to stopped, the crawl stands,
and a blocking MoveJ over XML-RPC, a MoveJ on a command line and a one-line
program each run and answer: the MoveJs at their targets, the program's
output switched on.
"""

import os
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocking_moves import (AFTER_DO, ANSWER_BOUND_S, EXAXIS, LUA_ERROR_ID, MOVE_HEAD, MOVE_ID, OFFSET, PROGRAM_PATH,  # noqa: E402
                            SETTING_HEAD, SETTING_ID, STOP_HEAD, STOP_ID, URL, Cell, build_move, fmt, off, output_on,
                            table)
from robotclient import check, run_script, wait_moving, wait_settled, wait_until  # noqa: E402

STOPS = ("StopMotion", "ProgramStop", "STOP frame")
GAPS_MS = (0, 1, 5, 20)
CRAWL_DEG, CRAWL_SPEED = 2.0, 0.05
FAST_DEG, FAST_SPEED = 2.0, 100.0
STEP_DEG, STEP_SPEED = 1.0, 100.0
MOTION_HOLD_MS = 80
# Bounds that only keep a stuck controller from hanging the test.
STATE_BOUND_S = 10.0
RUNNING, STOPPED_STATE = 2, 1


def program_state(rpc):
    return rpc.GetProgramState()[1]


def standing(rpc):
    """The joints once the arm stands, as the controller answers them."""
    got = rpc.GetActualJointPosDegree(0)
    check(got[0] == 0, "GetActualJointPosDegree(0) answered %r" % (got,))
    return list(got[1:7])


class Round:
    def __init__(self, cell, stop, what, gap_ms):
        self.cell, self.stop, self.what, self.gap_ms = cell, stop, what, gap_ms
        self.label = "%s, %s, %d ms" % (stop, what, gap_ms)
        self.thread, self.out = None, {}

    def begin(self):
        """What the arm does when the stop comes."""
        cell, rpc = self.cell, self.cell.rpc
        if self.what == "at rest":
            return
        here = standing(rpc)
        if self.what == "fast":
            move = build_move("MoveJ", rpc, here, cell.toward_home(here, FAST_DEG), speed=FAST_SPEED, blend=0.0)
        else:
            move = build_move("MoveJ", rpc, here, cell.toward_home(here, CRAWL_DEG), speed=CRAWL_SPEED,
                              blend=-1.0 if self.what == "crawl, blocking" else 0.0)
        if self.what == "crawl, blocking":
            def run():
                try:
                    self.out["answer"] = move.wait(xmlrpc.client.ServerProxy(URL))
                except Exception as e:  # told below
                    self.out["answer"] = e
            self.thread = threading.Thread(target=run, daemon=True)
            self.thread.start()
        else:
            got = move.wait(rpc)
            check(got == 0, "%s: the move before the stop answered %r" % (self.label, got))
        wait_until(lambda: program_state(rpc) == RUNNING, STATE_BOUND_S, "%s: the move did not begin" % self.label)

    def stop_and_reset(self):
        cell, rpc = self.cell, self.cell.rpc
        # The motion thread held through the stop, the gap and the reset, as
        # a loaded machine holds it: the reset comes before the motion cycle
        # has seen the stop.
        cell.sim.ok("MHOLD %d" % MOTION_HOLD_MS)
        if self.stop == "STOP frame":
            cell.cmd.send("STOP", STOP_ID, head=STOP_HEAD)
            got = cell.cmd.reply(ANSWER_BOUND_S)
            check(got == (STOP_HEAD, STOP_ID, "1"), "%s: the STOP frame answered %r" % (self.label, got))
        else:
            got = getattr(rpc, self.stop)()
            check(got == 0, "%s: %s answered %r" % (self.label, self.stop, got))
        if self.gap_ms:
            time.sleep(self.gap_ms / 1000.0)  # the row's own gap between the stop and the reset
        for name, call in (("ResetAllError", rpc.ResetAllError), ("RobotEnable(1)", lambda: rpc.RobotEnable(1)),
                           ("Mode(0)", lambda: rpc.Mode(0))):
            got = call()
            check(got == 0, "%s: %s answered %r" % (self.label, name, got))

    def after(self):
        """Stopped; the crawl stands; a MoveJ, a line and a program run."""
        cell, rpc = self.cell, self.cell.rpc
        wait_until(lambda: program_state(rpc) == STOPPED_STATE, STATE_BOUND_S,
                   "%s: the program state stays %r with nothing running" % (self.label, program_state(rpc)))
        if self.thread is not None:
            self.thread.join(ANSWER_BOUND_S)
            check(self.out.get("answer") == 14, "%s: the cut blocking MoveJ answered %r"
                  % (self.label, self.out.get("answer")))
        here = standing(rpc)
        move = build_move("MoveJ", rpc, here, cell.toward_home(here, STEP_DEG), speed=STEP_SPEED)
        got = move.wait(rpc)
        at = standing(rpc)
        check(got == 0 and off(at, move.target) <= cell.done_range,
              "%s: the blocking MoveJ answered %r, the arm %.4f degrees from its target"
              % (self.label, got, off(at, move.target)))
        line = build_move("MoveJ", rpc, at, -cell.toward_home(here, STEP_DEG), speed=STEP_SPEED)
        got = cell.cmd.call(line.lua, MOVE_ID, head=MOVE_HEAD, timeout=ANSWER_BOUND_S)
        at = standing(rpc)
        check(got == (MOVE_HEAD, MOVE_ID, "1") and off(at, line.target) <= cell.done_range,
              "%s: the MoveJ line answered %r, the arm %.4f degrees from its target"
              % (self.label, got, off(at, line.target)))
        with open(os.path.join(cell.args.root, PROGRAM_PATH.lstrip("/")), "w") as f:
            f.write("SetDO(%d,1,0,0)\n" % AFTER_DO)
        check(rpc.ProgramLoad(PROGRAM_PATH) == 0, "%s: ProgramLoad refused" % self.label)
        begin = cell.states.count()
        check(rpc.ProgramRun() == 0, "%s: ProgramRun refused" % self.label)
        cell.states.wait_for(lambda r: output_on(r, AFTER_DO), STATE_BOUND_S, start=begin)
        wait_until(lambda: program_state(rpc) == STOPPED_STATE, STATE_BOUND_S,
                   "%s: the program did not end" % self.label)
        check(rpc.SetDO(AFTER_DO, 0, 0, 0) == 0, "SetDO refused")
        cell.states.wait_for(lambda r: not output_on(r, AFTER_DO), STATE_BOUND_S, start=cell.states.count())


def refused_move(cell, route):
    """A MoveJ whose pose is not its joints', on a text line or over XML-RPC:
    154, and error 1/1 stands."""
    rpc = cell.rpc
    here = wait_settled(cell.states)
    move = build_move("MoveJ", rpc, here, cell.toward_home(here, STEP_DEG), speed=STEP_SPEED)
    wrong = list(move.target)
    wrong[0] += 20.0
    pose = rpc.GetForwardKin(move.target)[1:7]
    if route == "line":
        lua = "MoveJ(%s,%s,0,0,%g,100,100,%s,-1,0,%s)" % (table(wrong), table(pose), STEP_SPEED, table(EXAXIS),
                                                         table(OFFSET))
        got = cell.cmd.call(lua, MOVE_ID, head=MOVE_HEAD, timeout=ANSWER_BOUND_S)
        check(got[1] == LUA_ERROR_ID and got[2].endswith("robot errcode:154"),
              "the refused MoveJ line answered %r" % (got,))
    else:
        got = rpc.MoveJ(wrong, pose, 0, 0, STEP_SPEED, 100.0, 100.0, EXAXIS, -1.0, 0, OFFSET)
        check(got == 154, "the refused MoveJ answered %r" % (got,))
    check(rpc.GetRobotErrorCode()[1:] != [0, 0], "no error stands after the refused MoveJ")
    return here


def text_move_after_reset(cell):
    """After an error on a text line or over XML-RPC, a MoveJ line sent on
    ResetAllError's answer runs to its target and answers."""
    rpc = cell.rpc
    for route in ("line", "xmlrpc", "line", "xmlrpc"):
        here = refused_move(cell, route)
        move = build_move("MoveJ", rpc, here, cell.toward_home(here, STEP_DEG), speed=STEP_SPEED)
        check(rpc.ResetAllError() == 0, "ResetAllError refused")
        got = cell.cmd.call(move.lua, MOVE_ID, head=MOVE_HEAD, timeout=ANSWER_BOUND_S)
        at = wait_settled(cell.states)
        print("after an error over %s: the MoveJ line answered %r, the arm %.4f degrees from its target"
              % (route, got, off(at, move.target)))
        check(got == (MOVE_HEAD, MOVE_ID, "1") and off(at, move.target) <= cell.done_range,
              "after an error over %s and the reset, the MoveJ line answered %r, the arm %.4f degrees from its "
              "target" % (route, got, off(at, move.target)))


SERVO_POINTS, SERVO_STEP_DEG, SERVO_INTERVAL_S = 60, 0.1, 0.008


def servo_after_stop(cell):
    """A StopMotion, with no reset, blocks motion for one task cycle: a ServoJ
    stream cut by it half-way goes on, every set-point after it answers 0
    and the arm follows the stream to its last set-point; then a MoveJ with
    no reset runs too."""
    rpc = cell.rpc
    here = wait_settled(cell.states)
    sign = 1.0 if cell.toward_home(here, 1.0) > 0 else -1.0
    check(rpc.ServoMoveStart() == 0, "ServoMoveStart refused")
    target = list(here)
    began = time.monotonic()
    for n in range(1, SERVO_POINTS + 1):
        if n == SERVO_POINTS // 2:
            check(rpc.StopMotion() == 0, "StopMotion refused")
            wait_until(lambda: program_state(rpc) == STOPPED_STATE, STATE_BOUND_S, "the stop did not end")
            began = time.monotonic() - n * SERVO_INTERVAL_S
        target = list(here)
        target[0] += sign * n * SERVO_STEP_DEG
        got = rpc.ServoJ(target, [0.0] * 4, 0.0, 0.0, SERVO_INTERVAL_S, 0.0, 0.0, n)
        check(got == 0, "ServoJ %d after the stop answered %r" % (n, got))
        pause = began + n * SERVO_INTERVAL_S - time.monotonic()
        if pause > 0:
            time.sleep(pause)  # the client's own pace
    check(rpc.ServoMoveEnd() == 0, "ServoMoveEnd refused")
    at = wait_settled(cell.states)
    print("the stream cut by StopMotion went on: the arm %.4f degrees from its last set-point, %.4f from where "
          "it began" % (off(at, target), off(at, here)))
    check(off(at, target) <= cell.done_range, "the arm stands %.4f degrees from the stream's last set-point"
          % off(at, target))
    move = build_move("MoveJ", rpc, at, cell.toward_home(at, STEP_DEG), speed=STEP_SPEED)
    got = move.wait(rpc)
    check(got == 0 and off(wait_settled(cell.states), move.target) <= cell.done_range,
          "the MoveJ after the stream answered %r" % (got,))


class StreamRoute:
    """A client's servo stream over XML-RPC, as command lines on 8080 or in
    programs run on the controller (each call a program of its own)."""

    def __init__(self, cell, name):
        self.cell, self.name = cell, name

    def line(self, text):
        return self.cell.cmd.call(text, SETTING_ID, head=SETTING_HEAD, timeout=ANSWER_BOUND_S)

    def program(self, text):
        """Runs text then switches DO 4 on: whether the program got past the
        text, as it stands once the program has ended."""
        cell, rpc = self.cell, self.cell.rpc
        # Switched off at once, not behind the motion a refusal must meet.
        check(rpc.SetDO(AFTER_DO, 0, 0, 1) == 0, "SetDO refused")
        with open(os.path.join(cell.args.root, PROGRAM_PATH.lstrip("/")), "w") as f:
            f.write("%s\nSetDO(%d,1,0,0)\n" % (text, AFTER_DO))
        check(rpc.ProgramLoad(PROGRAM_PATH) == 0, "ProgramLoad refused")
        check(rpc.ProgramRun() == 0, "ProgramRun refused")
        wait_until(lambda: program_state(rpc) == STOPPED_STATE, ANSWER_BOUND_S, "the program %r did not end" % text)
        return output_on(cell.fresh_record(), AFTER_DO)

    def switch(self, start):
        if self.name == "xmlrpc":
            got = self.cell.rpc.ServoMoveStart() if start else self.cell.rpc.ServoMoveEnd()
            return got, got == 0
        if self.name == "program":
            got = self.program("ServoMoveStart()" if start else "ServoMoveEnd()")
            return got, got
        got = self.line("ServoMoveStart()" if start else "ServoMoveEnd()")
        return got, got == (SETTING_HEAD, SETTING_ID, "1")

    def set_point(self, target, n):
        """The answer, and whether it was taken (True), refused with 14
        (False) or neither (None); a program's refusal is any end short of
        its last line."""
        if self.name == "xmlrpc":
            got = self.cell.rpc.ServoJ(target, [0.0] * 4, 0.0, 0.0, SERVO_INTERVAL_S, 0.0, 0.0, n)
            return got, {0: True, 14: False}.get(got)
        if self.name == "program":
            got = self.program("ServoJ(%s,0,0,%g,0,0)" % (fmt(target), SERVO_INTERVAL_S))
            return got, got
        got = self.line("ServoJ(%s,0,0,%g,0,0)" % (fmt(target), SERVO_INTERVAL_S))
        if got == (SETTING_HEAD, SETTING_ID, "1"):
            return got, True
        return got, False if got[1] == LUA_ERROR_ID and got[2].endswith("robot errcode:14") else None


# Long enough that a program's refusal, its load and start taking about 0.1 s,
# still meets the other client's move running.
BESIDE_DEG, BESIDE_SPEED, BESIDE_MOVED_DEG = 10.0, 10.0, 0.5


def servo_refused_beside_a_move(cell):
    """A stream cut by a StopMotion, another client's blocking MoveJ taken
    and running since: the stream's next set-point is refused with 14, and
    that refusal stops no motion, so the other client's MoveJ runs on to its
    target and answers 0. The stream goes over XML-RPC, then as command
    lines and in programs (whose failure would otherwise stop the arm)."""
    rpc = cell.rpc
    failed = []
    for name in ("xmlrpc", "line", "program"):
        route = StreamRoute(cell, name)
        here = wait_settled(cell.states)
        sign = 1.0 if cell.toward_home(here, 1.0) > 0 else -1.0
        got, ok = route.switch(True)
        check(ok, "%s: ServoMoveStart answered %r" % (name, got))
        first = list(here)
        first[0] += sign * SERVO_STEP_DEG
        got, taken = route.set_point(first, 1)
        check(taken is True, "%s: the set-point before the stop answered %r" % (name, got))
        check(rpc.StopMotion() == 0, "StopMotion refused")
        at_stop = wait_settled(cell.states)
        move = build_move("MoveJ", rpc, at_stop, sign * BESIDE_DEG, speed=BESIDE_SPEED)
        out = {}
        begin = cell.states.count()
        other = threading.Thread(target=lambda: out.update(answer=move.wait(xmlrpc.client.ServerProxy(URL))),
                                 daemon=True)
        other.start()
        wait_moving(cell.states, at_stop, begin, ANSWER_BOUND_S, by=BESIDE_MOVED_DEG)
        second = list(first)
        second[0] += sign * SERVO_STEP_DEG
        refusal, taken = route.set_point(second, 2)
        other.join(move.answer_limit_s())
        at = wait_settled(cell.states)
        errors = rpc.GetRobotErrorCode()
        print("%s: the set-point after the other client's move answered %r; that MoveJ answered %r, the arm "
              "%.4f degrees from its target, error %r" % (name, refusal, out.get("answer"), off(at, move.target),
                                                          errors))
        if taken is not False:
            failed.append("%s: the set-point after the other client's move answered %r" % (name, refusal))
        if out.get("answer") != 0 or off(at, move.target) > cell.done_range or errors != [0, 0, 0]:
            failed.append("%s: the other client's MoveJ answered %r, the arm %.4f degrees from its target, error %r"
                          % (name, out.get("answer"), off(at, move.target), errors))
        got, ok = route.switch(False)
        check(ok, "%s: ServoMoveEnd answered %r" % (name, got))
        cell.ready()
    check(not failed, "; ".join(failed))


# Frames of the immediate ids and one that runs in order: (text, id).
ESTOP_FRAMES = (("STOP", STOP_ID), ("PAUSE", 103), ("ResetAllError()", 107), ("RobotEnable(1)", 301),
                ("GetRobotErrorCode()", 377))


def immediate_ids_under_estop(cell):
    """Under the held e-stop input every frame on 8080 is refused with 31,
    the immediate ids as much as the lines that run in order; once the input
    is released and the errors reset over XML-RPC, a move runs."""
    cell.estop(True)
    try:
        for text, cmd_id in ESTOP_FRAMES:
            got = cell.cmd.call(text, cmd_id, timeout=ANSWER_BOUND_S)
            print("under the held e-stop, %s (id %d) answered %r" % (text, cmd_id, got))
            check(got[1:] == (LUA_ERROR_ID, "cmd:0:robot errcode:31"),
                  "under the held e-stop, %s (id %d) answered %r" % (text, cmd_id, got))
    finally:
        cell.ready()


def body(args):
    cell = Cell(args)
    try:
        if args.case == "estop":
            immediate_ids_under_estop(cell)
            cell.close()
            return
        if args.case == "servo":
            servo_after_stop(cell)
            cell.close()
            return
        if args.case == "servo-beside":
            servo_refused_beside_a_move(cell)
            cell.close()
            return
        if args.case == "text":
            text_move_after_reset(cell)
            cell.close()
            return
        start = time.monotonic()
        for stop in STOPS:
            for what in ("crawl", "crawl, blocking", "fast", "at rest"):
                for gap_ms in GAPS_MS:
                    r = Round(cell, stop, what, gap_ms)
                    began = time.monotonic()
                    r.begin()
                    asked = time.monotonic()
                    r.stop_and_reset()
                    reset = time.monotonic()
                    r.after()
                    print("%s: ready (%.2f s to the stop, %.2f s to the reset, %.2f s after)"
                          % (r.label, asked - began, reset - asked, time.monotonic() - reset))
        print("%d rounds in %.1f s" % (len(STOPS) * 4 * len(GAPS_MS), time.monotonic() - start))
        cell.close()
    finally:
        cell.kill()


if __name__ == "__main__":
    sys.exit(run_script(body, lambda p: p.add_argument("--case", choices=("rounds", "text", "servo", "servo-beside", "estop"), default="rounds")))
