#!/usr/bin/env python3
"""Command lines that wait in the queue of 8080 when a stop comes: each of
them is answered once, under its own id and message number. One client
queues five WaitMs lines (message numbers 11 to 15), and they are stopped
by each route the simulated cell offers: StopMotion and ProgramStop from an
XML-RPC client, a STOP frame behind the lines on 8080, cabinet DIs configured as program stop,
emergency stop and reduced mode 3, and the switch to manual mode under a
running move, and StopMotion calls back to back, each answered 0. The line
that runs is answered 14 and the line it reached (line 1), each line the
stop removed 14 and line 0, and a line sent after the stop runs as usual;
after the StopMotion clicks a later stopped line still answers 14 and its
line. Then 200 pairs of Mode(1) and Mode(0), all sent back to back on one
connection: every line is answered. Last, SIGTERM while a line waits in WaitMs and more
wait behind it: each is answered 14 (its line, or 0 for the queued ones)
and robotctl ends with exit 0 within its stop time."""

import os
import signal
import sys
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import CommandClient, Controller, SimDevices, StateReader, check, frame, run_script  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
SIM_DEVICES_SOCKET = "/tmp/simdevices.sock"
WAIT_ID, MOVE_ID, MODE_ID, STOP_ID = 377, 201, 303, 102
NUMBERS = range(11, 16)
WAIT_LINE = "WaitMs(2000)"
STOPPED = 14
# The line each stopped line reached: all of them are one line long.
RUNNING_ANSWER = "%d,1" % STOPPED
REMOVED_ANSWER = "%d,0" % STOPPED
# From SIGTERM to the end of robotctl.
STOP_TIME_S = 30.0
# The dispatcher's refusal of a line while command processing is blocked.
BLOCKED = (500, "cmd:0:robot errcode:31")
# A frame's answer comes within a few task cycles; the bound only keeps a
# lost answer from hanging the test, and says it was lost.
ANSWER_BOUND_S = 10.0
# Function numbers of the configurable cabinet DIs 8..15, and the DI used.
STOP_FUNCTION, ESTOP_FUNCTION, REDUCE3_FUNCTION = 7, 20, 24
ROUTE_DI = 8
# DO 8 with the function that shows a running program or command line.
RUNNING_FUNCTION, RUNNING_DO = 18, 8
MODE_PAIRS = 200
# StopMotion calls back to back. Each request comes one XML-RPC round trip
# after the task cycle took the one before: with round trips shorter than
# the 10 ms cycle, some of ten fall before the cycle's next read of the word.
STOP_CLICKS = 10
# Two joint positions far enough apart for a move that lasts seconds.
HOME = [0.0, -90.0, 90.0, -90.0, -90.0, 0.0]
AWAY = [60.0, -60.0, 60.0, -60.0, -60.0, 60.0]


def joint_move(rpc, joints, speed):
    pose = rpc.GetForwardKin(joints)
    check(pose[0] == 0, "GetForwardKin answered %r" % (pose,))
    args = list(joints) + list(pose[1:7]) + [0, 0, speed, 100, 100, 0, 0, 0, 0, -1] + [0] * 7
    return "MoveJ(%s)" % ",".join("%.6f" % a if isinstance(a, float) else str(a) for a in args)


def answers(cmd, numbers, bound=ANSWER_BOUND_S):
    """The answer text of each message number, in any order; a number
    answered twice or one not answered within the bound fails."""
    got = {}
    deadline = time.monotonic() + bound
    while len(got) < len(numbers):
        left = deadline - time.monotonic()
        try:
            head, cmd_id, text = cmd.reply(max(left, 0.01))
        except TimeoutError:
            raise AssertionError("no answer for %r within %.0f s (answered: %r)"
                                 % (sorted(set(numbers) - set(got)), bound, got))
        number = int(head)
        check(number in numbers and number not in got, "unexpected answer %r (so far %r)" % ((head, cmd_id, text), got))
        got[number] = (cmd_id, text)
    return got


def runs_after(cmd):
    """A line sent after a stop runs as usual, and nothing more of the lines
    before it comes: the next answer is its own."""
    head, cmd_id, text = cmd.call("WaitMs(1)", WAIT_ID, head="16", timeout=ANSWER_BOUND_S)
    check((head, cmd_id, text) == ("16", WAIT_ID, "1"), "the line after the stop answered %r" % ((head, cmd_id, text),))


