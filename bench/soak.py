#!/usr/bin/env python3
"""Soak of a running robotctl under connection churn for SECONDS (600 by
default, SOAK_SECONDS in the environment). robotctl runs as a process on a
temporary root holding the default configuration, the arm enabled.

The loads, each on a thread of its own:
- a command client on 8080 that sends bursts of lines (MoveJ between two
  poses, WaitMs, small Lua lines, system-variable set and get, joint and pose
  queries, a line that fails in Lua, a malformed frame), each burst in one
  write, paced frame by frame or cut at random byte offsets; it often drops
  its connection mid-burst, with FIN or RST, a part of these right after
  half a frame, and connects anew;
- a stopper that every 5-30 s stops by one route after the other:
  StopMotion and ProgramStop over XML-RPC, the STOP frame on 8060, and a
  pause followed by a resume;
- an XML-RPC client polling queries on 20003;
- a state client on 8081, reconnecting every minute.

Resident memory (VmRSS) is sampled every SAMPLE_S seconds; it is judged by
the least-squares slope over the last two thirds of the run, which leaves
out the first third, where the heap grows to its working size: the slope
times 600 s must stay within 1 MiB. Only a run of 600 s or more is judged on
its memory: in a shorter one the last two thirds still hold the heap's
growth to its working size, and that slope times 600 s is no leak. A short
run prints its slope as not judged, leaves it out of its figures and is
judged on the rest. Open descriptors are counted after the
warm-up and at the end, each time with the clients held between two steps
on open connections, and must not grow. Every line of a burst that was not
cut by a drop must be answered exactly once, on its own connection, with
its own id and an answer of its kind; a line of a dropped connection is
answered to no later one (the line numbers never repeat within a run).
After the last burst a quiet wait shows that no late or second reply
follows. It opens the controller's fixed ports: run it in namespaces of its
own or under the ports lock (make soak does).

Exit status 0 when all is flat and nothing was lost, 1 otherwise.
"""

import argparse
import glob
import json
import os
import random
import re
import shutil
import socket
import struct
import sys
import tempfile
import threading
import time
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "robotctl", "porttests"))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
import robotstate as statedecode  # noqa: E402
from client_road import ERROR_FIELDS  # noqa: E402  the fields a healthy idle arm keeps at zero
from queued_lines import AWAY, HOME, joint_move, settle  # noqa: E402
from robotclient import (FRAME_HEAD, FRAME_TAIL, STATE_FRAME_SIZE, CommandClient, Controller,  # noqa: E402
                         StateReader, frame, wait_bus_ready)

URL = "http://127.0.0.1:20003/RPC2"
# The slope of VmRSS over the last two thirds, times RSS_WINDOW_S, at most.
RSS_LIMIT_KIB = 1024
RSS_WINDOW_S = 600.0
# The shortest run whose memory slope is judged (a minute's run ends within
# the first third of a default run, where the heap grows).
MEMORY_JUDGED_FROM_S = 600
SAMPLE_S = 5.0
STATE_RECONNECT_S = 60  # seconds on one state connection before a new one
# Between two lines' answers of one burst: a burst of moves behind the lines
# a dropped connection left in the queue, or held by a pause, takes seconds.
ANSWER_BOUND_S = 60.0
STOP_EVERY_S = (5.0, 30.0)
STOP_ROUTES = ("StopMotion", "ProgramStop", "STOP on 8060", "pause and resume")
# A run this long has stopped by every route (a stop at most every 30 s).
EVERY_ROUTE_S = 150
PAUSE_S = (0.5, 2.0)

MOVE_ID, QUERY_ID, LUA_FAIL_ID, LUA_ERROR_ID, STOP_ID = 201, 377, 378, 500, 102
WEB_ANSWERED_IDS = (101, 104)
LUA_ERROR_TEXT = '[string "NoSuchFunction(1)"]'
# The answer of a line a stop cut (14 and the line it reached) or removed
# from the queue (14 and line 0).
STOPPED = re.compile(r"14,\d+$")
SIX_NUMBERS = re.compile(r"-?\d+(\.\d+)?(,-?\d+(\.\d+)?){5}$")
# Between HOME and AWAY a move of about a second.
MOVE_SPEED = 100
MALFORMED = b"/f/bIII1III377III9IIIshortIII/b/f"
XMLRPC_PAUSE_S = 0.005
XMLRPC_RECONNECT = 200  # calls on one XML-RPC connection before a new one
XMLRPC_CALLS = [
    ("GetActualJointPosDegree", (1,)),
    ("GetRobotErrorCode", ()),
    ("GetActualTCPPose", (1,)),
]


