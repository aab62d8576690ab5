#!/usr/bin/env python3
"""A move asked right after a stop answers the same every time. robotctl
runs on a temporary root with its simulated devices. With nothing running,
a StopMotion is answered once the task cycle took its requests, and that
cycle lifts the block the stop set: a MoveJ, then a MoveL, asked over
XML-RPC on the answer's heels, with no reset between, each go to their
target (2 degrees of joint 1) and answer success, row after row: after a
stop at rest, one that cut a move, and one that met the task cycle held a
while (its answer waits for the cycle).

With --case lines, each stop (StopMotion and ProgramStop from a second
XML-RPC client, the STOP frame on 8060) cuts a command line on 8080 that
waits (WaitMs, WaitDI, WaitAI, a Modbus master wait, a socket read), one
that moves (a slow MoveJ) and a program that waits: the stop answers
success only once the line has ended: the line answers "14,1" once (under
the STOP frame that answer is already there when the stop's comes), and a
blocking MoveJ asked over XML-RPC on the stop's answer goes to its target
and answers success.
"""

import os
import socket
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocking_moves import ANSWER_BOUND_S, CUT_DEG, SPEED, URL, build_move, off, run_in_cell  # noqa: E402
from orderly_stop_waits import SOCKET_WAITS, WAITS, SocketPeers  # noqa: E402
from robotclient import CommandClient, check, run_script, wait_until  # noqa: E402

ROWS = 4
# Shorter than the second the stop waits for the task cycle.
HOLD_MS = 300
MOVE_DEG = 2.0
KINDS = (("MoveJ", 30.0), ("MoveL", 50.0))


def moves_after_stop(cell, label, failed):
    """A MoveJ and a MoveL, then the two again, on a StopMotion's heels."""
    rpc = cell.rpc
    # The first waits for the frames to show the arm standing after the
    # stop; each one after it begins where the cell saw the one before
    # settle: settled once, not twice.
    cell.standing = None
    for n, (kind, speed) in enumerate(KINDS + KINDS):
        here = cell.take_standing()
        move = build_move(kind, rpc, here, cell.toward_home(here, MOVE_DEG), speed=speed)
        got = move.wait(rpc)
        at = cell.settle()
        problems = []
        if got != 0:
            problems.append("answered %r, error %r" % (got, rpc.GetRobotErrorCode()))
        if off(at, move.target) > cell.done_range:
            problems.append("the arm stands %.4f degrees from its target" % off(at, move.target))
        print("%s, move %d (%s): %r, the arm %.4f degrees from its target%s" % (
            label, n, kind, got, off(at, move.target), ", FAILED: " + "; ".join(problems) if problems else ""))
        if problems:
            failed.append("%s, move %d (%s): %s" % (label, n, kind, "; ".join(problems)))
            cell.standing = None  # the recovery reads the arm afresh
            cell.ready()


def cut_by_stop(cell):
    """A slow blocking MoveJ on its way, cut by a StopMotion."""
    here = cell.take_standing()
    move = build_move("MoveJ", cell.rpc, here, cell.toward_home(here, CUT_DEG * 4), speed=5.0)
    out = {}
    thread = threading.Thread(target=lambda: out.update(answer=move.wait(xmlrpc.client.ServerProxy(URL))),
                              daemon=True)
    begin = cell.states.count()
    thread.start()
    cell.states.wait_for(lambda r: off(r["jt_cur_pos"], here) > CUT_DEG, ANSWER_BOUND_S, start=begin)
    check(cell.rpc.StopMotion() == 0, "StopMotion refused")
    thread.join(ANSWER_BOUND_S)
    check(out.get("answer") == 14, "the cut MoveJ answered %r" % (out.get("answer"),))


# -- a stop of a waiting or moving line, or of a program ----------------------