def check_stopped(route, got, first_id, may_take_next=False):
    """Line 11 ran when the stop came: 14 and the line it reached, under its
    own id; 12 to 15 were removed: 14 and line 0. On the routes whose stop
    the motion controller serves before the task manager empties the queue
    (the e-stop and reduced-mode-3 inputs) the dispatcher may take line 12
    once line 11 has ended: it is then stopped in turn, 14 and its line, or
    refused (code 31) once the stop has blocked command processing, and the
    dispatcher may take the next the same way."""
    check(got[11] == (first_id, RUNNING_ANSWER), "%s: the running line answered %r" % (route, got[11]))
    taken = 12
    while may_take_next and taken <= NUMBERS[-1] and got[taken] in ((WAIT_ID, RUNNING_ANSWER), BLOCKED):
        taken += 1
    for n in range(taken, NUMBERS[-1] + 1):
        check(got[n] == (WAIT_ID, REMOVED_ANSWER), "%s: removed line %d answered %r" % (route, n, got[n]))
    print("%s: %s" % (route, ", ".join("%d %s" % (n, got[n][1]) for n in NUMBERS)))


def queue_lines(cmd, states, first):
    """The five lines in one write, the first of them `first`; returns once
    the first one runs: DO 8, configured to show a running command line,
    is on in the state frames. It is first seen off, so that the line of an
    earlier step, whose output the frames may still show, is not taken for
    this one."""
    running = lambda r: r["cl_dgt_output_h"] & (1 << (RUNNING_DO - 8))
    states.wait_for(lambda r: not running(r), 15.0, start=states.count())
    begin = states.count()
    cmd.send_raw(b"".join(frame(first if n == 11 else WAIT_LINE, MOVE_ID if n == 11 and first != WAIT_LINE
                                else WAIT_ID, head=str(n)) for n in NUMBERS))
    states.wait_for(running, 15.0, start=begin)


def settle(rpc, states):
    """An enabled arm in automatic mode with no error, as the new user has it."""
    check(rpc.ResetAllError() == 0, "ResetAllError refused")
    check(rpc.RobotEnable(1) == 0, "RobotEnable refused")
    states.wait_for(lambda r: r["rbtEnableState"] == 1, 15.0, start=states.count())
    check(rpc.Mode(0) == 0, "Mode(0) refused")
    states.wait_for(lambda r: r["robot_mode"] == 0, 15.0, start=states.count())


class Routes:
    def __init__(self, args, rpc, states, cmd):
        self.args, self.rpc, self.states, self.cmd = args, rpc, states, cmd
        self.failed = []

    def sim(self):
        return SimDevices(os.path.join(self.args.root, SIM_DEVICES_SOCKET.lstrip("/")))

    def stop_by(self, route, stop, first=WAIT_LINE, may_take_next=False, own=None, release=None):
        """One route; a failed one is told and the next route still runs, so
        that one run shows every route's answers. `own` is the message number
        and answer of a stop that is itself a frame on the same connection;
        `release` ends a stop that is held, once every line is answered."""
        settle(self.rpc, self.states)
        queue_lines(self.cmd, self.states, first)
        stopped = time.monotonic()
        stop()
        try:
            try:
                got = answers(self.cmd, list(NUMBERS) + ([own[0]] if own else []))
            finally:
                if release is not None:
                    release()
            print("%s: all answered %.2f s after the stop began" % (route, time.monotonic() - stopped))
            if own:
                check(got.pop(own[0]) == own[1], "%s: the stop itself answered %r" % (route, got))
            check_stopped(route, got, MOVE_ID if first != WAIT_LINE else WAIT_ID, may_take_next)
        except AssertionError as e:
            print("%s: %s" % (route, e))
            self.failed.append(route)
            self.cmd.pending = b""

    def pulse(self, function):
        """DI 8 given the function, raised until the stop has emptied the
        queue, then lowered and freed again: the stop, which raises it and
        returns once the frames show it, and the release that lowers it."""
        def stop():
            with self.sim() as sim:
                sim.ok("DI %d 1" % ROUTE_DI)
            self.states.wait_for(lambda r: r["cl_dgt_input_h"] & (1 << (ROUTE_DI - 8)), 15.0,
                                 start=self.states.count())

        def release():
            with self.sim() as sim:
                sim.ok("DI %d 0" % ROUTE_DI)
        with self.sim() as sim:
            sim.ok("DI %d 0" % ROUTE_DI)
        self.states.wait_for(lambda r: not r["cl_dgt_input_h"] & (1 << (ROUTE_DI - 8)), 15.0,
                             start=self.states.count())
        functions = [0] * 8
        functions[ROUTE_DI - 8] = function
        self.setting("SetDIConfig(%s)" % ",".join(map(str, functions)))
        return stop, release

    def free_di(self):
        self.setting("SetDIConfig(0,0,0,0,0,0,0,0)")

    def setting(self, text):
        got = self.cmd.call(text, WAIT_ID, head="9", timeout=ANSWER_BOUND_S)
        check(got[0] == "9" and got[2] == "1", "%s answered %r" % (text, got))

    def run(self):
        rpc = self.rpc
        self.setting("SetDOConfig(%d,0,0,0,0,0,0,0)" % RUNNING_FUNCTION)
        self.stop_by("StopMotion", lambda: check(rpc.StopMotion() == 0, "StopMotion refused"))
        runs_after(self.cmd)
        # Clicks on the stop back to back: each request comes right after
        # the task cycle took the one before, mostly before that cycle's
        # next read of the word. Each is taken all the same (a request the
        # cycle never takes answers -1 after its bound), and the stops after
        # them still reach the lines.
        def clicks():
            got = [rpc.StopMotion() for _ in range(STOP_CLICKS)]
            check(got == [0] * STOP_CLICKS, "StopMotion clicked %d times answered %r" % (STOP_CLICKS, got))
        self.stop_by("StopMotion clicked", clicks)
        runs_after(self.cmd)
        self.stop_by("StopMotion after the clicks", lambda: check(rpc.StopMotion() == 0, "StopMotion refused"))
        runs_after(self.cmd)
        self.stop_by("ProgramStop", lambda: check(rpc.ProgramStop() == 0, "ProgramStop refused"))
        runs_after(self.cmd)
        # 8080 serves one client at a time: the STOP frame comes on the same
        # connection, behind the queued lines, as the instant queue passes them.
        self.stop_by("STOP frame", lambda: self.cmd.send("STOP", STOP_ID, head="20"), own=(20, (STOP_ID, "1")))
        runs_after(self.cmd)
        for route, function in (("DI stop", STOP_FUNCTION), ("DI emergency stop", ESTOP_FUNCTION),
                                ("DI reduced mode 3", REDUCE3_FUNCTION)):
            stop, release = self.pulse(function)
            try:
                self.stop_by(route, stop, may_take_next=function != STOP_FUNCTION, release=release)
            finally:
                # A latched e-stop refuses every setting until the reset.
                settle(rpc, self.states)
                self.free_di()
            runs_after(self.cmd)
        # The switch to manual stops what runs only while the arm moves.
        self.cmd.call(joint_move(rpc, HOME, 100), MOVE_ID, head="10", timeout=60.0)
        self.stop_by("switch to manual", lambda: check(rpc.Mode(1) == 0, "Mode(1) refused"),
                     first=joint_move(rpc, AWAY, 5))
        settle(rpc, self.states)
        runs_after(self.cmd)
        check(not self.failed, "lines left unanswered by %s" % ", ".join(self.failed))