# A line refused or ended by an error that stands (a loaded host that
# withholds the bus thread's time latches a servo communication error).
REFUSED = re.compile(r'\[string ".*"\]:\d+: robot errcode:\d+$')


def refused(cid, text):
    return cid == LUA_ERROR_ID and REFUSED.match(text) is not None


def done_or_stopped(cid, text):
    return cid in (MOVE_ID, QUERY_ID) and (text == "1" or STOPPED.match(text) is not None)


def numbers_or_stopped(cid, text):
    return cid == QUERY_ID and (SIX_NUMBERS.match(text) is not None or STOPPED.match(text) is not None)


def lua_error_or_stopped(cid, text):
    return (cid == LUA_ERROR_ID and text.startswith(LUA_ERROR_TEXT)) or \
        (cid == LUA_FAIL_ID and STOPPED.match(text) is not None)


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.sent = 0              # lines of the bursts not cut by a drop
        self.answered = 0
        self.lost = 0
        self.extra = 0
        self.mismatched = 0
        self.wrong = 0             # answered once, but not as a line of its kind answers
        self.stopped_answers = 0   # lines answered 14 by a stop
        self.refused = 0           # lines refused under a standing error
        self.error_resets = 0
        self.dropped_lines = 0     # lines sent on connections dropped mid-burst
        self.connections = 0
        self.drops = {"FIN": 0, "RST": 0, "FIN after half a frame": 0, "RST after half a frame": 0}
        self.writes = {"one write": 0, "paced": 0, "cut": 0}
        self.stops = {}
        self.stop_failures = 0
        self.state_errors = None   # (time, fields) of the first state frame with an error
        self.xmlrpc_calls = 0
        self.xmlrpc_faults = 0
        self.xmlrpc_errors = 0
        self.state_frames = 0
        self.state_connections = 0
        self.errors = []

    def error(self, what):
        with self.lock:
            if len(self.errors) < 20:
                self.errors.append(what)


class Lines:
    """The kinds of command line, each with the id it goes under and the test
    of its answer (answer id, text)."""

    def __init__(self, move_home, move_away):
        self.kinds = [
            (3, lambda r: (move_away if r.random() < 0.5 else move_home, MOVE_ID), done_or_stopped),
            (3, lambda r: ("WaitMs(%d)" % r.randint(1, 200), QUERY_ID), done_or_stopped),
            (2, lambda r: ("local a = %d * 2 if a > 4 then a = a - 1 end" % r.randint(0, 9), QUERY_ID),
             done_or_stopped),
            (1, lambda r: ("local t = {} for i = 1, %d do t[i] = i end" % r.randint(1, 50), QUERY_ID),
             done_or_stopped),
            (2, lambda r: ("SetSysVarValue(%d, %.3f)" % (r.randint(1, 20), r.uniform(-100, 100)), QUERY_ID),
             done_or_stopped),
            (2, lambda r: ("GetSysVarValue(%d)" % r.randint(1, 20), QUERY_ID), done_or_stopped),
            (2, lambda r: ("GetActualJointPosDegree(1)", QUERY_ID), numbers_or_stopped),
            (2, lambda r: ("GetActualTCPPose(1)", QUERY_ID), numbers_or_stopped),
            (1, lambda r: ("NoSuchFunction(1)", LUA_FAIL_ID), lua_error_or_stopped),
        ]
        self.weights = [k[0] for k in self.kinds]

    def draw(self, rng):
        """(content, id, answer test) of one line; content None is the
        malformed frame, answered at once with the bare refusal."""
        if rng.random() < 0.03:
            return None, None, None
        _, make, test = rng.choices(self.kinds, self.weights)[0]
        content, cid = make(rng)
        return content, cid, test


