#!/usr/bin/env python3
"""Soak of a running robotctl: mixed command lines on 8080, XML-RPC queries
on 20003 and a state client on 8081 for SECONDS (600 by default, SOAK_SECONDS
in the environment). robotctl runs as a process on a temporary root holding
the default configuration with an idle arm.

Resident memory (VmRSS) and open descriptors of robotctl are taken after the
warm-up and at the end, each time with the clients connected and the load
held for a moment so that no connection is half open or half closed. Flat
means within 1 MiB and the same number of descriptors. Every command line
must be answered exactly once: the lines go out in bursts and each burst's
replies are matched to its lines by id; after the last burst a
quiet wait shows that no late or second reply follows. It opens the
controller's fixed ports: run it under the ports lock (make soak does).

Exit status 0 when all is flat and nothing was lost, 1 otherwise.
"""

import argparse
import glob
import json
import os
import shutil
import socket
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
from robotclient import (FRAME_HEAD, FRAME_TAIL, STATE_FRAME_SIZE, CommandClient, Controller,  # noqa: E402
                         wait_bus_ready)

RSS_LIMIT_KIB = 1024
BURST = 8               # command lines in flight at once
RECONNECT_EVERY = 400   # bursts on one command connection before a new one
STATE_RECONNECT_S = 60  # seconds on one state connection before a new one

# (id, command line, id of its reply): sequential queries, a line that fails
# in Lua (answered with the Lua-error id 500) and a malformed frame (answered
# at once with the bare invalid-format text, no id), sent in bursts.
JOINTS = "0,-90,90,0,90,0"
LUA_ERROR_ID = 500
LUA_ERROR_TEXT = '[string "NoSuchFunction(1)"]'
LINES = [
    (377, "GetActualJointPosDegree(1)", 377),
    (377, "GetActualTCPPose(1)", 377),
    (377, "GetForwardKin(%s)" % JOINTS, 377),
    (377, "GetRobotErrorCode()", 377),
    (377, "GetDI(0,0)", 377),
    (378, "NoSuchFunction(1)", LUA_ERROR_ID),
    (377, "GetTCPOffset()", 377),
    (None, b"/f/bIII1III377III9IIIshortIII/b/f", None),
]
XMLRPC_CALLS = [
    ("GetActualJointPosDegree", (1,)),
    ("GetRobotErrorCode", ()),
    ("GetActualTCPPose", (1,)),
]


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.sent = 0
        self.answered = 0
        self.lost = 0
        self.extra = 0
        self.mismatched = 0
        self.error_answers = 0        # queries answered with a Lua error
        self.first_error_answer = None
        self.state_errors = None      # (time, fields) of the first state frame with an error
        self.connections = 0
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


class Load:
    """The three clients on threads of their own. `hold` asks them to pause
    at their next step boundary; `held` counts those that have paused."""

    def __init__(self, stats):
        self.stats = stats
        self.stop = threading.Event()
        self.hold = threading.Event()
        self.held_cond = threading.Condition()
        self.held = 0
        self.t0 = time.monotonic()
        self.threads = [threading.Thread(target=f, daemon=True) for f in
                        (self.commands, self.xmlrpc_queries, self.states)]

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

    def hold_all(self, timeout=30.0):
        """Holds the command and XML-RPC clients; the state client keeps
        reading on its connection."""
        self.hold.set()
        deadline = time.monotonic() + timeout
        with self.held_cond:
            while self.held < 2:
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
        client, bursts, k = None, 0, 0
        try:
            while not self.stop.is_set():
                if client is None or bursts >= RECONNECT_EVERY:
                    if client is not None:
                        client.close()
                    client = connect_command()
                    bursts = 0
                    with s.lock:
                        s.connections += 1
                self.pause_point()
                burst = [LINES[(k + i) % len(LINES)] for i in range(BURST)]
                k += BURST
                for cid, text, _ in burst:
                    if cid is None:
                        client.send_raw(text)
                    else:
                        client.send(text, cid)
                with s.lock:
                    s.sent += len(burst)
                # Match by reply id within the burst.
                want = {}
                for _, _, rid in burst:
                    want[rid] = want.get(rid, 0) + 1
                for _ in burst:
                    try:
                        head, cid, text = client.reply(timeout=10.0)
                    except (TimeoutError, ConnectionError) as exc:
                        left = sum(want.values())
                        with s.lock:
                            s.lost += left
                        s.error("burst of %d: %d unanswered (%s)" % (len(burst), left, exc))
                        client.close()
                        client = None
                        break
                    expected_error = cid == LUA_ERROR_ID and text.startswith(LUA_ERROR_TEXT)
                    if cid in want and want[cid] > 0 and (cid != LUA_ERROR_ID or expected_error):
                        want[cid] -= 1
                        with s.lock:
                            s.answered += 1
                    elif cid == LUA_ERROR_ID and want.get(377, 0) > 0:
                        # A query that failed in Lua is answered all the same.
                        want[377] -= 1
                        with s.lock:
                            s.answered += 1
                            s.error_answers += 1
                            if s.first_error_answer is None:
                                s.first_error_answer = (time.monotonic() - self.t0, text[:80])
                    else:
                        with s.lock:
                            s.mismatched += 1
                        s.error("reply %r not asked for in this burst" % ((head, cid, text[:80]),))
                bursts += 1
            if client is not None:
                # A quiet wait: nothing more may come for the lines answered.
                try:
                    extra = client.reply(timeout=3.0)
                    with s.lock:
                        s.extra += 1
                    s.error("reply after the last burst: %r" % (extra,))
                except (TimeoutError, ConnectionError):
                    pass
                client.close()
        except Exception as exc:  # noqa: BLE001 - any failure ends the soak as failed
            s.error("command client: %r" % exc)
            self.stop.set()

    def xmlrpc_queries(self):
        s = self.stats
        proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")
        n = 0
        try:
            while not self.stop.is_set():
                self.pause_point()
                method, params = XMLRPC_CALLS[n % len(XMLRPC_CALLS)]
                n += 1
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
                    proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")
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


