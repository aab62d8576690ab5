#!/usr/bin/env python3
"""A random sequence of many clients and faults, drawn from a seed. robotctl
runs on a temporary root with its simulated devices; the clients are two
XML-RPC movers (Python's xmlrpc.client), command lines on 8080 and on 8060
(raw sockets) and a program run through the program API, beside an operator
that pauses and resumes, changes the speed, stops (StopMotion, ProgramStop,
the STOP frame on 8065), disables and enables, switches the mode, resets,
pulses the e-stop input and sends a drive off the bus and back. The movers
draw moves of every kind: MoveJ (blocking and queued), MoveL, MoveC,
Circle, the joint spline, B-spline and line-circle blocks, jogs and servo
streams. Steps go out with gaps of 0-50 ms; a client busy with a step takes
its next one once done.

The sequence comes in segments, each closed by the recovery the README
gives (ResetAllError, RobotEnable(1), Mode(0)) once every client is done;
after each one:
  - a blocking MoveJ answers 0 with the arm at its target, a command line
    answers "1" and a one-line program runs to its end;
  - every blocking move that answered 0 (a command line "1", a program that
    ran past its move) had the arm at its target before its answer, as the
    real-time packets of 20004 show it;
  - a blocking move that answered otherwise met a disturbance (a stop, a
    disable, the e-stop, a drive off the bus, a mode change, an error, or
    another client's jog, stream, path block or program);
  - no error code stood that the segment did not cause, and the controller
    logged no set-point step over its per-cycle limit (overJointVel,
    overTransVel);
  - every command line was answered exactly once, on its own connection,
    and nothing came unasked;
  - no call went past its time limit.

--seed N draws the sequence (--seed random draws the seed and prints it);
--steps FILE replays a sequence saved as JSON; --shrink drops steps from a
failing sequence while the same failure persists and prints the shortest.
"""

import json
import os
import random
import re
import socket
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blocking_moves import (ESTOP_DI, EXAXIS, OFFSET, Cell, build_move, off, table)  # noqa: E402
from moving_frames import RealtimeReader  # noqa: E402
from robotclient import CommandClient, check, log_text, run_script, wait_settled, wait_until  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
PROGRAM_PATH = "/usr/local/etc/web/file/user/random_sequence.lua"
ORACLE_PROGRAM_PATH = "/usr/local/etc/web/file/user/random_oracle.lua"
LINE_ID, STOP_ID, PAUSE_ID, RESUME_ID, LUA_ERROR_ID = 201, 102, 103, 104, 500
DRIVE = 3
# Every call's time limit: a move here takes a few seconds at most, even at
# the lowest speed drawn; past the limit the call counts as hung.
CALL_LIMIT_S = 60.0
# A client still busy this long after the segment's last step hangs.
IDLE_LIMIT_S = 90.0
# The packets show the arm up to a send and the drives' lag later than the
# answer that its arrival gave: a window of the controller's own sampling
# times (each packet's robotCurTime), not of when this script read them.
ANSWER_SLACK_S = 0.3
# Joint 1 stays within this of where the arm started.
RANGE_DEG = 25.0
MOVERS = ("rpc1", "rpc2", "line80", "line60", "program")
RPC_KINDS = ("MoveJ", "MoveJ queued", "MoveL", "MoveC", "Circle", "SplineEnd", "NewSplineEnd", "LineCircleEnd",
             "jog", "servo")
TEXT_KINDS = ("MoveJ", "MoveJ queued", "MoveL", "MoveC", "Circle", "SplineEnd", "NewSplineEnd", "LineCircleEnd")
OPERATOR = (("pause", 3), ("resume", 3), ("speed", 3), ("StopMotion", 2), ("ProgramStop", 1), ("STOP frame", 1),
            ("PAUSE frame", 1), ("RESUME frame", 1), ("disable", 1), ("enable", 1), ("mode", 1), ("reset", 2),
            ("e-stop", 1), ("drive", 1))
# What excuses a blocking move's answer other than 0 when it overlaps it.
DISTURBING = {"StopMotion", "ProgramStop", "STOP frame", "disable", "mode", "e-stop", "drive", "jog", "servo",
              "block", "program", "error"}
# Disturbances that stand past their own step, and the steps that end them
# (the recovery ends them all).
LASTING = {"disable", "e-stop", "drive"}
LASTING_UNTIL = {"enable": {"disable"}, "reset": {"e-stop", "drive"}}
# Error codes a segment may cause, by the step that causes them: 5 and 11
# a drive off the bus; a path whose points were drawn where the arm stood
# while another client's move ran beside it: 1/15 a new-spline block whose
# first point is no longer where the arm stands, 1/5 an arc or circle start
# come too near its middle point, 1/6 and 1/7 a circle's points so.
CAUSED_BY = {"drive": lambda main, sub: main in (5, 11),
             "moved under NewSplineEnd": lambda main, sub: (main, sub) == (1, 15),
             "moved under LineCircleEnd": lambda main, sub: (main, sub) == (1, 15),
             "moved under MoveC": lambda main, sub: (main, sub) == (1, 5),
             "moved under Circle": lambda main, sub: (main, sub) in ((1, 5), (1, 6), (1, 7))}