def mode_pairs(cmd):
    """Mode(1) then Mode(0), all pairs in one write, so that the stream fills
    the server's reads and frames are cut between them; every line answered
    under its own number. A switch to manual pauses half a second times the
    bus's wait factor, so the answers come over seconds: the bound holds
    between one answer and the next."""
    numbers = list(range(1, 2 * MODE_PAIRS + 1))
    cmd.send_raw(b"".join(frame("Mode(%d)" % ((n + 1) % 2), MODE_ID, head=str(n)) for n in numbers))
    got = {}
    while len(got) < len(numbers):
        try:
            head, cmd_id, text = cmd.reply(ANSWER_BOUND_S)
        except TimeoutError:
            break
        check(head is not None, "a line was refused as malformed: %r" % text)
        got[int(head)] = (cmd_id, text)
    wrong = {n: a for n, a in got.items() if a != (MODE_ID, "1")}
    print("Mode pairs: %d of %d lines answered, %d answered other than 1" % (len(got), len(numbers), len(wrong)))
    check(len(got) == len(numbers) and not wrong,
          "Mode pairs: unanswered %r, other answers %r" % (sorted(set(numbers) - set(got))[:10], list(wrong.items())[:5]))


def terminate_while_waiting(ctl, cmd, states):
    """SIGTERM while line 11 waits and 12 to 15 wait behind it: all are
    answered 14 before robotctl ends, and it ends with exit 0."""
    queue_lines(cmd, states, WAIT_LINE)
    ctl.proc.send_signal(signal.SIGTERM)
    got = answers(cmd, list(NUMBERS))
    check_stopped("SIGTERM", got, WAIT_ID)
    try:
        code = ctl.proc.wait(STOP_TIME_S)
    except Exception:
        raise AssertionError("robotctl still runs %.0f s after SIGTERM with a line waiting" % STOP_TIME_S)
    check(code == 0, "robotctl ended with %r after SIGTERM" % (code,))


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
        routes = Routes(args, rpc, states, cmd)
        try:
            routes.run()
        finally:
            settle(rpc, states)
            mode_pairs(cmd)
        terminate_while_waiting(ctl, cmd, states)
    finally:
        for client in (cmd, states):
            if client is not None:
                client.close()
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
