#!/usr/bin/env python3
"""An orderly stop while a command line waits, through the ports: robotctl
on a temporary root, one line on 8080 that waits in the built-in named by
--wait and one more line queued behind it (with --in-program, a program of
that one line started by ProgramRun). Once the line runs (DO 8, configured
to show a running program or command line, is on in the state frames) and
still waits, the stop comes: SIGTERM, or with --shutdown ShutDownRobotOS
from Python's XML-RPC client. The waiting line answers 14 and the line it
reached ("14,1"), the queued one 14 and line 0 ("14,0"), and robotctl ends
with exit 0 within its stop time: its log never says that a program or line
still ran when the stop's bound was out. A socket wait has its peer on
127.0.0.1 (SocketPeers): a listener of the line's own that nobody calls, a
client of it that never sends, or a server the line opens that never sends
nor reads."""

import os
import signal
import socket
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import (CommandClient, Controller, StateReader, check, close_all, log_text, run_script,  # noqa: E402
                         wait_until)
from shutdown_os import fake_tools  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
LINE_ID = 377
PROGRAM_PATH = "/usr/local/etc/web/file/user/wait.lua"
# Each line waits for what never comes on the default cell: no Modbus
# master is configured, DI 0 and tool DI 1 stay low, AI 0 and tool AI 0
# below their top, no CNC, conveyor trigger, wire
# search or Modbus master client is there. The external-axis homing wait
# needs an axis the default cell does not have (TractorHoming refuses 106),
# the welding waits an arc that answers.
WAITS = {
    "ModbusMasterWaitDI": "ModbusMasterWaitDI(0,0,1,0)",
    "ModbusMasterWaitAI": "ModbusMasterWaitAI(0,0,0,100,0)",
    "WaitMs": "WaitMs(600000)",
    "WaitDI": "WaitDI(0,1,600000,0)",
    "WaitAI": "WaitAI(0,0,4095,600000,0)",
    "WaitToolDI": "WaitToolDI(1,1,600000,0)",
    "WaitToolAI": "WaitToolAI(0,0,4095,600000,0)",
    "CNCWaitRunningState": "CNCWaitRunningState(1,-1,0)",
    "ConveyorComDetect": "ConveyorComDetect(600000)",
    "WireSearchWait": "WireSearchWait(\"REF3\")",
    "ModbusSlaveCreate": "ModbusSlaveCreate(\"127.0.0.1\",1502,1)",
    "ModbusSlaveWaitDI": "ModbusSlaveWaitDI(0,1,600000)",
}

# The line's own listener, the test's silent server and one that closes
# each connection at once.
LINE_LISTENER, SILENT_PEER, CLOSING_PEER = 15601, 15602, 15603
# More than the loopback buffers of both ends hold, so that the send blocks,
# made of 1 MiB pieces: a string of single bytes took seconds on a loaded
# machine, and the stop came before the send.
BIG = "string.rep(string.rep('x',1048576),32)"
LISTEN = "SocketServerListen(%d) " % LINE_LISTENER
OPEN = "SocketOpen('127.0.0.1',%d,'socket_0') " % SILENT_PEER
# Each socket wait with the peer it waits on: "nobody" (the line listens, no
# one calls), "client" (the test calls the line's listener and stays
# silent), "server" (the line opens the test's silent server).
SOCKET_WAITS = {
    "SocketServerAccept": (LISTEN + "SocketServerAccept()", "nobody"),
    "SocketServerReadString": (LISTEN + "SocketServerReadString(SocketServerAccept(),600)", "client"),
    "SocketServerSendString": (LISTEN + "SocketServerSendString(%s,SocketServerAccept(),1)" % BIG, "client"),
    "SocketReadString": (OPEN + "SocketReadString('socket_0',600)", "server"),
    "SocketReadAsciiFloat": (OPEN + "SocketReadAsciiFloat(2,'socket_0',600)", "server"),
    "SocketSendString": (OPEN + "SocketSendString(%s,'socket_0',1)" % BIG, "server"),
}
WAITS.update({name: line for name, (line, _) in SOCKET_WAITS.items()})
# DO 8 with the function that shows a running program or command line.
RUNNING_FUNCTION, RUNNING_DO = 18, 8
# How long the line must still wait, once it runs, before the stop: each
# wait blocks for minutes, and an answer within this time says it did not.
# A socket wait, once its peer is reached, still has its blocking call to
# make, which follows within microseconds.
WAITING_S, SOCKET_WAITING_S = 0.3, 0.5
# Bounds that only keep a lost answer or a hung robotctl from hanging the
# test; robotctl's own bound is the log check.
ANSWER_BOUND_S = 20.0
EXIT_BOUND_S = 30.0
STILL_RUNS = "still runs"