class Timeout(xmlrpc.client.Transport):
    def make_connection(self, host):
        conn = super().make_connection(host)
        conn.timeout = CALL_LIMIT_S
        return conn

    def request(self, host, handler, request_body, verbose=False):
        # A call past its limit names itself and its arguments: the step
        # that made it may have made many.
        try:
            return super().request(host, handler, request_body, verbose)
        except (socket.timeout, TimeoutError):
            params, method = xmlrpc.client.loads(request_body)
            raise TimeoutError("the call %s%s gave no answer in %.0f s" % (
                method, repr(params)[:200], CALL_LIMIT_S))


def proxy():
    return xmlrpc.client.ServerProxy(URL, transport=Timeout())


def moves_arm(what):
    return what.startswith("motion ") or what in ("jog", "servo")


def sysvar_is(rpc, n, value):
    """Whether system variable n holds value. The getter reads a copy that
    a line's write reaches a moment later: it is given a second."""
    deadline = time.monotonic() + 1.0
    while rpc.GetSysVarValue(n)[1] != value:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


# Wall-clock seconds less monotonic ones, taken once: the controller stamps
# its packets with the wall clock, this script times its calls monotonically.
WALL_LESS_MONOTONIC = time.time() - time.monotonic()


def sampled_at(packet):
    """When the controller sampled a real-time packet (its robotCurTime, local
    wall-clock time to the millisecond, the controller being this script's
    child on the same clock and zone), in time.monotonic() seconds."""
    t = packet["robotCurTime"]
    wall = time.mktime((t["year"], t["mouth"], t["day"], t["hour"], t["minute"], t["second"], 0, 0, -1))
    return wall + t["millisecond"] / 1000.0 - WALL_LESS_MONOTONIC


def draw_sequence(seed):
    """The steps of a seed: [client, what, number drawn for it, gap ms],
    segments closed by a "recover" step of the operator."""
    rng = random.Random("%s:sequence" % seed)
    movers = list(MOVERS) if rng.random() < 0.5 else [m for m in MOVERS if m != "rpc2"]
    ops = [n for n, w in OPERATOR for _ in range(w)]
    steps = []
    for _ in range(rng.randint(2, 4)):
        for _ in range(rng.randint(5, 12)):
            who = rng.choice(movers + ["operator"] * 2)
            if who == "operator":
                what = rng.choice(ops)
            else:
                what = rng.choice(RPC_KINDS if who.startswith("rpc") else TEXT_KINDS)
            steps.append([who, what, rng.randint(0, 1 << 30), rng.randint(0, 50)])
        steps.append(["operator", "recover", 0, 0])
    return steps


def show(steps):
    return "\n".join("  %2d %-8s %-14s %10d gap %2d ms" % (i, *s) for i, s in enumerate(steps))


class Failure(Exception):
    def __init__(self, kind, text):
        super().__init__("%s: %s" % (kind, text))
        self.kind = kind


