#!/usr/bin/env python3
"""Each command line on 8080 gets one answer, and the answer says what
ended the line. First, on a plain root and on one whose safety plane 0 lies
above the whole workspace (its alarm stops the arm every cycle), lines that
fail by their own error (a Lua runtime error, error(), a built-in's own
code) answer that error, type 500 and its text, on both roots (an error
value that is no text is answered with its type); a line that a stop cuts
answers 14 and the line it reached. On the plain root a line that StopMotion
cuts in a socket wait answers so too (its peer on 127.0.0.1, as
orderly_stop_waits.py runs it), while a socket read that its peer's close
or its time-out ends gives its usual result. Then, on the plain root with
the drives off and command processing blocked by a cabinet input (DI 8 as
emergency stop, held on the simulated cell), a MoveJ line is refused once,
101, and the line after it gets its own answer, not a second refusal of the
MoveJ. Last, on the simulated cell (--part waits), each waiting built-in
(the Modbus master waits and the slave's, WaitMs, the input waits and their
tool forms, the conveyor's detection, a socket accept, read and blocked
send) is cut while it waits by StopMotion, by joint 3's drive leaving the
bus and by the emergency-stop input, and once more beginning after the
drive's fault: each answers 14 and its line, never "1". And (--part unasked)
with a client on each text port (8080, 8060, 8065), each input that makes
the controller raise a request of its own (the pause input pressed and let
go, the stop input, the Modbus slave's stop coil cutting a waiting line,
XML-RPC's ProgramResume, the e-stop input pressed and released): nothing
comes to any client unasked, and each client's next lines get their own
answers first."""

import os
import socket
import struct
import sys
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from motion_error_line import plane_above_everything  # noqa: E402
from orderly_stop_waits import CLOSING_PEER, OPEN, SOCKET_WAITS, WAITS, SocketPeers  # noqa: E402
from robotclient import (CommandClient, Controller, SimDevices, StateReader, check, close_all, run_script,  # noqa: E402
                         wait_until)

URL = "http://127.0.0.1:20003/RPC2"
SIM_DEVICES_SOCKET = "/tmp/simdevices.sock"
LINE_ID, MOVE_ID = 377, 201
# A frame's answer comes within a few task cycles; the bound only keeps a
# lost answer from hanging the test, and says it was lost.
ANSWER_BOUND_S = 10.0
# DO 8 with the function that shows a running program or command line.
RUNNING_FUNCTION, RUNNING_DO = 18, 8
# DI 8 with the emergency-stop function: held, it blocks command processing.
ESTOP_FUNCTION, BLOCK_DI = 20, 8
LOOP = "for i = 1, 3000000 do end "
# How long a line in a socket wait must still wait, once it reached its
# peer, before the stop: the call itself follows within microseconds.
SOCKET_SETTLE_S = 0.5
MOVE = "MoveJ(0,0,0,0,0,0,0,0,0,0,0,0,0,0,100,100,100,0,0,0,0,-1)"
# Joint 3's drive, which the simulated devices take off the bus.
JOINT_3_DRIVE = 3
# How long a waiting line must still wait once it runs, before the stop.
WAIT_SETTLE_S = 0.3


def lua_error(line, message):
    return (500, '[string "%s"]:1: %s' % (line, message))


# name, line, the stop that cuts it on the plain root and under the alarm
# (None: no stop is sent), and the one answer on both roots. The loop keeps
# each failing line running over many cycles of the alarm before it fails.
CASES = [
    ("Lua runtime error", LOOP + "Foo()", None, None,
     lua_error(LOOP + "Foo()", "attempt to call global 'Foo' (a nil value)")),
    ("error()", LOOP + "error('boom')", None, None, lua_error(LOOP + "error('boom')", "boom")),
    ("an error value that is no text", LOOP + "error({})", None, None, (500, "(error object is a table value)")),
    ("a built-in's own code", LOOP + "WaitMs(0)", None, None, lua_error(LOOP + "WaitMs(0)", "robot errcode:4")),
    # SetDO with smoothing 2 asks for a stop itself before it refuses.
    ("a built-in's own code after its own stop", "SetDO(1, 1, 2)", None, None,
     lua_error("SetDO(1, 1, 2)", "robot errcode:4")),
    ("a loop cut by StopMotion", "while true do end", "StopMotion", "StopMotion", (LINE_ID, "14,1")),
    # Under the alarm the arm's stop of the next cycle ends the wait.
    ("a wait cut by a stop", "WaitMs(60000)", "StopMotion", None, (LINE_ID, "14,1")),
]