def listening(port):
    """Whether a socket listens on the port (in this network namespace)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except FileNotFoundError:
            continue
        for row in rows:
            fields = row.split()
            if int(fields[1].rsplit(":", 1)[1], 16) == port and fields[3] == "0A":
                return True
    return False


class SocketPeers:
    """The peers of the socket waits on 127.0.0.1: SILENT_PEER lets the line
    in and then neither reads nor writes, CLOSING_PEER closes each
    connection at once, and call_line() calls the line's listener once it
    listens and stays silent. Every silent connection stays open until
    close()."""

    def __init__(self):
        self.done = threading.Event()
        self.lock = threading.Lock()
        self.held = []
        self.threads = []
        self.servers = []
        for port, keep in ((SILENT_PEER, True), (CLOSING_PEER, False)):
            server = socket.socket()
            server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            server.bind(("127.0.0.1", port))
            server.listen(4)
            server.settimeout(0.05)
            self.servers.append(server)
            self._start(self._serve, server, keep)

    def _start(self, target, *args):
        thread = threading.Thread(target=target, args=args, daemon=True)
        thread.start()
        self.threads.append(thread)

    def _hold(self, conn):
        with self.lock:
            self.held.append(conn)

    def _serve(self, server, keep):
        while not self.done.is_set():
            try:
                conn, _ = server.accept()
            except socket.timeout:
                continue
            if keep:
                self._hold(conn)
            else:
                conn.close()

    def _call(self):
        while not self.done.is_set():
            conn = socket.socket()
            try:
                conn.connect(("127.0.0.1", LINE_LISTENER))
            except ConnectionRefusedError:
                conn.close()
                self.done.wait(0.02)  # the line has not listened yet
                continue
            self._hold(conn)
            return

    def call_line(self):
        self._start(self._call)

    def silent(self):
        """How many silent connections the peers have had."""
        with self.lock:
            return len(self.held)

    def wait_for(self, kind, before, bound=15.0):
        """Until the line reaches its peer of kind, with `before` silent
        connections before the line was sent."""
        if kind == "nobody":
            wait_until(lambda: listening(LINE_LISTENER), bound, "the line never listened on %d" % LINE_LISTENER)
        else:
            wait_until(lambda: self.silent() > before, bound, "the line never reached its %s peer" % kind)

    def close(self):
        self.done.set()
        for thread in self.threads:
            thread.join()
        for conn in self.servers + self.held:
            conn.close()


def more_args(parser):
    parser.add_argument("--wait", choices=sorted(WAITS), required=True)
    parser.add_argument("--shutdown", action="store_true", help="stop by ShutDownRobotOS, not SIGTERM")
    parser.add_argument("--in-program", action="store_true", help="wait in a program, not a command line")


def answers(cmd, heads):
    """The answer text of each message head; one answered twice, or not
    within the bound, fails."""
    got = {}
    deadline = time.monotonic() + ANSWER_BOUND_S
    while len(got) < len(heads):
        try:
            head, cmd_id, text = cmd.reply(max(deadline - time.monotonic(), 0.01))
        except TimeoutError:
            raise AssertionError("no answer for %r after the stop (answered: %r)" % (sorted(set(heads) - set(got)), got))
        check(head in heads and head not in got, "unexpected answer %r (so far %r)" % ((head, cmd_id, text), got))
        got[head] = (cmd_id, text)
    return got


def shows_running(record):
    return record["cl_dgt_output_h"] & (1 << (RUNNING_DO - 8))


def running(states, begin):
    states.wait_for(shows_running, 15.0, start=begin)


def start_line(cmd, states, line, reached=None):
    """The waiting line (head 1) and one queued behind it (head 2); returns
    once the first runs, has done reached() when given, and still waits."""
    begin = states.count()
    cmd.send(line, LINE_ID, head="1")
    cmd.send("WaitMs(1)", LINE_ID, head="2")
    running(states, begin)
    if reached is not None:
        reached()
    try:
        early = cmd.reply(WAITING_S if reached is None else SOCKET_WAITING_S)
    except TimeoutError:
        early = None
    check(early is None, "%s did not wait: answered %r" % (line, early))


def start_program(args, rpc, states, line):
    """A program of the one waiting line, started through XML-RPC; returns
    once it runs and still waits."""
    with open(os.path.join(args.root, PROGRAM_PATH.lstrip("/")), "w") as f:
        f.write(line + "\n")
    check(rpc.ProgramLoad(PROGRAM_PATH) == 0, "ProgramLoad refused")
    begin = states.count()
    check(rpc.ProgramRun() == 0, "ProgramRun refused")
    running(states, begin)
    deadline = time.monotonic() + WAITING_S
    while time.monotonic() < deadline:
        got = rpc.GetProgramState()
        check(got == [0, 2], "the program %r did not wait: program state %r" % (line, got))
        time.sleep(0.1)


def body(args):
    line = WAITS[args.wait]
    # The shipped setting names robotctl's own stop; fake halt tools first on
    # the PATH keep the host's own from ever running.
    tools = fake_tools(args.workdir)
    ctl = Controller(args.program, args.source, args.root, args.workdir,
                     extra_env={"PATH": tools + os.pathsep + os.environ.get("PATH", "")})
    cmd = states = peers = None
    try:
        for port in (20003, 8080, 8081):
            ctl.wait_port(port)
        reached = None
        if args.wait in SOCKET_WAITS:
            peers = SocketPeers()
            kind = SOCKET_WAITS[args.wait][1]
            if kind == "client":
                peers.call_line()
            reached = lambda: peers.wait_for(kind, 0)  # noqa: E731
        states = StateReader(load_decoder(args.source))
        cmd = CommandClient()
        rpc = xmlrpc.client.ServerProxy(URL)
        check(rpc.ResetAllError() == 0, "ResetAllError refused")
        check(rpc.RobotEnable(1) == 0, "RobotEnable refused")
        check(rpc.Mode(0) == 0, "Mode(0) refused")
        got = cmd.call("SetDOConfig(%d,0,0,0,0,0,0,0)" % RUNNING_FUNCTION, LINE_ID, head="9", timeout=ANSWER_BOUND_S)
        check(got == ("9", LINE_ID, "1"), "SetDOConfig answered %r" % (got,))
        # The output shows the SetDOConfig line itself while it runs: first
        # seen off, so that the waiting line's start is not taken from it.
        states.wait_for(lambda r: not shows_running(r), 15.0, start=states.count())
        if args.in_program:
            start_program(args, rpc, states, line)
        else:
            start_line(cmd, states, line, reached)
        if args.shutdown:
            check(rpc.ShutDownRobotOS() == 0, "ShutDownRobotOS refused")
        else:
            ctl.proc.send_signal(signal.SIGTERM)
        stopped = time.monotonic()
        if not args.in_program:
            got = answers(cmd, ["1", "2"])
            print("%s: answered %r %.2f s after the stop" % (line, got, time.monotonic() - stopped))
            check(got == {"1": (LINE_ID, "14,1"), "2": (LINE_ID, "14,0")}, "%s: answered %r" % (line, got))
        try:
            code = ctl.proc.wait(EXIT_BOUND_S)
        except Exception:
            raise AssertionError("robotctl still runs %.0f s after the stop under %s" % (EXIT_BOUND_S, line))
        print("%s: robotctl ended %.2f s after the stop" % (line, time.monotonic() - stopped))
        check(code == 0, "robotctl ended with %r" % (code,))
        text = log_text(args.root)
        check("shutdown done" in text, "the stop did not finish")
        late = [entry for entry in text.splitlines() if STILL_RUNS in entry]
        check(late == [], "a line outlasted the stop's bound: %r" % late)
        called = [n for n in os.listdir(tools) if n.endswith(".called")]
        check(not called, "the host's shutdown tools were run: %r" % called)
    finally:
        close_all(cmd, states)
        if peers is not None:
            peers.close()
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body, more_args))