def write_json(path, seconds, drss, dfd, stats):
    """The soak's figures as one benchmark entry; a reply lost, mismatched,
    answered twice or missing counts as lost."""
    with stats.lock:
        lost = stats.lost + stats.mismatched + stats.extra + max(0, stats.sent - stats.answered)
    entry = {"name": "memory_and_descriptors", "run_type": "iteration", "seconds": seconds,
             "rss_growth_KiB": drss, "fd_growth": dfd, "lost": lost}
    with open(path, "w") as f:
        json.dump({"context": {"num_cpus": os.cpu_count()}, "benchmarks": [entry]}, f)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the robotctl program")
    parser.add_argument("--seconds", type=int, default=int(os.environ.get("SOAK_SECONDS", "600")))
    parser.add_argument("--warmup", type=int, default=None, help="seconds before the first sample")
    parser.add_argument("--json", help="where to write the figures for the benchmark table")
    args = parser.parse_args()
    # robotctl's heap grows to its working size in the first minute or two of load.
    warmup = args.warmup if args.warmup is not None else max(5, min(120, args.seconds // 5))

    stats = Stats()
    tmp = tempfile.mkdtemp(prefix="robot-soak.")
    ctl = None
    ok = False
    try:
        root, work = os.path.join(tmp, "root"), os.path.join(tmp, "work")
        os.makedirs(work)
        ctl = Controller(os.path.abspath(args.program), SOURCE, root, work)
        for port in (8080, 8081, 20003):
            ctl.wait_port(port)
        pid = ctl.proc.pid
        wait_bus_ready(statedecode.decode_ctrl_state)
        load = Load(stats)
        t0 = load.t0 = time.monotonic()
        load.start()
        time.sleep(warmup)
        start = quiet_footprint(load, pid)
        fds_at_start = descriptors(pid)
        print("after %d s warm-up: VmRSS %d KiB, %d descriptors" % (warmup, start[0], start[1]), flush=True)
        samples = [(time.monotonic() - t0, start)]
        end_at = t0 + args.seconds
        while not load.stop.is_set() and time.monotonic() < end_at:
            time.sleep(min(60.0, max(0.0, end_at - time.monotonic())))
            if time.monotonic() < end_at - 1 and not load.stop.is_set():
                samples.append((time.monotonic() - t0, footprint(pid)))
        end = quiet_footprint(load, pid)
        fds_at_end = descriptors(pid)
        samples.append((time.monotonic() - t0, end))
        load.stop.set()
        for t in load.threads:
            t.join(30)
        running = ctl.proc.poll() is None
        code = ctl.terminate() if running else ctl.proc.returncode

        print("samples (s, VmRSS KiB, descriptors): " +
              " ".join("%.0f:%d/%d" % (t, r, n) for t, (r, n) in samples))
        with stats.lock:
            print("command lines: sent %d, answered %d, lost %d, mismatched %d, answered again %d, "
                  "on %d connections" % (stats.sent, stats.answered, stats.lost, stats.mismatched,
                                         stats.extra, stats.connections))
            if stats.error_answers:
                print("warning: %d queries answered with a Lua error, the first at %.0f s: %r"
                      % ((stats.error_answers,) + stats.first_error_answer))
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
            drss, dfd = end[0] - start[0], end[1] - start[1]
            print("VmRSS %d -> %d KiB (%+d), descriptors %d -> %d (%+d); robotctl exit %s"
                  % (start[0], end[0], drss, start[1], end[1], dfd, code))
            ok = (running and code == 0 and drss <= RSS_LIMIT_KIB and dfd <= 0 and stats.lost == 0
                  and stats.mismatched == 0 and stats.extra == 0 and stats.sent == stats.answered
                  and stats.xmlrpc_faults == 0 and stats.xmlrpc_errors == 0 and not stats.errors
                  and stats.state_frames > 0)
        print("soak: %s" % ("flat, nothing lost" if ok else "FAILED"))
        if args.json:
            write_json(args.json, args.seconds, drss, dfd, stats)
        if not ok or stats.error_answers or stats.state_errors is not None:
            print_log_errors(root)
    finally:
        if ctl is not None:
            ctl.kill()
        shutil.rmtree(tmp, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