# The socket rows: (what, line, the stop, its peer as in SOCKET_WAITS,
# answer). First two reads that end as they always did, by
# the peer's close and by the time-out (each closes its slot, which the next
# SocketOpen would keep; a read flag that a time-out left answers every
# later read "timeout"); then each socket wait cut by StopMotion. On the
# plain root only: the alarm's fault route closes every socket each cycle.
SOCKET_CASES = [
    ("a socket read its peer's close ends",
     "SocketOpen('127.0.0.1',%d,'socket_1') local s,e=SocketReadString('socket_1',0) SocketClose('socket_1') "
     "assert(s=='' and e==0)" % CLOSING_PEER, None, "closing", (LINE_ID, "1")),
    ("a socket read that times out",
     OPEN + "local s,e=SocketReadString('socket_0',0.3) SocketClose('socket_0') assert(s=='timeout' and e==0)",
     None, "server", (LINE_ID, "1")),
] + [("%s cut by StopMotion" % name, line, "StopMotion", peer, (LINE_ID, "14,1"))
     for name, (line, peer) in SOCKET_WAITS.items()]


# The waits that a stop cuts, each on the default cell with what it waits for
# never coming (as orderly_stop_waits.py runs them), and their peers.
CUT_WAITS = [(name, WAITS[name], None) for name in ("ModbusMasterWaitDI", "ModbusMasterWaitAI", "WaitMs", "WaitDI",
                                                    "WaitAI", "WaitToolDI", "WaitToolAI", "ConveyorComDetect",
                                                    "ModbusSlaveWaitDI")] + [
    (name, SOCKET_WAITS[name][0], SOCKET_WAITS[name][1])
    for name in ("SocketServerAccept", "SocketReadString", "SocketSendString")]


# Runs on once joint 3's drive has left the bus and its error stands.
BEFORE_THE_WAIT = "repeat local m, s = GetRobotErrorCode() until m == 11 and s == %d " % JOINT_3_DRIVE


def running(record):
    return record["cl_dgt_output_h"] & (1 << (RUNNING_DO - 8))


def setting(cmd, text):
    got = cmd.call(text, LINE_ID, head="9", timeout=ANSWER_BOUND_S)
    check(got == ("9", LINE_ID, "1"), "%s answered %r" % (text, got))


def on_root(args, name, steps, **options):
    """robotctl on a root of its own under the test's, with a state reader,
    an XML-RPC and a command client: steps(root, rpc, states, cmd), then
    SIGTERM and a clean end."""
    root = os.path.join(args.root, name)
    workdir = os.path.join(root, "work")
    os.makedirs(workdir)
    ctl = Controller(args.program, args.source, root, workdir, **options)
    cmd = states = None
    try:
        for port in (20003, 8080, 8081):
            ctl.wait_port(port)
        states = StateReader(load_decoder(args.source))
        cmd = CommandClient()
        steps(root, xmlrpc.client.ServerProxy(URL), states, cmd)
        close_all(cmd, states)
        cmd = states = None
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        close_all(cmd, states)
        ctl.kill()


def own_errors(alarm):
    """The table on one root; the failures of all cases are told at once."""
    name = "under the alarm" if alarm else "plain"

    rows = [(what, line, alarm_stop if alarm else plain_stop, None, want)
            for what, line, plain_stop, alarm_stop, want in CASES] + ([] if alarm else SOCKET_CASES)

    def steps(root, rpc, states, cmd):
        failed = []
        setting(cmd, "SetDOConfig(%d,0,0,0,0,0,0,0)" % RUNNING_FUNCTION)
        peers = SocketPeers()
        try:
            for number, row in enumerate(rows, start=11):
                failed += one_row(rpc, states, cmd, peers, name, number, *row)
        finally:
            peers.close()
        check(not failed, "\n".join(failed))
    return steps


