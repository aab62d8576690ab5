#!/usr/bin/env python3
"""A joint stream end to end: robotctl runs as a process on a temporary root;
Python's xmlrpc.client streams 50 numbered ServoJ set-points between
ServoMoveStart and ServoMoveEnd on 20003 while a data-exchange client on UDP
20006 reads "servoj_time" and "actual_joint_pos" from the output frames.

Another client's command line moving the arm is refused beside the stream,
twice (the first refusal leaves the stream on). Every command number must
appear once, with receive <= queue <= taken <= done times, and the joints
must follow the stream to its last set-point.
"""

import os
import socket
import struct
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import CommandClient, Controller, StateReader, run_script, wait_settled  # noqa: E402

EXCHANGE_PORT = 20006
POINTS = 50
STEP_DEG = 0.1       # joint 1 per set-point
INTERVAL_S = 0.008   # the set-point period the stream asks for
OUTPUT_PERIOD_MS = 2
LAG_DEG = 5 * STEP_DEG  # measured joint behind the set-point just done
OUTPUTS = b"servoj_time,actual_joint_pos"
FRAME_BYTES = 5 * 8 + 6 * 8


class StepFailed(AssertionError):
    pass


def check(cond, what):
    if not cond:
        raise StepFailed(what)


def exchange_frame(kind, data):
    return struct.pack("<HBBH", 0x5A5A, 0, kind, len(data)) + data + struct.pack("<H", 0xA5A5)


