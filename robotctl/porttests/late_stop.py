#!/usr/bin/env python3
"""A stop that the 10 ms task cycle takes too late: robotctl on a temporary
root whose task cycle is held off (the simulated devices' HOLD) while an
XML-RPC client sends StopMotion or ProgramStop. Held past the stop's bound,
the stop answers -1, and a MoveJ line, a WaitMs line or a program started
after that answer runs to its end once the cycle runs again: the line
answers done, the arm reaches the goal, the program sets its end mark.
Held for less than the bound, the stop answers 0 and still ends the line or
program that runs. A fault reset in such a hold answers -1 each time it is
sent, and 0 once the cycle runs again."""

import os
import sys
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import (CommandClient, Controller, SimDevices, StateReader, check, close_all,  # noqa: E402
                         run_script, wait_settled, wait_until)

URL = "http://127.0.0.1:20003/RPC2"
SIM_DEVICES_SOCKET = "/tmp/simdevices.sock"
PROGRAM_PATH = "/usr/local/etc/web/file/user/late_stop.lua"
LINE_ID, MOVE_ID = 377, 201
STOPPED = 14
# The stop waits 1 s at most for the cycle to take its requests; a hold of
# 2.5 s outlasts it, with 1.5 s to spare for the stop's call and answer,
# one of 0.3 s does not.
LONG_HOLD_MS, SHORT_HOLD_MS = 2500, 300
# The work started after the stop's -1 lasts past the hold's end, so that
# the cycle runs again while it runs: at most 1.5 s of the hold is left
# then, and the wait, like the MoveJ line's way at its speed (about 3 s),
# outlasts that by as much again.
WAIT_MS = 3000
MOVE_LINE_DEG = 40.0
# Bounds that only keep a lost answer or a broken stop from hanging the test.
ANSWER_BOUND_S = 20.0
STOP_BOUND_S = 5.0
# The output a program sets as it reaches its end, or once its wait begins.
END_DO, BEGUN_DO = 4, 5
JOINT_TOLERANCE = 0.01
# A MoveJ beyond the joint limits is refused and sets error 1/17.
BEYOND_LIMITS, LIMITS_ERROR = 32, [0, 1, 17]


def fmt(values):
    return ",".join("%.6f" % v for v in values)


def program_state(rpc):
    got = rpc.GetProgramState()
    check(got[0] == 0, "GetProgramState answered %r" % (got,))
    return got[1]


def output_on(record, do):
    return bool(record["cl_dgt_output_l"] & (1 << do))