def send_line(states, cmd, peers, number, line, peer):
    """Sends the line under its number once the running output of an earlier
    line is seen off (its peer, if any, ready); the state count and silent
    connections before it."""
    states.wait_for(lambda r: not running(r), 15.0, start=states.count())
    begin = states.count()
    silent = peers.silent()
    if peer == "client":
        peers.call_line()
    cmd.send(line, LINE_ID, head=str(number))
    return begin, silent


def early_answer(cmd, settle):
    """An answer within settle seconds, or None."""
    try:
        return cmd.reply(settle)
    except TimeoutError:
        return None


def one_row(rpc, states, cmd, peers, name, number, what, line, stop, peer, want):
    """Runs one line of the table; its failure, if any, in a list."""
    begin, silent = send_line(states, cmd, peers, number, line, peer)
    if stop is not None:
        states.wait_for(running, 15.0, start=begin)
        if peer is not None:
            # The stop comes once the line waits in the socket call.
            peers.wait_for(peer, silent)
            early = early_answer(cmd, SOCKET_SETTLE_S)
            check(early is None, "%s: %s did not wait: answered %r" % (name, what, early))
        check(getattr(rpc, stop)() == 0, "%s refused" % stop)
    head, cmd_id, text = cmd.reply(ANSWER_BOUND_S)
    result = "ok" if (head, (cmd_id, text)) == (str(number), want) else "FAILED"
    print("%s, %s: %r -> %r %s" % (name, what, line, (head, cmd_id, text), result))
    if result != "ok":
        return ["%s: %s answered %r, not %r" % (name, what, (head, cmd_id, text), (str(number),) + want)]
    return []


def answer_until(cmd, head, wanted, before, bound=15.0):
    """Sends "x = 1" until it answers `wanted`; until then each answer is
    `before`, one answer a line."""
    deadline = time.monotonic() + bound
    while True:
        got = cmd.call("x = 1", LINE_ID, head=head, timeout=ANSWER_BOUND_S)
        if got == wanted:
            return
        check(got == before, "a plain line answered %r" % (got,))
        check(time.monotonic() < deadline, "a plain line still answered %r after %.0f s" % (got, bound))
        time.sleep(0.02)


def one_refusal(root, rpc, states, cmd):
    """Drives off, command processing blocked by DI 8: the MoveJ gets 101
    alone, the next line its own 31, and once the input is let go and the
    stop reset, a line runs."""
    check(rpc.RobotEnable(0) == 0, "RobotEnable(0) refused")
    states.wait_for(lambda r: r["rbtEnableState"] == 0, 15.0, start=states.count())
    setting(cmd, "SetDIConfig(%d,0,0,0,0,0,0,0)" % ESTOP_FUNCTION)
    with SimDevices(os.path.join(root, SIM_DEVICES_SOCKET.lstrip("/"))) as sim:
        sim.ok("DI %d 1" % BLOCK_DI)
        states.wait_for(lambda r: r["cl_dgt_input_h"] & (1 << (BLOCK_DI - 8)), 15.0, start=states.count())
        # The task cycle blocks command processing on the held input.
        answer_until(cmd, "10", ("10", 500, "cmd:0:robot errcode:31"), ("10", LINE_ID, "1"))
        cmd.send(MOVE, MOVE_ID, head="11")
        cmd.send("x = 1", LINE_ID, head="12")
        first = cmd.reply(ANSWER_BOUND_S)
        second = cmd.reply(ANSWER_BOUND_S)
        print("drives off, blocked: MoveJ answered %r, the next line %r" % (first, second))
        check(first == ("11", 500, "cmd:0:robot errcode:101"), "the MoveJ answered %r" % (first,))
        check(second == ("12", 500, "cmd:0:robot errcode:31"), "the line after the MoveJ answered %r" % (second,))
        sim.ok("DI %d 0" % BLOCK_DI)
        states.wait_for(lambda r: not r["cl_dgt_input_h"] & (1 << (BLOCK_DI - 8)), 15.0, start=states.count())
    check(rpc.ResetAllError() == 0, "ResetAllError refused")
    # The reset frees command processing within a task cycle or two.
    answer_until(cmd, "13", ("13", LINE_ID, "1"), ("13", 500, "cmd:0:robot errcode:31"))
    setting(cmd, "SetDIConfig(0,0,0,0,0,0,0,0)")