class Run:
    """One sequence on a controller of its own."""

    def __init__(self, args, steps):
        self.args, self.steps = args, steps
        self.lock = threading.Lock()
        self.events = []  # [what, client, begun, ended or None]
        self.failures = []
        self.counts = {}
        self.tag = 0
        self.steps_logged = 0

    # -- the record of what happened --------------------------------------
    def begin(self, what, who, at=None):
        entry = [what, who, time.monotonic() if at is None else at, None]
        with self.lock:
            self.events.append(entry)
        return entry

    def end(self, entry, at=None):
        entry[3] = time.monotonic() if at is None else at

    def fail(self, kind, text):
        with self.lock:
            self.failures.append((kind, text))

    def count(self, what):
        with self.lock:
            self.counts[what] = self.counts.get(what, 0) + 1

    def disturbed(self, who, asked, answered):
        with self.lock:
            for what, by, begun, ended in (e[:4] for e in self.events):
                if what not in DISTURBING or (by == who and what != "error"):
                    continue
                # An error the move raised itself shows in the packets a little
                # after its answer.
                slack = ANSWER_SLACK_S if what == "error" else 0.0
                if begun <= answered + slack and (ended is None or ended >= asked):
                    return True
        return False

    def moved_beside(self, who, asked, answered):
        """Whether another client's step moved the arm while this one ran:
        a new-spline block it breaks is refused alone, answering 94."""
        with self.lock:
            return any(moves_arm(e[0]) and e[1] != who and e[2] <= answered and (e[3] is None or e[3] >= asked)
                       for e in self.events)

    def error_standing(self, code):
        """Whether the packets show error code standing now."""
        with self.lock:
            return any(e[0] == "error" and e[3] is None and len(e) > 4 and e[4] == code for e in self.events)

    def next_tag(self):
        with self.lock:
            self.tag += 1
            return self.tag

    # -- the arm as the packets show it -----------------------------------
    def here(self):
        return list(self.realtime.latest()["jt_cur_pos"])

    def standing(self):
        """Whether the last three packets show the arm still, nothing
        queued and the motion done."""
        last = self.realtime.frames[-3:]
        return len(last) == 3 and all(p["motion_done"] == 1 and p["mc_queue_len"] == 0 and
                                      off(p["jt_cur_pos"], last[0][1]["jt_cur_pos"]) < 1e-6 for _, p in last)

    def toward_home(self, here, deg):
        if here[0] > self.home[0] + RANGE_DEG / 2:
            return -deg
        if here[0] < self.home[0] - RANGE_DEG / 2:
            return deg
        return deg if random.Random(deg).random() < 0.5 else -deg

    def nearest(self, target, begin, answered):
        """How near the packets from index begin on, up to the answer, showed
        the arm to target."""
        near = None
        for _, p in self.realtime.frames[begin:]:
            if sampled_at(p) > answered + ANSWER_SLACK_S:
                break
            d = off(p["jt_cur_pos"], target)
            near = d if near is None else min(near, d)
        return near if near is not None else float("inf")

    def arrived(self, target, begin, answered):
        # The packets of the whole window first. This script may read them
        # long after they were sent (its threads held back on a busy CPU):
        # what counts is when the controller sampled them.
        self.realtime.wait_for(lambda p: sampled_at(p) > answered + ANSWER_SLACK_S, 15.0, start=begin)
        return self.nearest(target, begin, answered) <= self.cell.done_range

    def judge(self, who, kind, target, begin, asked, answered, ok, seen):
        """A blocking move's answer: ok only at its target, otherwise only
        with a disturbance on its way."""
        self.count("%s %s" % (kind, "ok" if ok else "refused"))
        if ok and not self.arrived(target, begin, answered):
            self.fail("answered done away from its target", "%s %s %s answered %s, the arm never within %.3f "
                      "degrees of its target up to %.1f s after the answer (%.4f at the nearest, %.4f now)"
                      % (who, kind, table(target), seen, self.cell.done_range, ANSWER_SLACK_S,
                         self.nearest(target, begin, answered), off(self.here(), target)))
        refused_alone = kind in ("NewSplineEnd", "LineCircleEnd") and re.search(r"\b94\b", seen) is not None
        if refused_alone and self.moved_beside(who, asked, answered):
            return
        if not ok and not self.disturbed(who, asked, answered):
            self.fail("refused undisturbed", "%s %s answered %s with nothing on its way that cuts it" % (
                who, kind, seen))

    # -- the controller ----------------------------------------------------
    def start(self):
        self.cell = Cell(self.args)
        sys.path.insert(0, os.path.join(self.args.source, "scripts"))
        import robotstate  # noqa: E402
        self.realtime = RealtimeReader(robotstate.decode_realtime, robotstate.SIZES["realtime"])
        self.realtime.wait_for(lambda p: True, 10.0)
        self.home = self.here()
        self.lines = {"line80": self.cell.cmd, "line60": CommandClient(8060), "operator": CommandClient(8065)}
        self.base = {k: 1000 * (i + 1) for i, k in enumerate(self.lines)}
        self.number = dict(self.base)
        self.watch = threading.Thread(target=self.watch_errors, daemon=True)
        self.watching = True
        self.watch.start()

    def watch_errors(self):
        """Each error code the packets show, as an event while it stands."""
        seen, entry, index = (0, 0), None, 0
        # The codes shown since the packets last showed none: one shown again
        # once a fault named over it ends (a drive back on the bus) is the
        # error that stood all along, not a new one.
        shown = {}
        while self.watching:
            frames = self.realtime.frames
            while index < len(frames):
                p = frames[index][1]
                index += 1
                code = (p["main_code"], p["sub_code"])
                if code == seen:
                    continue
                # Timed as the controller sampled it, as the arrivals are.
                at = sampled_at(p)
                if entry is not None:
                    self.end(entry, at)
                    entry = None
                if code == (0, 0):
                    shown = {}
                else:
                    entry = self.begin("error", "controller", at)
                    entry.append(code)
                    if code in shown:
                        entry.append(shown[code])
                    else:
                        shown[code] = entry
                seen = code
            time.sleep(0.01)

    def stop(self):
        self.watching = False
        self.watch.join(5)
        for name in ("line60", "operator"):
            self.lines[name].close()
        self.realtime.close()
        self.cell.close()

    # -- command lines ------------------------------------------------------
    def line(self, who, text, cmd_id=LINE_ID):
        """A line on who's connection, its one answer as (id, text)."""
        client = self.lines[who]
        self.number[who] += 1
        number = self.number[who]
        client.send(text, cmd_id, head=str(number))
        deadline = time.monotonic() + CALL_LIMIT_S
        while True:
            try:
                head, got_id, answer = client.reply(max(0.0, deadline - time.monotonic()))
            except TimeoutError:
                raise Failure("hung", "%s: %r gave no answer in %.0f s" % (who, text[:80], CALL_LIMIT_S))
            if head == str(number):
                return got_id, answer
            self.unasked(who, (head, got_id, answer), "while waiting for the answer to %r" % text[:80])

    def unasked(self, who, got, when):
        """An answer no line of who's asked for: one under a number of its
        own answered twice or late, or one under a number it never sent, an
        answer to a request the controller made itself."""
        mine = got[0] is not None and got[0].isdigit() and self.base[who] < int(got[0]) <= self.number[who]
        self.fail("answered twice" if mine else "answered unasked",
                  "%s got %r %s" % (who, got, when))

    def drain(self, who):
        """Whatever came on who's connection with no line waiting."""
        client = self.lines[who]
        try:
            while True:
                self.unasked(who, client.reply(0.2), "with no line waiting")
        except TimeoutError:
            pass

    # -- the movers ----------------------------------------------------------
    def circle(self, rpc, here, speed, text):
        p = list(rpc.GetForwardKin(here)[1:7])
        p1 = [p[0] + 15.0] + p[1:]
        p2 = [p[0] + 7.5, p[1] + 7.5 * 3 ** 0.5] + p[2:]
        j1 = list(rpc.GetInverseKinRef(0, p1, here)[1:7])
        j2 = list(rpc.GetInverseKinRef(0, p2, here)[1:7])
        if text:
            return "Circle(%s,%s,0,0,%g,100,0,0,0,0,%s,%s,0,0,%g,100,0,0,0,0,100,0,0,0,0,0,0,0)" % (
                ",".join("%.6f" % v for v in j1), ",".join("%.6f" % v for v in p1), speed,
                ",".join("%.6f" % v for v in j2), ",".join("%.6f" % v for v in p2), speed)
        return rpc.Circle(j1, p1, [0.0, 0.0, speed, 100.0], EXAXIS, j2, p2, [0.0, 0.0, speed, 100.0], EXAXIS,
                          100.0, 0, OFFSET)

    def mover_step(self, who, what, n, rpc):
        rng = random.Random(n)
        here = self.here()
        delta = self.toward_home(here, rng.uniform(2.0, 8.0))
        speed = rng.uniform(20.0, 60.0)
        begin, asked = len(self.realtime.frames), time.monotonic()
        if what == "jog":
            entry = self.begin("jog", who)
            try:
                started = rpc.StartJOG(0, 1, 1 if delta > 0 else 0, 10.0, 20.0, abs(delta)) == 0
                time.sleep(rng.uniform(0.0, 0.5))  # the jog runs a random while
                rpc.StopJOG(1) if rng.random() < 0.5 else rpc.ImmStopJOG()
                # The jog runs on while it brakes, until the arm stands, and a
                # stop asked before it got under way leaves the arm standing
                # while its cycle still runs: until the state shows it ended.
                since = self.cell.states.count()
                deadline = time.monotonic() + 5.0
                while time.monotonic() < deadline and not (self.standing() and (not started or any(
                        r["jog_status"] != 0 for r in self.cell.states.since(since)))):
                    time.sleep(0.01)
            finally:
                self.end(entry)
            return
        if what == "servo":
            entry = self.begin("servo", who)
            try:
                if rpc.ServoMoveStart() == 0:
                    # The start waits for the arm to stand: the stream is
                    # drawn from where it stands then, as a client streams.
                    here = self.here()
                    t0 = time.monotonic()
                    for k in range(1, 26):
                        target = list(here)
                        target[0] += (0.04 if delta > 0 else -0.04) * k
                        rpc.ServoJ(target, EXAXIS, 0.0, 0.0, 0.008, 0.0, 0.0, k)
                        pause = t0 + k * 0.008 - time.monotonic()
                        if pause > 0:
                            time.sleep(pause)  # the client's own pace
                    rpc.ServoMoveEnd()
            finally:
                self.end(entry)
            return
        motion = self.begin("motion " + what, who)
        # Points drawn while the arm still moves (this client's last move cut
        # by a stop answers before the arm stands) lie where it no longer
        # stands once it does, as beside another client's move.
        moving = None if self.standing() else self.begin("moved under " + what, who)
        try:
            # Its answer, kept beside it: whether it ran or was refused.
            motion.append(self.move_step(who, what, rpc, here, delta, speed, begin, asked))
        finally:
            if moving is not None:
                self.end(moving)
            if what == "MoveJ queued":
                # A queued move's call returns at once while the arm runs on:
                # it moves the arm until the arm stands.
                threading.Thread(target=self.end_when_standing, args=(motion,), daemon=True).start()
            else:
                self.end(motion)

    def end_when_standing(self, entry):
        # Packets sent after the call returned, which show the move queued.
        sent = len(self.realtime.frames) + 3
        deadline = time.monotonic() + CALL_LIMIT_S
        while (len(self.realtime.frames) < sent or not self.standing()) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.end(entry)

    def move_step(self, who, what, rpc, here, delta, speed, begin, asked):
        blocking = what != "MoveJ queued"
        kind = "MoveJ" if what == "MoveJ queued" else what
        text_route = not who.startswith("rpc")
        if kind == "Circle":
            # It ends where it starts: known only when the arm stands.
            target = here if self.standing() else None
            lua = self.circle(rpc, here, speed, True) if text_route else None
            move = None
        else:
            move = build_move(kind, rpc, here, delta, speed=speed, blend=-1.0 if blocking else 0.0)
            target, lua = move.target, move.lua
        block = self.begin("block", who) if kind.endswith("SplineEnd") or kind == "LineCircleEnd" else None
        newspline = self.begin("newspline", who) if kind in ("NewSplineEnd", "LineCircleEnd") else None
        try:
            if who.startswith("rpc"):
                if move is None:
                    got = self.circle(rpc, here, speed, False)
                else:
                    got = 0
                    for call in move.setup:
                        got = call(rpc)
                        if got != 0:
                            break
                    got = move.wait(rpc) if got == 0 else (move.wait(rpc), got)[1]
                ok, seen = got == 0, repr(got)
            elif who == "program":
                ok, seen = self.program(who, lua)
                if ok is None:
                    return None
            else:
                got_id, answer = self.line(who, lua.replace("\n", " "))
                ok, seen = (got_id, answer) == (LINE_ID, "1"), repr((got_id, answer))
        finally:
            for entry in (block, newspline):
                if entry is not None:
                    self.end(entry)
        answered = time.monotonic()
        if not ok:
            # The error a refusal raised may be gone from the packets before
            # they show it (a reset by the operator): read it at once. One the
            # packets already show standing rose before: it is that error,
            # with the time it rose, not a new one.
            code = rpc.GetRobotErrorCode()
            if code[1] != 0 and not self.error_standing((code[1], code[2])):
                entry = self.begin("error", "controller")
                entry.append((code[1], code[2]))
                self.end(entry)
        if blocking and target is not None:
            self.judge(who, what, target, begin, asked, answered, ok, seen)
        else:
            self.count("%s %s" % (what, "queued" if ok else "refused"))
        return ok

    def program(self, who, lua, path=PROGRAM_PATH):
        """The program of lua between two markers: (True, ...) when it ran
        past the move, (False, ...) when it started and stopped before,
        (None, ...) when it was not seen to start."""
        tag = self.next_tag()
        rpc = proxy()
        with open(os.path.join(self.args.root, path.lstrip("/")), "w") as f:
            f.write("SetSysVarValue(7,%d)\n%s\nSetSysVarValue(8,%d)\n" % (tag, lua, tag))
        entry = self.begin("program", who)
        try:
            rpc.ProgramLoad(path)
            run = rpc.ProgramRun()
            deadline = time.monotonic() + 2.0
            # The getter waits for the arm to stand and answers 14 while an
            # error stands: a program whose move was refused at once may have
            # run its first line unseen.
            while True:
                mark = rpc.GetSysVarValue(7)
                if mark[1] == tag:
                    break
                if time.monotonic() > deadline:
                    self.count("program not seen to start (ProgramRun %r, GetSysVarValue %r)" % (run, mark[0]))
                    return None, "not seen to start"
                time.sleep(0.01)
            wait_until(lambda: rpc.GetProgramState()[1] == 1 or rpc.GetSysVarValue(8)[1] == tag, CALL_LIMIT_S,
                       "the program did not end")
            wait_until(lambda: rpc.GetProgramState()[1] == 1, CALL_LIMIT_S, "the program did not end")
        except AssertionError as e:
            raise Failure("hung", "%s: %s" % (who, e))
        finally:
            self.end(entry)
        ran = sysvar_is(rpc, 8, tag)
        return ran, "ran past its move" if ran else "stopped before its end"

    # -- the operator ----------------------------------------------------------
    def close_lasting(self, names):
        """Ends the disturbances of names that last past their own step."""
        with self.lock:
            for e in self.events:
                if e[0] in names and e[1] == "operator" and e[3] is None:
                    e[3] = time.monotonic()

    def operator_step(self, what, n, rpc):
        rng = random.Random(n)
        sim = self.cell.sim
        entry = self.begin(what, "operator")
        # The drives stay off until enabled; the e-stop's and a drive's stop
        # stand until a reset.
        lasting = what in LASTING
        try:
            if what == "pause":
                rpc.ProgramPause()
            elif what == "resume":
                rpc.ProgramResume()
            elif what == "speed":
                rpc.SetSpeed(rng.choice((10, 30, 60, 100)))
            elif what in ("StopMotion", "ProgramStop"):
                getattr(rpc, what)()
            elif what in ("STOP frame", "PAUSE frame", "RESUME frame"):
                cmd_id = {"STOP frame": STOP_ID, "PAUSE frame": PAUSE_ID, "RESUME frame": RESUME_ID}[what]
                self.line("operator", what.split()[0], cmd_id)
            elif what == "disable":
                rpc.RobotEnable(0)
            elif what == "enable":
                rpc.RobotEnable(1)
            elif what == "mode":
                rpc.Mode(1)
                time.sleep(rng.uniform(0.0, 0.05))  # manual mode for a random while
                rpc.Mode(0)
            elif what == "reset":
                rpc.ResetAllError()
            elif what == "e-stop":
                sim.ok("DI %d 1" % ESTOP_DI)
                time.sleep(rng.uniform(0.02, 0.3))  # the e-stop pressed a random while
                sim.ok("DI %d 0" % ESTOP_DI)
            elif what == "drive":
                sim.ok("SLAVE %d 0" % DRIVE)
                time.sleep(rng.uniform(0.05, 0.4))  # the drive off the bus a random while
                sim.ok("SLAVE %d 1" % DRIVE)
                self.realtime.wait_for(lambda p: True, 5.0, start=len(self.realtime.frames))
                self.cell.states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 15.0,
                                          start=self.cell.states.count())
        finally:
            if not lasting:
                self.end(entry)
            if what in LASTING_UNTIL:
                self.close_lasting(LASTING_UNTIL[what])

    def recover_and_check(self, rpc, segment_began):
        """The README's recovery once every client is done, then the oracle."""
        for name in ("line80", "line60", "operator"):
            self.drain(name)
        # A drive back on the bus clears its errors by itself: the reset
        # waits for that.
        got = None
        deadline = time.monotonic() + 5.0
        while time.monotonic() < deadline:
            got = rpc.ResetAllError()
            if got == 0:
                break
            time.sleep(0.1)
        answers = (got, rpc.RobotEnable(1), rpc.Mode(0))
        self.close_lasting(LASTING)
        if answers != (0, 0, 0):
            self.fail("recovery refused", "ResetAllError, RobotEnable(1), Mode(0) answered %r, error %r"
                      % (answers, rpc.GetRobotErrorCode()))
        wait_until(lambda: self.cell.fresh_record()["rbtEnableState"] == 1, 15.0, "the drives did not come on")
        # A pause asked while the drives were off stands for the next move:
        # the resume before the recovery was refused then, this one is taken.
        got = rpc.ProgramResume()
        if got != 0:
            self.fail("recovery refused", "ProgramResume with the drives on answered %r" % (got,))
        code = rpc.GetRobotErrorCode()
        if code != [0, 0, 0]:
            self.fail("error after recovery", "error %r after the recovery" % (code,))
        # The errors the segment saw, each one caused by a step of it.
        with self.lock:
            events = [e for e in self.events if e[2] >= segment_began or e[3] is None or e[3] >= segment_began]
        causes = {e[0] for e in events}
        # A path whose points were drawn where the arm stood while another
        # client's move ran before it: its start is not theirs. An arc from
        # such a start through its middle to its end sweeps a whole turn when
        # the start lies past the end, and a circle through it grows to the
        # arm's way off: either may leave the joints' range or the arm's
        # reach, or ask more of a joint than any speed of the path allows,
        # refused before it moves (1/19, 1/37, 1/35): only an arc or circle
        # that did not run (refused, or a program not seen to start), within
        # its own call. So too behind the client's own queued move still
        # under way (standing paused, too): it is planned from that move's
        # end, a new-spline block's first point off it (1/15).
        astray = []
        for a in events:
            for b in events:
                if not (a[0].startswith("motion ") and moves_arm(b[0]) and b[2] <= (a[3] or time.monotonic())
                        and a[2] <= (b[3] or time.monotonic())):
                    continue
                own_queued_before = b[0] == "motion MoveJ queued" and len(b) > 4 and b[4] is True and b[2] < a[2]
                if a[1] != b[1] or own_queued_before:
                    causes.add("moved under " + a[0][len("motion "):])
                else:
                    continue
                if a[0] in ("motion MoveC", "motion Circle") and len(a) > 4 and a[4] is not True:
                    astray.append((a[2], (a[3] or time.monotonic()) + ANSWER_SLACK_S))
        for e in events:
            if e[0] != "error":
                continue
            # Shown again after another fault's code: judged where it rose.
            if len(e) > 5 and any(x is e[5] for x in events):
                continue
            main, sub = e[4]
            if (main, sub) in ((1, 19), (1, 35), (1, 37)) and any(begun <= e[2] <= ended for begun, ended in astray):
                continue
            if not any(name in causes and test(main, sub) for name, test in CAUSED_BY.items()):
                beside = sorted(c for c in causes if c.startswith("moved under "))
                # The moves under way when it rose, each with its answer.
                under_way = ["%s %s %s" % (m[1], m[0][len("motion "):], {True: "ran", False: "refused"}.get(
                    m[4] if len(m) > 4 else None, "unknown")) for m in events if m[0].startswith("motion ")
                    and m[2] <= e[2] <= (m[3] or time.monotonic()) + ANSWER_SLACK_S]
                self.fail("error uncaused", "error %d/%d stood %.2f s with no step of the segment to cause it (%s; "
                          "under way: %s)" % (main, sub, (e[3] or time.monotonic()) - e[2],
                                              ", ".join(beside) or "no move ran beside another client's",
                                              ", ".join(under_way) or "none"))
        # The blocking MoveJ, the command line and the one-line program.
        here = wait_settled(self.cell.states, 30.0)
        self.back_to_start(rpc, here)
        here = wait_settled(self.cell.states, 30.0)
        move = build_move("MoveJ", rpc, here, self.toward_home(here, 3.0), speed=30.0)
        begin, asked = len(self.realtime.frames), time.monotonic()
        got = move.wait(rpc)
        at = wait_settled(self.cell.states, 30.0)
        if got != 0 or off(at, move.target) > self.cell.done_range or not self.arrived(
                move.target, begin, time.monotonic()):
            self.fail("oracle MoveJ", "after the recovery a blocking MoveJ answered %r, the arm %.4f degrees from "
                      "its target, error %r" % (got, off(at, move.target), rpc.GetRobotErrorCode()))
        tag = self.next_tag()
        got = self.line("line80", "SetSysVarValue(9,%d)" % tag, 377)
        if got != (377, "1") or not sysvar_is(rpc, 9, tag):
            self.fail("oracle line", "after the recovery the line SetSysVarValue(9,%d) answered %r" % (tag, got))
        ran, seen = self.program("oracle", "SetSysVarValue(10,%d)" % tag, ORACLE_PROGRAM_PATH)
        if not ran or not sysvar_is(rpc, 10, tag):
            self.fail("oracle program", "after the recovery a one-line program %s" % seen)
        for name in ("line80", "line60", "operator"):
            self.drain(name)
        lines = [line for line in log_text(self.args.root).splitlines()
                 if re.search(r"overJointVel: jC |overTransVel: tC ", line)]
        new, self.steps_logged = lines[self.steps_logged:], len(lines)
        if new:
            self.fail("set-point step", "the controller logged %d set-point steps over the per-cycle limit, the "
                      "first: %s" % (len(new), new[0].strip()[:300]))

    def back_to_start(self, rpc, here):
        """A MoveJ of every joint back to where the run began, so that each
        segment's Cartesian moves start from that pose, not from a wrist or
        elbow that the last one's paths left at its limit."""
        if off(here, self.home) <= self.cell.done_range:
            return
        pose = list(rpc.GetForwardKin(self.home)[1:7])
        got = rpc.MoveJ(self.home, pose, 0, 0, 30.0, 100.0, 100.0, EXAXIS, -1.0, 0, OFFSET)
        at = wait_settled(self.cell.states, 30.0)
        if got != 0 or off(at, self.home) > self.cell.done_range:
            self.fail("oracle MoveJ", "after the recovery the MoveJ back to the start answered %r, the arm %.4f "
                      "degrees from it, error %r" % (got, off(at, self.home), rpc.GetRobotErrorCode()))

    # -- the dispatcher -----------------------------------------------------------
    def client(self, who, queue, cond):
        rpc = proxy()
        while True:
            with cond:
                while not queue:
                    cond.wait()
                step = queue[0]
            if step is None:
                return
            try:
                if who == "operator":
                    self.operator_step(step[1], step[2], rpc)
                else:
                    self.mover_step(who, step[1], step[2], rpc)
            except Failure as e:
                self.fail(e.kind, str(e))
            except (socket.timeout, TimeoutError) as e:
                self.fail("hung", "%s %s: %r" % (who, step[1], e))
            except Exception as e:  # a failure of the step itself, told as one
                self.fail("step failed", "%s %s: %r" % (who, step[1], e))
            with cond:
                queue.pop(0)
                cond.notify_all()

    def execute(self):
        clients = sorted({s[0] for s in self.steps if s[1] != "recover"} | {"operator"})
        cond = threading.Condition()
        queues = {c: [] for c in clients}
        threads = [threading.Thread(target=self.client, args=(c, queues[c], cond), daemon=True) for c in clients]
        for t in threads:
            t.start()
        rpc = proxy()
        segment_began = time.monotonic()
        try:
            for i, step in enumerate(self.steps):
                if step[1] == "recover":
                    # A pause left standing is resumed first: a paused move
                    # waits for that.
                    with cond:
                        while queues["operator"]:
                            cond.wait(1.0)
                    rpc.ProgramResume()
                    with cond:
                        deadline = time.monotonic() + IDLE_LIMIT_S
                        while any(queues.values()) and time.monotonic() < deadline:
                            cond.wait(1.0)
                        busy = [c for c in clients if queues[c]]
                    if busy:
                        self.fail("hung", "%s still busy %.0f s after step %d" % (busy, IDLE_LIMIT_S, i))
                        break
                    self.recover_and_check(rpc, segment_began)
                    segment_began = time.monotonic()
                    if any(k == "hung" for k, _ in self.failures):
                        break
                    continue
                with cond:
                    queues[step[0]].append(step)
                    cond.notify_all()
                time.sleep(step[3] / 1000.0)  # the step's drawn gap
        finally:
            with cond:
                for c in clients:
                    queues[c].append(None)
                cond.notify_all()
            for t in threads:
                t.join(IDLE_LIMIT_S)
        return self.failures