LINE_ID, LINE_HEAD = 377, "31"
STOP_ID, STOP_HEAD = 102, "32"
STOPPED_LINE = (LINE_HEAD, LINE_ID, "14,1")
PROGRAM_PATH = "/usr/local/etc/web/file/user/stop_then_move.lua"
# DO 8 with the function that shows a running program or command line.
RUNNING_FUNCTION, RUNNING_DO = 18, 8
# How long a waiting line or program must still wait, once it runs, before
# the stop; and how long no second answer of a stopped line may come.
WAIT_SETTLE_S, SECOND_ANSWER_S = 0.3, 0.5
# The move on the stop's answer: joint 1 by half a degree, as a client nudges
# the arm; after a cut MoveJ, back to where that one began.
NUDGE_DEG = 0.5
STOPS = ("StopMotion", "ProgramStop", "STOP frame")
# The work each stop cuts: a line that waits in a built-in (its socket peer,
# as orderly_stop_waits.py has it), a line that moves, a program that waits.
WORKS = (("WaitMs", WAITS["WaitMs"], None), ("WaitDI", WAITS["WaitDI"], None), ("WaitAI", WAITS["WaitAI"], None),
         ("ModbusMasterWaitDI", WAITS["ModbusMasterWaitDI"], None),
         ("SocketReadString",) + SOCKET_WAITS["SocketReadString"], ("MoveJ", None, None),
         ("program", WAITS["WaitMs"], None))


def running(record):
    return record["cl_dgt_output_h"] & (1 << (RUNNING_DO - 8))


def buffered_reply(cmd):
    """A reply that is already there, or None: on loopback an answer sent
    before now lies in the socket's buffer."""
    cmd.sock.setblocking(False)
    try:
        while True:
            got = cmd._take()
            if got is not None:
                return got
            try:
                data = cmd.sock.recv(65536)
            except BlockingIOError:
                return None
            if not data:
                raise ConnectionError("command port closed")
            cmd.pending += data
    finally:
        cmd.sock.settimeout(5.0)


def no_answer_within(cmd, seconds):
    try:
        return cmd.reply(seconds)
    except TimeoutError:
        return None


class LineStops:
    """The cell with the stops' clients: the STOP frame's connection on 8060
    and the socket waits' peers."""

    def __init__(self, cell):
        self.cell = cell
        self.web = CommandClient(port=8060)
        self.peers = SocketPeers()
        cell.setting("SetDOConfig(%d,0,0,0,0,0,0,0)" % RUNNING_FUNCTION)

    def close(self):
        self.peers.close()
        self.web.close()

    def start(self, work, line, peer):
        """Starts the work and returns, once it runs and waits, the move to
        ask on the stop's answer."""
        cell, states = self.cell, self.cell.states
        states.wait_for(lambda r: not running(r), 15.0, start=states.count())
        here = cell.take_standing()
        begin = states.count()
        if work == "MoveJ":
            cut = build_move("MoveJ", cell.rpc, here, cell.toward_home(here), speed=SPEED["MoveJ"] / 3)
            cell.cmd.send(cut.lua, LINE_ID, head=LINE_HEAD)
            states.wait_for(lambda r: off(r["jt_cur_pos"], here) > CUT_DEG, ANSWER_BOUND_S, start=begin)
            return build_move("MoveJ", cell.rpc, here, 0.0, speed=30.0)
        after = build_move("MoveJ", cell.rpc, here, cell.toward_home(here, NUDGE_DEG), speed=30.0)
        if work == "program":
            with open(os.path.join(cell.args.root, PROGRAM_PATH.lstrip("/")), "w") as f:
                f.write(line + "\n")
            check(cell.rpc.ProgramLoad(PROGRAM_PATH) == 0, "ProgramLoad refused")
            check(cell.rpc.ProgramRun() == 0, "ProgramRun refused")
        else:
            silent = self.peers.silent()
            cell.cmd.send(line, LINE_ID, head=LINE_HEAD)
            if peer is not None:
                self.peers.wait_for(peer, silent)
        states.wait_for(running, 15.0, start=begin)
        early = no_answer_within(cell.cmd, WAIT_SETTLE_S)
        check(early is None, "the %s did not wait: answered %r" % (work, early))
        if work == "program":
            check(cell.rpc.GetProgramState() == [0, 2], "the program does not run")
        return after

    def stop(self, kind):
        if kind != "STOP frame":
            return getattr(self.cell.rpc, kind)()
        # The web channel also gets the answers of what other clients ask
        # the controller to do (a ProgramRun's START): the STOP's is the one
        # under its head and id.
        while buffered_reply(self.web) is not None:
            pass
        self.web.send("STOP", STOP_ID, head=STOP_HEAD)
        deadline = time.monotonic() + ANSWER_BOUND_S
        while True:
            got = self.web.reply(max(deadline - time.monotonic(), 0.01))
            if got[:2] == (STOP_HEAD, STOP_ID):
                return got