class Stops:
    """The stops of the wait table on the simulated cell, each with the way
    back to an enabled arm that takes lines: StopMotion, joint 3's drive
    leaving the bus (error 11/3) and the emergency-stop input (DI 8)."""

    def __init__(self, root, rpc, states, cmd):
        self.rpc, self.states, self.cmd = rpc, states, cmd
        self.sim = SimDevices(os.path.join(root, SIM_DEVICES_SOCKET.lstrip("/")))

    def close(self):
        self.sim.sock.close()

    def enabled(self):
        wait_until(lambda: self.rpc.ResetAllError() == 0 or None, 20.0,
                   "ResetAllError refused (error %r)" % (self.rpc.GetRobotErrorCode(),))
        check(self.rpc.RobotEnable(1) == 0, "RobotEnable(1) refused")
        check(self.rpc.Mode(0) == 0, "Mode(0) refused")
        self.states.wait_for(lambda r: r["rbtEnableState"] == 1, 15.0, start=self.states.count())
        # The text port takes lines again a task cycle or two after the reset.
        answer_until(self.cmd, "19", ("19", LINE_ID, "1"), ("19", 500, "cmd:0:robot errcode:31"))

    def stop(self, kind):
        if kind == "StopMotion":
            check(self.rpc.StopMotion() == 0, "StopMotion refused")
        elif kind == "drive fault":
            self.sim.ok("SLAVE %d 0" % JOINT_3_DRIVE)
        else:
            self.sim.ok("DI %d 1" % BLOCK_DI)

    def back(self, kind):
        if kind == "drive fault":
            wait_until(lambda: self.rpc.GetRobotErrorCode() == [0, 11, 3], 20.0,
                       "error %r, not 11/3, with the drive away" % (self.rpc.GetRobotErrorCode(),))
            self.sim.ok("SLAVE %d 1" % JOINT_3_DRIVE)
            self.states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 20.0, start=self.states.count())
        elif kind == "e-stop input":
            self.sim.ok("DI %d 0" % BLOCK_DI)
            self.states.wait_for(lambda r: not r["cl_dgt_input_h"] & (1 << (BLOCK_DI - 8)), 15.0,
                                 start=self.states.count())
        self.enabled()


def cut_waits(root, rpc, states, cmd):
    """Each wait of CUT_WAITS cut by each stop while it waits: the line
    answers 14 and its line, never "1"; the failures of all rows at once."""
    setting(cmd, "SetDOConfig(%d,0,0,0,0,0,0,0)" % RUNNING_FUNCTION)
    setting(cmd, "SetDIConfig(%d,0,0,0,0,0,0,0)" % ESTOP_FUNCTION)
    stops = Stops(root, rpc, states, cmd)
    peers = SocketPeers()
    failed = []
    try:
        stops.enabled()
        number = 20
        for kind in ("StopMotion", "drive fault", "e-stop input"):
            for name, line, peer in CUT_WAITS:
                number += 1
                failed += cut_row(stops, states, cmd, peers, number, kind, name, line, peer)
        # The drive's fault sets no stop hook on the line: a wait that begins
        # after it, the line having seen the fault, ends as stopped as well.
        for name, line, _ in CUT_WAITS:
            number += 1
            failed += cut_row(stops, states, cmd, peers, number, "drive fault", name + " begun after it",
                              BEFORE_THE_WAIT + line, None)
    finally:
        peers.close()
        stops.close()
    check(not failed, "\n".join(failed))