class Exchange:
    """The data-exchange client: replies are kept apart from the output
    frames, which a thread of its own decodes into (times, joints)."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.connect(("127.0.0.1", EXCHANGE_PORT))
        self.sock.settimeout(0.2)
        self.replies = []
        self.outputs = []
        self.cond = threading.Condition()
        self.running = True
        self.error = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def close(self):
        self.running = False
        self.thread.join(5)
        self.sock.close()

    def _run(self):
        while self.running:
            try:
                data = self.sock.recv(8192)
            except socket.timeout:
                continue
            except OSError:  # nothing listens yet: the port is refused
                time.sleep(0.05)
                continue
            _, _, kind, n = struct.unpack("<HBBH", data[:6])
            body = data[6:6 + n]
            with self.cond:
                if kind == 6:
                    self.replies.append((body[0], body[1:].decode("latin-1")))
                elif kind == 4:
                    if n != FRAME_BYTES:
                        self.error = StepFailed("output frame of %d bytes" % n)
                        continue
                    times = struct.unpack("<5Q", body[:40])
                    joints = struct.unpack("<6d", body[40:88])
                    self.outputs.append((times, joints))
                self.cond.notify_all()

    def ask(self, kind, data, timeout=2.0):
        """Sends a request and returns its reply (code, text)."""
        with self.cond:
            seen = len(self.replies)
        self.sock.send(exchange_frame(kind, data))
        deadline = time.monotonic() + timeout
        with self.cond:
            while len(self.replies) == seen:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("no reply to a type-%d request" % kind)
                self.cond.wait(left)
            return self.replies[seen]

    def frames(self):
        with self.cond:
            if self.error is not None:
                raise self.error
            return list(self.outputs)


def wait_enabled(states, cmd):
    """Waits for the bus, then enables the drives and waits for the frames to
    show them enabled and the arm standing."""
    states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0)
    states.wait_for(lambda r: True, 5.0, start=states.count())
    got = cmd.call("RobotEnable(1)", 301)
    check(got == ("1", 301, "1"), "ENABLE answered %r" % (got,))
    states.wait_for(lambda r: r["rbtEnableState"] == 1, 5.0, start=states.count())
    return wait_settled(states)


def configure_exchange():
    """The output configuration, asked again until the receiver answers."""
    deadline = time.monotonic() + 30.0
    while True:
        ex = Exchange()
        try:
            got = ex.ask(1, struct.pack("<H", OUTPUT_PERIOD_MS) + OUTPUTS, timeout=0.5)
            check(got == (0, "UINT64_5,DOUBLE_6"), "output configuration answered %r" % (got,))
            return ex
        except TimeoutError:
            ex.close()
            if time.monotonic() > deadline:
                raise


def stream(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    states = ex = cmd = None
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        states = StateReader(load_decoder(args.source), 8081)
        start = wait_enabled(states, cmd)
        ctl.wait_port(20003)
        rpc = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")

        ex = configure_exchange()
        got = ex.ask(2, b"")
        check(got == (0, "pkg start success"), "start answered %r" % (got,))

        check(rpc.ServoMoveStart() == 0, "ServoMoveStart")
        # Another client's command line moving the arm is refused beside the
        # stream, and the line it ends stops nothing: the stream stays on and
        # the same line sent again is refused too, never run among the
        # stream's set-points.
        aside = list(start)
        aside[0] += 2.0
        pose = ",".join("%f" % v for v in rpc.GetForwardKin(aside)[1:])
        line = "MoveJ({%s},{%s},0,0,30,100,100,{0,0,0,0},-1,0,{0,0,0,0,0,0})" % (
            ",".join("%f" % v for v in aside), pose)
        for attempt in (1, 2):
            got = cmd.call(line, 201)
            check("robot errcode:14" in got[2], "the move beside the stream (%d) answered %r" % (attempt, got))
        targets = []
        t0 = time.monotonic()
        for n in range(1, POINTS + 1):
            target = list(start)
            target[0] += n * STEP_DEG
            targets.append(target)
            got = rpc.ServoJ(target, [0.0] * 4, 0.0, 0.0, INTERVAL_S, 0.0, 0.0, n)
            check(got == 0, "ServoJ %d answered %r (error code %r)" % (n, got, rpc.GetRobotErrorCode()))
            # The caller's own loop sets the pace.
            pause = t0 + n * INTERVAL_S - time.monotonic()
            if pause > 0:
                time.sleep(pause)
        check(rpc.ServoMoveEnd() == 0, "ServoMoveEnd")
        # The last output frames after the end carry the last records: wait
        # (up to 10 s) for the last set-point's record and the arm standing at it.
        deadline = time.monotonic() + 10.0
        while time.monotonic() < deadline:
            frames = ex.frames()
            if any(times[0] == POINTS for times, _ in frames) and \
                    max(abs(a - b) for a, b in zip(frames[-1][1], targets[-1])) < 0.01:
                break
            time.sleep(0.02)
        got = ex.ask(3, b"")
        check(got == (0, "pkg pause success"), "stop answered %r" % (got,))
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "error code %r" % (rpc.GetRobotErrorCode(),))

        frames = ex.frames()
        check(len(frames) > POINTS, "only %d output frames" % len(frames))
        seen = {}
        for times, joints in frames:
            if times[0] == 0:
                check(times == (0, 0, 0, 0, 0), "a frame without a number carries times %r" % (times,))
                continue
            check(times[0] not in seen, "number %d appeared twice" % times[0])
            seen[times[0]] = (times, joints)
            recv, queued, taken, done = times[1:]
            check(0 < recv <= queued <= taken <= done,
                  "number %d: receive %d queue %d taken %d done %d" % (times[0], recv, queued, taken, done))
        check(sorted(seen) == list(range(1, POINTS + 1)), "numbers seen: %r" % sorted(seen))
        # Executed in order: each set-point was taken after the one before ended.
        for n in range(2, POINTS + 1):
            check(seen[n][0][3] >= seen[n - 1][0][4], "number %d taken before %d was done" % (n, n - 1))

        # The joints follow the stream: joint 1 rises with it to the last
        # set-point, the others stand.
        j1 = [joints[0] for _, joints in frames]
        check(all(b >= a - 1e-6 for a, b in zip(j1, j1[1:])), "joint 1 not monotone")
        last = frames[-1][1]
        check(max(abs(a - b) for a, b in zip(last, targets[-1])) < 0.01,
              "the arm ended at %r, the stream at %r" % (last, targets[-1]))
        # The frame carrying a set-point's record was built once it was done:
        # the measured joint then trails that set-point by the drives' lag
        # only, and rises from record to record.
        lags = [targets[n - 1][0] - seen[n][1][0] for n in range(1, POINTS + 1)]
        check(max(lags) < LAG_DEG, "the arm trailed the stream by up to %.3f degrees" % max(lags))
        reported = [seen[n][1][0] for n in range(1, POINTS + 1)]
        check(all(b >= a - 1e-6 for a, b in zip(reported, reported[1:])), "joint 1 at the records %r" % reported)
        print("largest lag behind the stream %.3f degrees" % max(lags))
        print("streamed %d set-points in %.2f s, %d output frames" % (POINTS, time.monotonic() - t0, len(frames)))
    finally:
        if ex is not None:
            ex.close()
        if states is not None:
            states.close()
        if cmd is not None:
            cmd.close()
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(stream))