def line_row(stops, kind, work, line, peer):
    """One row: its problems, as a list."""
    cell = stops.cell
    after = stops.start(work, line, peer)
    began = time.monotonic()
    answer = stops.stop(kind)
    took = time.monotonic() - began
    seen = buffered_reply(cell.cmd)
    got = after.wait(cell.rpc)
    at = cell.settle()
    problems = []
    if answer != (0 if kind != "STOP frame" else (STOP_HEAD, STOP_ID, "1")):
        problems.append("the stop answered %r" % (answer,))
    if got != 0:
        problems.append("the MoveJ on its answer answered %r, error %r" % (got, cell.rpc.GetRobotErrorCode()))
    if off(at, after.target) > cell.done_range:
        problems.append("the arm stands %.4f degrees from the MoveJ's target" % off(at, after.target))
    if work != "program":
        # The STOP frame's answer follows the line's on the one path of the
        # answers; an XML-RPC answer goes its own way, and the line's may
        # still be on its path to 8080.
        late = no_answer_within(cell.cmd, ANSWER_BOUND_S) if seen is None else None
        if kind == "STOP frame" and seen != STOPPED_LINE:
            problems.append("the line's answer on the stop's was %r (later %r), not %r" % (seen, late, STOPPED_LINE))
        elif (seen or late) != STOPPED_LINE:
            problems.append("the line answered %r, not %r" % (seen or late, STOPPED_LINE))
        more = no_answer_within(cell.cmd, SECOND_ANSWER_S)
        if more is not None:
            problems.append("the line answered again: %r" % (more,))
    else:
        wait_until(lambda: cell.rpc.GetProgramState()[1] == 1, ANSWER_BOUND_S, "the program still runs")
    print("%s, %s: the stop answered %r in %.3f s, the line's answer %r, the MoveJ %r%s" % (
        kind, work, answer, took, seen, got, ", FAILED: " + "; ".join(problems) if problems else ""))
    return ["%s, %s: %s" % (kind, work, "; ".join(problems))] if problems else []


def lines_case(cell, args):
    stops = LineStops(cell)
    failed = []
    try:
        for kind in args.stops.split(","):
            for work, line, peer in WORKS:
                # A row that passed left the arm standing at its MoveJ's
                # target, as the cell saw it settle, with nothing running:
                # the next one begins there. Only a failed row needs the
                # recovery, which reads the arm afresh.
                try:
                    problems = line_row(stops, kind, work, line, peer)
                except (AssertionError, TimeoutError, ConnectionError, socket.error) as e:
                    problems = ["%s, %s: %s" % (kind, work, e)]
                    print("%s, %s: FAILED: %s" % (kind, work, e))
                    cell.rpc.StopMotion()
                    while no_answer_within(cell.cmd, 1.0) is not None:
                        pass
                if problems:
                    failed += problems
                    cell.standing = None
                    cell.ready()
    finally:
        stops.close()
    check(not failed, "rows that failed:\n" + "\n".join(failed))


def stop_rows(cell, args):
    failed = []
    for row in range(ROWS):
        check(cell.rpc.StopMotion() == 0, "StopMotion refused")
        moves_after_stop(cell, "row %d, at rest" % row, failed)
        # The task cycle held for less than the stop waits for it: the
        # answer comes once the cycle took the stop.
        cell.sim.ok("HOLD %d" % HOLD_MS)
        check(cell.rpc.StopMotion() == 0, "StopMotion with the cycle held %d ms refused" % HOLD_MS)
        moves_after_stop(cell, "row %d, the cycle held" % row, failed)
        cut_by_stop(cell)
        moves_after_stop(cell, "row %d, after a cut" % row, failed)
    check(not failed, "moves after a StopMotion that failed:\n" + "\n".join(failed))


def options(parser):
    parser.add_argument("--case", choices=("rows", "lines"), default="rows")
    parser.add_argument("--stops", default=",".join(STOPS), help="the stops of the lines case, by name")


CASES = {"rows": stop_rows, "lines": lines_case}


if __name__ == "__main__":
    sys.exit(run_script(lambda args: run_in_cell(CASES, args), options))