def cut_row(stops, states, cmd, peers, number, kind, name, line, peer):
    """One row of the wait table; its failure, if any, in a list."""
    begin, silent = send_line(states, cmd, peers, number, line, peer)
    states.wait_for(running, 15.0, start=begin)
    if peer is not None:
        peers.wait_for(peer, silent)
    early = got = early_answer(cmd, WAIT_SETTLE_S)
    if early is None:
        stops.stop(kind)
        got = early_answer(cmd, ANSWER_BOUND_S)
    stops.back(kind)
    want = (str(number), LINE_ID, "14,1")
    result = "ok" if got == want else "FAILED"
    print("%s, %s: %r -> %r %s" % (kind, name, line[-60:], got, result))
    if result == "ok":
        return []
    if early is not None:
        return ["%s, %s did not wait: answered %r" % (kind, name, early)]
    return ["%s, %s answered %r, not %r" % (kind, name, got, want)]


# The text ports, each with a client of its own.
TEXT_PORTS = (8080, 8060, 8065)
# DI 9 pauses on its rise and resumes on its fall; DI 10 is the stop input.
PAUSE_RESUME_FUNCTION, PAUSE_DI = 8, 9
STOP_FUNCTION, STOP_DI = 7, 10
RESUME_ID = 104
BLOCKED = (500, "cmd:0:robot errcode:31")
DONE = (LINE_ID, "1")
# The answers of a line and of a RESUME, and of both while the e-stop stands.
RUNS = (DONE, (RESUME_ID, "1"))
HELD = (BLOCKED, BLOCKED)


# The Modbus slave's function coil that stops a running program or line.
STOP_COIL = 503


class CoilWriter:
    """A Modbus TCP master of the slave on 502 that writes single coils."""

    def __init__(self):
        self.sock = wait_until(lambda: connected_to(502), 30.0, "no Modbus slave on 502")
        self.tid = 0

    def close(self):
        self.sock.close()

    def write(self, coil, on):
        self.tid += 1
        pdu = struct.pack(">BHH", 5, coil, 0xFF00 if on else 0)
        self.sock.sendall(struct.pack(">HHHB", self.tid, 0, len(pdu) + 1, 1) + pdu)
        got = b""
        while len(got) < 12:
            data = self.sock.recv(12 - len(got))
            check(data, "the Modbus slave closed the connection")
            got += data
        check(got[7:] == pdu, "coil %d not written: %r" % (coil, got))


def connected_to(port):
    try:
        return socket.create_connection(("127.0.0.1", port), timeout=ANSWER_BOUND_S)
    except OSError:
        return None


def cabinet_input(di):
    return lambda r: bool(r["cl_dgt_input_h"] & (1 << (di - 8)))


def connected(port):
    try:
        return CommandClient(port)
    except OSError:
        return None


def own_answers(clients, number, wants):
    """Two rounds of a line and a RESUME from each port's client, the RESUME
    queued behind any request of the controller's own that waits: the first
    answer each reads is its own, under its own head; the failures in a
    list. An answer under another head is read past, so that the next row
    starts even."""
    failed = []
    for round_ in (1, 2):
        for port, client in clients.items():
            for (text, cmd_id), want, kind in zip((("x = 1", LINE_ID), ("RESUME", RESUME_ID)), wants, "lr"):
                head = "%d%d%d%s" % (port, number, round_, kind)
                got = client.call(text, cmd_id, head=head, timeout=ANSWER_BOUND_S)
                while got[0] != head:
                    failed.append("port %d: %r came unasked before the answer to %s" % (port, got, head))
                    got = client.reply(ANSWER_BOUND_S)
                if got != (head,) + want:
                    failed.append("port %d, %s: answered %r, not %r" % (port, head, got, (head,) + want))
    return failed