class Cell:
    def __init__(self, root, rpc, states, cmd, sim):
        self.root, self.rpc, self.states, self.cmd, self.sim = root, rpc, states, cmd, sim

    def hold(self, ms):
        """Holds the task cycle for ms from now; the time its hold ends."""
        start = time.monotonic()
        self.sim.ok("HOLD %d" % ms)
        return start + ms / 1000.0

    def load(self, text):
        with open(os.path.join(self.root, PROGRAM_PATH.lstrip("/")), "w") as f:
            f.write(text)
        check(self.rpc.ProgramLoad(PROGRAM_PATH) == 0, "ProgramLoad refused")

    def clear_outputs(self):
        for do in (END_DO, BEGUN_DO):
            check(self.rpc.SetDO(do, 0, 0, 0) == 0, "SetDO(%d, 0) refused" % do)
        self.states.wait_for(lambda r: not output_on(r, END_DO) and not output_on(r, BEGUN_DO), 15.0,
                             start=self.states.count())
        wait_until(lambda: program_state(self.rpc) == 1, STOP_BOUND_S, "a program or line still runs")

    def move_line(self):
        """A MoveJ line of joint 1 by MOVE_LINE_DEG, blend -1: answered once
        the arm stands at the goal, which it checks."""
        here = wait_settled(self.states)
        goal = [here[0] + MOVE_LINE_DEG if here[0] < 0 else here[0] - MOVE_LINE_DEG] + here[1:]
        pose = self.rpc.GetForwardKin(goal)
        check(pose[0] == 0, "GetForwardKin answered %r" % (pose,))
        self.cmd.send("MoveJ(%s,%s,0,0,8,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)" % (fmt(goal), fmt(pose[1:7])), MOVE_ID)
        return MOVE_ID, goal

    def wait_line(self, ms):
        self.cmd.send("WaitMs(%d)" % ms, LINE_ID)
        return LINE_ID, None

    def line_done(self, sent, cmd_id, goal, hold_end):
        head, got_id, text = self.cmd.reply(ANSWER_BOUND_S)
        answered = time.monotonic()
        print("  answered %r %.2f s after it was sent, %.2f s after the hold" % (text, answered - sent,
                                                                                answered - hold_end))
        check((got_id, text) == (cmd_id, "1"), "the line sent after the -1 answered %r" % ((head, got_id, text),))
        check(answered > hold_end, "the line ended before the cycle ran again: the case proves nothing")
        if goal is not None:
            at = wait_settled(self.states)
            check(max(abs(a - b) for a, b in zip(at, goal)) < JOINT_TOLERANCE,
                  "the MoveJ ended at %r, not at %r" % (at, goal))

    def program_done(self, sent, hold_end):
        """A program started after the -1 reaches its end mark and ends."""
        check(self.rpc.ProgramRun() == 0, "ProgramRun refused")
        self.states.wait_for(lambda r: output_on(r, END_DO), ANSWER_BOUND_S, start=self.states.count())
        ended = time.monotonic()
        print("  program reached its end %.2f s after the stop, %.2f s after the hold" % (ended - sent,
                                                                                         ended - hold_end))
        check(ended > hold_end, "the program ended before the cycle ran again: the case proves nothing")
        wait_until(lambda: program_state(self.rpc) == 1, STOP_BOUND_S, "the program did not end")


def unmade_stop(cell, stop, work):
    """The cycle held past the bound: the stop answers -1, and the work
    started after it runs to its end."""
    if work == "program":
        cell.load("WaitMs(%d)\nSetDO(%d, 1, 0, 0)\n" % (WAIT_MS, END_DO))
    hold_end = cell.hold(LONG_HOLD_MS)
    got = getattr(cell.rpc, stop)()
    sent = time.monotonic()
    check(got == -1, "%s with the cycle held answered %r" % (stop, got))
    check(sent < hold_end, "%s answered only after the hold" % stop)
    if work == "program":
        cell.program_done(sent, hold_end)
        return
    cmd_id, goal = cell.move_line() if work == "MoveJ" else cell.wait_line(WAIT_MS)
    cell.line_done(sent, cmd_id, goal, hold_end)


def stop_in_time(cell, stop, work):
    """The cycle held below the bound: the stop answers 0 and ends the line
    or program that runs."""
    if work == "program":
        cell.load("SetDO(%d, 1, 0, 0)\nWaitMs(60000)\nSetDO(%d, 1, 0, 0)\n" % (BEGUN_DO, END_DO))
        check(cell.rpc.ProgramRun() == 0, "ProgramRun refused")
    else:
        cell.cmd.send("SetDO(%d, 1, 0, 0) WaitMs(60000) SetDO(%d, 1, 0, 0)" % (BEGUN_DO, END_DO), LINE_ID)
    cell.states.wait_for(lambda r: output_on(r, BEGUN_DO), 15.0, start=cell.states.count())
    cell.hold(SHORT_HOLD_MS)
    got = getattr(cell.rpc, stop)()
    check(got == 0, "%s with the cycle held %d ms answered %r" % (stop, SHORT_HOLD_MS, got))
    if work == "program":
        wait_until(lambda: program_state(cell.rpc) == 1, STOP_BOUND_S, "the program still runs after %s" % stop)
    else:
        head, cmd_id, text = cell.cmd.reply(STOP_BOUND_S)
        print("  the line answered %r" % text)
        check((cmd_id, text) == (LINE_ID, "%d,1" % STOPPED), "the stopped line answered %r" % ((head, cmd_id, text),))
    check(not output_on(cell.states.latest(), END_DO), "the stopped %s went on past its wait" % work)