def run_once(args, steps):
    """The failures of one run of steps, [(kind, text)], and its counts."""
    run = Run(args, steps)
    run.start()
    try:
        failures = run.execute()
        run.stop()
    except Exception as e:
        run.cell.kill()
        import traceback
        where = traceback.extract_tb(e.__traceback__)
        failures = run.failures + [("hung" if isinstance(e, TimeoutError) else "step failed", "%r at %s" % (
            e, " < ".join("%s:%d" % (f.name, f.lineno) for f in reversed(where[-4:]))))]
    return failures, run.counts


def fresh_root(args, attempt):
    """A root of its own for each shrinking attempt, under the given one."""
    import copy
    sub = copy.copy(args)
    sub.root = os.path.join(args.root, "try%d" % attempt)
    sub.workdir = os.path.join(sub.root, "work")
    os.makedirs(sub.workdir, exist_ok=True)
    return sub


def shrink(args, steps, kind):
    """Drops steps (chunks, then one by one) while a failure of kind
    persists; the shortest sequence found."""
    tries, seen = [0], [[]]

    def still_fails(candidate):
        if tries[0] >= args.shrink_tries:
            return False
        tries[0] += 1
        failures, _ = run_once(fresh_root(args, tries[0]), candidate)
        kept = any(k == kind for k, _ in failures)
        if kept:
            seen[0] = failures
        print("shrink try %d: %d steps, %s" % (tries[0], len(candidate), "fails" if kept else "passes"))
        sys.stdout.flush()
        return kept
    chunk = max(1, len(steps) // 2)
    while chunk >= 1 and tries[0] < args.shrink_tries:
        i, dropped = 0, False
        while i < len(steps) and tries[0] < args.shrink_tries:
            candidate = steps[:i] + steps[i + chunk:]
            if not candidate or candidate[-1][1] != "recover":
                candidate.append(["operator", "recover", 0, 0])
            if candidate != steps and still_fails(candidate):
                steps, dropped = candidate, True
            else:
                i += chunk
        if not dropped:
            chunk //= 2
    print("the shortest sequence's failures:\n%s" % "\n".join("  %s: %s" % f for f in seen[0]))
    return steps


def body(args):
    if args.steps:
        with open(args.steps) as f:
            steps, seed = json.load(f), "file %s" % args.steps
    else:
        seed = random.SystemRandom().randrange(1 << 31) if args.seed == "random" else int(args.seed)
        steps = draw_sequence(seed)
    replay = "ROBOT_SEQUENCE_%s ctest -R RandomSequence.DrawnSeed" % (
        "STEPS=%s" % args.steps if args.steps else "SEED=%s" % seed)
    # The replay line comes first, so that a drawn seed's run that is cut
    # short still tells how to run it again.
    print("replay: %s" % replay)
    print("seed %s: %d steps\n%s" % (seed, len(steps), show(steps)))
    sys.stdout.flush()
    failures, counts = run_once(args, steps)
    print("counts: %s" % ", ".join("%s %d" % kv for kv in sorted(counts.items())))
    if not failures:
        return
    print("\n".join("FAILED %s: %s" % f for f in failures))
    if args.shrink:
        kind = args.shrink_kind or failures[0][0]
        shortest = shrink(args, steps, kind)
        print("shortest sequence that fails with %s (%d steps):\n%s\nas JSON: %s" % (
            kind, len(shortest), show(shortest), json.dumps(shortest)))
    check(False, "the sequence failed (%s)\nreplay: %s\nshrink: ROBOT_SEQUENCE_SHRINK=1 %s --timeout 3600" % (
        "; ".join(sorted({k for k, _ in failures})), replay, replay))


def options(parser):
    parser.add_argument("--seed", default="1", help="a number, or random")
    parser.add_argument("--steps", default="", help="a sequence saved as JSON, replayed in place of a seed's")
    parser.add_argument("--shrink", action="store_true")
    parser.add_argument("--shrink-tries", type=int, default=40)
    parser.add_argument("--shrink-kind", default="", help="the failure to keep (the first one seen by default)")


if __name__ == "__main__":
    sys.exit(run_script(body, options))