def unasked(root, rpc, states, cmd):
    """Each input that raises a request of the controller's own, with a
    client on each text port: after the input's effect shows, each client's
    next lines are answered their own answers first."""
    cmd.close()
    clients = {}
    failed = []
    with SimDevices(os.path.join(root, SIM_DEVICES_SOCKET.lstrip("/"))) as sim:
        try:
            for port in TEXT_PORTS:
                clients[port] = wait_until(lambda: connected(port), 30.0, "port %d did not open" % port)
            setting(clients[8080], "SetDIConfig(%d,%d,%d,0,0,0,0,0)" % (ESTOP_FUNCTION, PAUSE_RESUME_FUNCTION,
                                                                      STOP_FUNCTION))

            def press(di, on):
                def act():
                    begin = states.count()
                    sim.ok("DI %d %d" % (di, on))
                    shown = cabinet_input(di)
                    states.wait_for(lambda r: shown(r) == bool(on), 15.0, start=begin)
                return act

            def stop_coil():
                # A line waits on 8065; the coil's STOP cuts it: its own answer.
                setting(clients[8080], "SetDOConfig(%d,0,0,0,0,0,0,0)" % RUNNING_FUNCTION)
                begin = states.count()
                clients[8065].send("WaitMs(60000)", LINE_ID, head="65000")
                states.wait_for(running, 15.0, start=begin)
                coils = CoilWriter()
                try:
                    coils.write(STOP_COIL, True)
                    got = clients[8065].reply(ANSWER_BOUND_S)
                    coils.write(STOP_COIL, False)
                finally:
                    coils.close()
                check(got == ("65000", LINE_ID, "14,1"), "the waiting line answered %r" % (got,))
                states.wait_for(lambda r: not running(r), 15.0, start=states.count())

            def resume():
                check(rpc.ProgramResume() == 0, "ProgramResume refused")

            def estop():
                press(BLOCK_DI, 1)()
                # The task cycle blocks command processing on the held input.
                answer_until(clients[8080], "10", ("10",) + BLOCKED, ("10",) + DONE)

            def estop_release():
                press(BLOCK_DI, 0)()
                check(rpc.ResetAllError() == 0, "ResetAllError refused")
                answer_until(clients[8080], "13", ("13",) + DONE, ("13",) + BLOCKED)

            rows = [("the pause input pressed", press(PAUSE_DI, 1), RUNS),
                    ("the pause input let go", press(PAUSE_DI, 0), RUNS),
                    ("the stop input pressed", press(STOP_DI, 1), RUNS),
                    ("the stop input let go", press(STOP_DI, 0), RUNS),
                    ("the stop coil", stop_coil, RUNS),
                    ("ProgramResume", resume, RUNS),
                    ("the e-stop input pressed", estop, HELD),
                    ("the e-stop input released and reset", estop_release, RUNS)]
            for number, (what, act, want) in enumerate(rows, start=1):
                act()
                row = own_answers(clients, number, want)
                print("%s: %s" % (what, "ok" if not row else "FAILED"))
                failed += ["%s: %s" % (what, f) for f in row]
            setting(clients[8080], "SetDIConfig(0,0,0,0,0,0,0,0)")
            setting(clients[8080], "SetDOConfig(0,0,0,0,0,0,0,0)")
        finally:
            close_all(*clients.values())
    check(not failed, "\n".join(failed))


def more_args(parser):
    parser.add_argument("--part", choices=("answers", "waits", "unasked"), default="answers")


def body(args):
    sim = {"extra_env": {"ROBOT_SIM_DEVICES": SIM_DEVICES_SOCKET}}
    if args.part in ("waits", "unasked"):
        on_root(args, args.part, cut_waits if args.part == "waits" else unasked, **sim)
        return
    # Every part runs, so that one run tells each part's failures.
    failed = []
    for name, steps, options in (
            ("plain", own_errors(alarm=False), {}),
            ("alarm", own_errors(alarm=True), {"configure": plane_above_everything}),
            ("blocked", one_refusal, sim)):
        try:
            on_root(args, name, steps, **options)
        except AssertionError as e:
            failed.append(str(e))
    check(not failed, "\n".join(failed))


if __name__ == "__main__":
    sys.exit(run_script(body, more_args))