def holds_in_a_row(cell, stop, work):
    """A hold asked while the one before it still runs begins once that one
    has ended, however much of it is left (the hook's bound is the cycle's
    lateness alone)."""
    first_end = cell.hold(LONG_HOLD_MS)
    cell.hold(SHORT_HOLD_MS)
    begun = time.monotonic()
    print("  the second hold began %.2f s after the first one's end" % (begun - first_end))
    check(begun > first_end - 0.1, "the second hold began %.2f s before the first one's end" % (first_end - begun))


def reset_held(cell, stop, work):
    """A fault reset while the cycle is held past the bound: the reset
    answers -1 and the fault stays named; sent again while the hold stands it
    still owes the stop and answers -1 again; once the cycle runs, 0, and a
    MoveJ line runs to its goal."""
    here = wait_settled(cell.states)
    beyond = [200.0] + here[1:]
    got = cell.rpc.MoveJ(beyond, cell.rpc.GetForwardKin(beyond)[1:], 0, 0, 30.0, 100.0, 100.0, [0.0] * 4, -1.0, 0,
                         [0.0] * 6)
    check(got == BEYOND_LIMITS, "MoveJ beyond the joint limits answered %r" % got)
    hold_end = cell.hold(LONG_HOLD_MS)
    for sent in ("first", "sent again"):
        got = cell.rpc.ResetAllError()
        check(got == -1, "ResetAllError (%s) with the cycle held answered %r" % (sent, got))
        got = cell.rpc.GetRobotErrorCode()
        check(got == LIMITS_ERROR, "after the reset's -1 (%s) the error reads %r" % (sent, got))
    check(time.monotonic() < hold_end, "the resets answered only after the hold")
    # A hold begins once the one before it has ended: the cycle runs again.
    cell.hold(1)
    check(cell.rpc.ResetAllError() == 0, "ResetAllError refused once the cycle runs")
    check(cell.rpc.GetRobotErrorCode() == [0, 0, 0], "error after the reset %r" % (cell.rpc.GetRobotErrorCode(),))
    cmd_id, goal = cell.move_line()
    cell.line_done(time.monotonic(), cmd_id, goal, hold_end)


# The stop, the work, and what is checked.
CASES = (
    ("HOLD", "HOLD", holds_in_a_row),
    ("StopMotion", "line", stop_in_time),
    ("ProgramStop", "program", stop_in_time),
    ("StopMotion", "MoveJ", unmade_stop),
    ("StopMotion", "WaitMs", unmade_stop),
    ("ProgramStop", "program", unmade_stop),
    ("ProgramStop", "WaitMs", unmade_stop),
    ("ResetAllError", "fault", reset_held),
)


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir,
                     extra_env={"ROBOT_SIM_DEVICES": SIM_DEVICES_SOCKET})
    cmd = states = None
    try:
        for port in (20003, 8080, 8081):
            ctl.wait_port(port)
        states = StateReader(load_decoder(args.source))
        cmd = CommandClient()
        rpc = xmlrpc.client.ServerProxy(URL)
        check(rpc.RobotEnable(1) == 0, "RobotEnable refused")
        states.wait_for(lambda r: r["rbtEnableState"] == 1, 15.0, start=states.count())
        check(rpc.Mode(0) == 0, "Mode refused")
        failed = []
        with SimDevices(os.path.join(args.root, SIM_DEVICES_SOCKET.lstrip("/"))) as sim:
            cell = Cell(args.root, rpc, states, cmd, sim)
            for stop, work, case in CASES:
                print("%s, %s: %s" % (case.__name__, stop, work))
                try:
                    case(cell, stop, work)
                except (AssertionError, TimeoutError) as e:
                    failed.append("%s, %s, %s: %s" % (case.__name__, stop, work, e))
                    print("  FAILED: %s" % e)
                    # What the failed case left is stopped once the cycle
                    # runs again (it begins a new hold), and its answers go.
                    cell.sim.ok("HOLD 1")
                    rpc.StopMotion()
                    check(rpc.ResetAllError() == 0, "ResetAllError refused")
                    while True:
                        try:
                            cmd.reply(1.0)
                        except TimeoutError:
                            break
                cell.clear_outputs()
        check(not failed, "\n".join(failed))
        close_all(cmd, states)
        cmd = states = None
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        close_all(cmd, states)
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