class Load:
    """The clients on threads of their own. `hold` asks the command client,
    the stopper and the XML-RPC client to pause at their next step
    boundary; `held` counts those that have paused."""

    HELD_CLIENTS = 3

    def __init__(self, stats, lines, seed):
        self.stats = stats
        self.lines = lines
        self.seed = seed
        self.stop = threading.Event()
        self.hold = threading.Event()
        self.held_cond = threading.Condition()
        self.held = 0
        self.t0 = time.monotonic()
        self.threads = [threading.Thread(target=f, daemon=True) for f in
                        (self.commands, self.stopper, self.xmlrpc_queries, self.states)]

    def start(self):
        for t in self.threads:
            t.start()

    def pause_point(self):
        """Blocks while the load is held; the step boundary of a client."""
        if not self.hold.is_set():
            return
        with self.held_cond:
            self.held += 1
            self.held_cond.notify_all()
            while self.hold.is_set() and not self.stop.is_set():
                self.held_cond.wait(0.1)
            self.held -= 1

    def hold_all(self, timeout=120.0):
        """Holds the command client, the stopper and the XML-RPC client; the
        state client keeps reading on its connection."""
        self.hold.set()
        deadline = time.monotonic() + timeout
        with self.held_cond:
            while self.held < self.HELD_CLIENTS:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("the clients did not pause")
                self.held_cond.wait(left)

    def release(self):
        with self.held_cond:
            self.hold.clear()
            self.held_cond.notify_all()

    def commands(self):
        s = self.stats
        rng = random.Random(self.seed)
        number = 0
        client = None
        try:
            while not self.stop.is_set():
                client = connect_command()
                with s.lock:
                    s.connections += 1
                bursts = rng.randint(1, 12)
                # Three connections in four end by a drop in their last burst.
                drop = rng.random() < 0.75
                for b in range(bursts):
                    self.pause_point()
                    if self.stop.is_set():
                        break
                    burst = []
                    for _ in range(rng.randint(2, 10)):
                        number += 1
                        burst.append((number,) + self.lines.draw(rng))
                    data = [MALFORMED if content is None else frame(content, cid, head=str(n))
                            for n, content, cid, _ in burst]
                    if drop and b == bursts - 1:
                        self.drop_mid_burst(client, data, rng)
                        with s.lock:
                            s.dropped_lines += len(burst)
                        client = None
                        break
                    self.write_burst(client, data, rng)
                    if not self.answers(client, burst):
                        client.close()
                        client = None
                        break
                if client is not None:
                    # A quiet moment, after the last burst a longer one:
                    # nothing more may come for the lines answered.
                    self.nothing_more(client, 3.0 if self.stop.is_set() else 0.2)
                    client.close()
                    client = None
            if client is not None:
                client.close()
        except Exception as exc:  # noqa: BLE001 - any failure ends the soak as failed
            s.error("command client: %r" % exc)
            self.stop.set()

    def write_burst(self, client, data, rng):
        s = self.stats
        how = rng.choice(("one write", "paced", "cut"))
        with s.lock:
            s.writes[how] += 1
        if how == "one write":
            client.send_raw(b"".join(data))
        elif how == "paced":
            for d in data:
                client.send_raw(d)
                time.sleep(rng.uniform(0.0, 0.03))
        else:
            whole = b"".join(data)
            cuts = sorted(rng.sample(range(1, len(whole)), min(len(whole) - 1, rng.randint(1, 6))))
            for a, b in zip([0] + cuts, cuts + [len(whole)]):
                client.send_raw(whole[a:b])
                time.sleep(rng.uniform(0.0, 0.02))

    def drop_mid_burst(self, client, data, rng):
        """Some whole frames of the burst, perhaps half of the next, then the
        connection closed by FIN or reset by RST."""
        s = self.stats
        whole = rng.randint(0, len(data) - 1)
        half = rng.random() < 0.4
        out = b"".join(data[:whole])
        if half:
            out += data[whole][:max(1, len(data[whole]) // 2)]
        try:
            if out:
                client.send_raw(out)
            # A moment for the controller to take some of the lines.
            time.sleep(rng.uniform(0.0, 0.3))
            reset = rng.random() < 0.5
            if reset:
                client.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            reset = False
        client.close()
        with s.lock:
            s.drops[("RST" if reset else "FIN") + (" after half a frame" if half else "")] += 1

    def answers(self, client, burst):
        """Each line of the burst answered once, as its kind answers; false
        when an answer did not come (the connection is then closed)."""
        s = self.stats
        want = {n: (cid, test) for n, _, cid, test in burst if cid is not None}
        bare = sum(1 for _, content, _, _ in burst if content is None)
        with s.lock:
            s.sent += len(burst)
        for _ in burst:
            try:
                head, cid, text = client.reply(timeout=ANSWER_BOUND_S)
            except (TimeoutError, ConnectionError) as exc:
                left = len(want) + bare
                with s.lock:
                    s.lost += left
                s.error("burst of %d: %d unanswered, lines %r (%s)" % (len(burst), left, sorted(want)[:5], exc))
                return False
            if head is None:
                if bare > 0:
                    bare -= 1
                    with s.lock:
                        s.answered += 1
                    continue
                with s.lock:
                    s.mismatched += 1
                s.error("a bare refusal not asked for in this burst: %r" % text)
                continue
            n = int(head) if head.lstrip("-").isdigit() else None
            if n not in want:
                with s.lock:
                    s.mismatched += 1
                s.error("reply %r not asked for in this burst" % ((head, cid, text[:80]),))
                continue
            own_id, test = want.pop(n)
            with s.lock:
                s.answered += 1
                if STOPPED.match(text):
                    s.stopped_answers += 1
            if refused(cid, text) and not (own_id == LUA_FAIL_ID and test(cid, text)):
                with s.lock:
                    s.refused += 1
            elif not test(cid, text):
                with s.lock:
                    s.wrong += 1
                s.error("line %d (id %d) answered %r" % (n, own_id, (cid, text[:80])))
        return True

    def nothing_more(self, client, within):
        s = self.stats
        try:
            extra = client.reply(timeout=within)
        except (TimeoutError, ConnectionError):
            return
        with s.lock:
            s.extra += 1
        s.error("reply after the burst's lines were all answered: %r" % (extra,))

    def stopper(self):
        """A stop every 5-30 s, by each route in turn."""
        s = self.stats
        rng = random.Random(self.seed + 1)
        proxy = xmlrpc.client.ServerProxy(URL)
        # Both of its connections open from the start, as at the end.
        web = CommandClient(8060)
        routes = STOP_ROUTES
        k = 0
        try:
            while not self.stop.is_set():
                until = time.monotonic() + rng.uniform(*STOP_EVERY_S)
                while not self.stop.is_set() and time.monotonic() < until:
                    self.pause_point()
                    time.sleep(0.1)
                if self.stop.is_set():
                    break
                route = routes[k % len(routes)]
                k += 1
                ok, got = True, None
                if route in ("StopMotion", "ProgramStop"):
                    ok = getattr(proxy, route)() == 0
                elif route == "STOP on 8060":
                    k8060 = str(k)
                    web.send("STOP", STOP_ID, head=k8060)
                    got = web.reply(timeout=ANSWER_BOUND_S)
                    # The start and resume commands that XML-RPC queues are
                    # answered on this channel, the web command channel.
                    while got[1] in WEB_ANSWERED_IDS and got[0] != k8060:
                        got = web.reply(timeout=ANSWER_BOUND_S)
                    ok = got == (k8060, STOP_ID, "1")
                else:
                    ok = proxy.ProgramPause() == 0
                    time.sleep(rng.uniform(*PAUSE_S))
                    ok = proxy.ProgramResume() == 0 and ok
                with s.lock:
                    s.stops[route] = s.stops.get(route, 0) + 1
                    if not ok:
                        s.stop_failures += 1
                if not ok:
                    s.error("%s refused%s" % (route, "" if got is None else ": answered %r" % (got,)))
                if proxy.GetRobotErrorCode() != [0, 0, 0]:
                    # An error latched by a stall of the host: cleared, the
                    # arm enabled again, as an operator would.
                    proxy.ResetAllError()
                    proxy.RobotEnable(1)
                    with s.lock:
                        s.error_resets += 1
            web.close()
        except Exception as exc:  # noqa: BLE001
            s.error("stopper: %r" % exc)
            self.stop.set()

    def xmlrpc_queries(self):
        s = self.stats
        proxy = xmlrpc.client.ServerProxy(URL)
        n = 0
        try:
            while not self.stop.is_set():
                self.pause_point()
                method, params = XMLRPC_CALLS[n % len(XMLRPC_CALLS)]
                n += 1
                if n % XMLRPC_RECONNECT == 0:
                    proxy = xmlrpc.client.ServerProxy(URL)
                time.sleep(XMLRPC_PAUSE_S)
                try:
                    getattr(proxy, method)(*params)
                    with s.lock:
                        s.xmlrpc_calls += 1
                except xmlrpc.client.Fault as exc:
                    with s.lock:
                        s.xmlrpc_faults += 1
                    s.error("XML-RPC %s: %s" % (method, exc))
                except (OSError, xmlrpc.client.ProtocolError) as exc:
                    with s.lock:
                        s.xmlrpc_errors += 1
                    s.error("XML-RPC %s: %r" % (method, exc))
                    proxy = xmlrpc.client.ServerProxy(URL)
                    time.sleep(0.1)
        except Exception as exc:  # noqa: BLE001
            s.error("XML-RPC client: %r" % exc)
            self.stop.set()

    def states(self):
        """Counts whole state frames; keeps none of them."""
        s = self.stats
        try:
            while not self.stop.is_set():
                if self.hold.is_set():
                    time.sleep(0.05)
                    continue
                sock = socket.create_connection(("127.0.0.1", 8081), timeout=5.0)
                with s.lock:
                    s.state_connections += 1
                until = time.monotonic() + STATE_RECONNECT_S
                next_check = 0.0
                buf = b""
                # A held load keeps this connection: no reconnect mid-sample.
                while not self.stop.is_set() and (time.monotonic() < until or self.hold.is_set()):
                    data = sock.recv(65536)
                    if not data:
                        raise ConnectionError("state port closed")
                    buf += data
                    while True:
                        start = buf.find(FRAME_HEAD)
                        if start < 0 or len(buf) < start + STATE_FRAME_SIZE:
                            buf = buf[start:] if start >= 0 else buf[-len(FRAME_HEAD):]
                            break
                        if buf[start + STATE_FRAME_SIZE - len(FRAME_TAIL):start + STATE_FRAME_SIZE] != FRAME_TAIL:
                            raise ValueError("state frame without its tail")
                        whole = buf[start:start + STATE_FRAME_SIZE]
                        buf = buf[start + STATE_FRAME_SIZE:]
                        with s.lock:
                            s.state_frames += 1
                        if s.state_errors is None and time.monotonic() >= next_check:
                            next_check = time.monotonic() + 1.0
                            bad = error_fields(statedecode.decode_ctrl_state(whole))
                            if bad:
                                with s.lock:
                                    s.state_errors = (time.monotonic() - self.t0, bad)
                sock.close()
        except Exception as exc:  # noqa: BLE001
            s.error("state client: %r" % exc)
            self.stop.set()


def error_fields(record):
    bad = {}
    for name in ERROR_FIELDS:
        value = record[name]
        if any(value) if isinstance(value, (list, tuple, bytes)) else value != 0:
            bad[name] = list(value) if isinstance(value, (list, tuple, bytes)) else value
    return bad


def connect_command():
    deadline = time.monotonic() + 30.0
    while True:
        try:
            return CommandClient(8080)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def descriptors(pid):
    """What each open descriptor of a process points at."""
    out = {}
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            out[int(fd)] = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            pass
    return out


def footprint(pid):
    """(VmRSS in KiB, open descriptors) of a process."""
    rss = None
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return rss, len(os.listdir("/proc/%d/fd" % pid))


def memory_parts(pid):
    """The anonymous, file and shared parts of VmRSS, in KiB."""
    parts = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key = line.split(":")[0]
            if key in ("RssAnon", "RssFile", "RssShmem"):
                parts[key] = int(line.split()[1])
    return parts


def quiet_footprint(load, pid, settle=2.0):
    """The footprint with the command and XML-RPC clients held between two
    steps, after the server has had time to close what they closed."""
    load.hold_all()
    try:
        time.sleep(settle)
        return footprint(pid)
    finally:
        load.release()


def print_log_errors(root, lines=20):
    """The first error lines of robotctl's log, for a failed soak."""
    shown = 0
    for path in sorted(glob.glob(os.path.join(root, "usr/local/etc/controller/rblog/*"))):
        with open(path, errors="replace") as f:
            for line in f:
                if " ERROR " in line or " FATAL " in line:
                    print("  log: " + line.rstrip())
                    shown += 1
                    if shown >= lines:
                        return


def slope_per_second(samples):
    """Least-squares slope of (t, value) samples, in value per second."""
    n = len(samples)
    if n < 2:
        return 0.0
    mt = sum(t for t, _ in samples) / n
    mv = sum(v for _, v in samples) / n
    den = sum((t - mt) ** 2 for t, _ in samples)
    return sum((t - mt) * (v - mv) for t, v in samples) / den if den > 0 else 0.0


def memory_verdict(seconds, samples):
    """(slope in KiB a second over the last two thirds of a run's (t, KiB)
    samples, the number of samples it took, and "within", "over" or, for a
    run shorter than MEMORY_JUDGED_FROM_S, "not judged")."""
    judged = [(t, r) for t, r in samples if t >= seconds / 3.0]
    slope = slope_per_second(judged)
    if seconds < MEMORY_JUDGED_FROM_S:
        return slope, len(judged), "not judged"
    return slope, len(judged), "within" if slope * RSS_WINDOW_S <= RSS_LIMIT_KIB else "over"


def run_verdict(seconds, running, code, memory, dfd, stats):
    """(whether the run passed, its summary) from robotctl's end, the memory
    verdict, the descriptors' growth and the load's counts. A memory not
    judged fails nothing: only "over" does."""
    with stats.lock:
        ok = (running and code == 0 and memory != "over" and dfd <= 0
              and stats.lost == 0
              and stats.mismatched == 0 and stats.extra == 0 and stats.wrong == 0
              and stats.sent == stats.answered and stats.stop_failures == 0
              and stats.xmlrpc_faults == 0 and stats.xmlrpc_errors == 0 and not stats.errors
              and stats.state_frames > 0 and stats.connections > 1 and sum(stats.drops.values()) > 0
              and (seconds < EVERY_ROUTE_S or all(stats.stops.get(r, 0) > 0 for r in STOP_ROUTES)))
    return ok, ("FAILED" if not ok else "flat, nothing lost" if memory == "within" else
                "nothing lost; memory not judged under %d s" % MEMORY_JUDGED_FROM_S)


def write_json(path, seconds, memory, slope_kib, dfd, stats):
    """The soak's figures as one benchmark entry, the memory slope (KiB over
    RSS_WINDOW_S) only when judged (left out, the table shows it as not
    measured); a reply lost,
    mismatched, answered twice, wrong or missing counts as lost."""
    with stats.lock:
        lost = stats.lost + stats.mismatched + stats.extra + stats.wrong + max(0, stats.sent - stats.answered)
    entry = {"name": "memory_and_descriptors", "run_type": "iteration", "seconds": seconds,
             "fd_growth": dfd, "lost": lost}
    if memory != "not judged":
        entry["rss_slope_KiB_per_600s"] = round(slope_kib, 1)
    with open(path, "w") as f:
        json.dump({"context": {"num_cpus": os.cpu_count()}, "benchmarks": [entry]}, f)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the robotctl program")
    parser.add_argument("--seconds", type=int, default=int(os.environ.get("SOAK_SECONDS", "600")))
    parser.add_argument("--warmup", type=int, default=None, help="seconds before the first descriptor count")
    parser.add_argument("--seed", type=int, default=None, help="the seed of the drawn loads")
    parser.add_argument("--json", help="where to write the figures for the benchmark table")
    parser.add_argument("--samples", help="a file to write the VmRSS samples to (seconds, KiB)")
    args = parser.parse_args()
    warmup = args.warmup if args.warmup is not None else max(5, min(120, args.seconds // 5))
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
    print("soak of %d s, seed %d (replay: make soak SOAK_SEED=%d, or --seed %d here)" % (args.seconds, seed, seed, seed),
          flush=True)

    stats = Stats()
    tmp = tempfile.mkdtemp(prefix="robot-soak.")
    ctl = None
    ok = False
    try:
        root, work = os.path.join(tmp, "root"), os.path.join(tmp, "work")
        os.makedirs(work)
        ctl = Controller(os.path.abspath(args.program), SOURCE, root, work)
        for port in (8080, 8081, 8060, 20003):
            ctl.wait_port(port)
        pid = ctl.proc.pid
        wait_bus_ready(statedecode.decode_ctrl_state)
        rpc = xmlrpc.client.ServerProxy(URL)
        states = StateReader(statedecode.decode_ctrl_state)
        try:
            settle(rpc, states)
        finally:
            states.close()
        lines = Lines(joint_move(rpc, HOME, MOVE_SPEED), joint_move(rpc, AWAY, MOVE_SPEED))
        load = Load(stats, lines, seed)
        t0 = load.t0 = time.monotonic()
        load.start()
        rss = []
        parts_at_start = memory_parts(pid)
        end_at = t0 + args.seconds
        start = None
        fds_at_start = {}
        while not load.stop.is_set() and time.monotonic() < end_at:
            now = time.monotonic() - t0
            if start is None and now >= warmup:
                start = quiet_footprint(load, pid)
                fds_at_start = descriptors(pid)
                print("after %d s warm-up: VmRSS %d KiB, %d descriptors" % (warmup, start[0], start[1]),
                      flush=True)
            rss.append((now, footprint(pid)[0]))
            time.sleep(max(0.0, min(SAMPLE_S, end_at - time.monotonic())))
        end = quiet_footprint(load, pid)
        fds_at_end = descriptors(pid)
        parts_at_end = memory_parts(pid)
        rss.append((time.monotonic() - t0, end[0]))
        load.stop.set()
        for t in load.threads:
            t.join(90)
        running = ctl.proc.poll() is None
        code = ctl.terminate() if running else ctl.proc.returncode
        if start is None:
            start = end

        slope, judged, memory = memory_verdict(args.seconds, rss)
        slope_kib = slope * RSS_WINDOW_S
        if args.samples:
            with open(args.samples, "w") as f:
                f.writelines("%.1f %d\n" % sample for sample in rss)
        print("VmRSS samples (s:KiB) every %.0f s: " % SAMPLE_S +
              " ".join("%.0f:%d" % sample for sample in rss[::max(1, len(rss) // 40)]))
        with stats.lock:
            print("command lines: %d in whole bursts, answered %d (%d of them by a stop), lost %d, "
                  "mismatched %d, answered again %d, answered wrongly %d; %d on dropped connections"
                  % (stats.sent, stats.answered, stats.stopped_answers, stats.lost, stats.mismatched,
                     stats.extra, stats.wrong, stats.dropped_lines))
            print("command connections: %d; drops: %s; bursts: %s" % (
                stats.connections, ", ".join("%s %d" % kv for kv in stats.drops.items()),
                ", ".join("%s %d" % kv for kv in stats.writes.items())))
            print("stops: %s; refused %d; errors reset %d; lines refused under an error %d" % (
                ", ".join("%s %d" % kv for kv in stats.stops.items()), stats.stop_failures, stats.error_resets,
                stats.refused))
            if stats.state_errors is not None:
                print("warning: state frames show an error from %.0f s on: %r" % stats.state_errors)
            print("XML-RPC: %d calls answered, %d faults, %d transport errors" %
                  (stats.xmlrpc_calls, stats.xmlrpc_faults, stats.xmlrpc_errors))
            print("state frames: %d on %d connections" % (stats.state_frames, stats.state_connections))
            for e in stats.errors:
                print("  error: " + e)
            for fd in sorted(set(fds_at_start) | set(fds_at_end)) if len(fds_at_end) != len(fds_at_start) else ():
                if fds_at_start.get(fd) != fds_at_end.get(fd):
                    print("  descriptor %d: %s -> %s" % (fd, fds_at_start.get(fd), fds_at_end.get(fd)))
            dfd = end[1] - start[1]
            print("VmRSS parts at the start and the end (KiB): %s" % ", ".join(
                "%s %d -> %d" % (k, parts_at_start[k], parts_at_end[k]) for k in sorted(parts_at_start)))
            limit = ("limit %d" % RSS_LIMIT_KIB if memory != "not judged" else
                     "not judged: a run shorter than %d s measures the heap's growth" % MEMORY_JUDGED_FROM_S)
            print("VmRSS %d -> %d KiB; slope over the last two thirds (%d samples from %.0f s): "
                  "%.1f KiB a minute, %+.0f KiB over %.0f s (%s); descriptors %d -> %d (%+d); "
                  "robotctl exit %s"
                  % (rss[0][1], end[0], judged, args.seconds / 3.0, slope * 60, slope_kib, RSS_WINDOW_S,
                     limit, start[1], end[1], dfd, code))
        ok, summary = run_verdict(args.seconds, running, code, memory, dfd, stats)
        print("soak: %s" % summary)
        if args.json:
            write_json(args.json, args.seconds, memory, slope_kib, dfd, stats)
        if not ok or stats.state_errors is not None:
            print_log_errors(root)
    finally:
        if ctl is not None:
            ctl.kill()
        shutil.rmtree(tmp, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
