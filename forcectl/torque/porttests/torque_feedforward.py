#!/usr/bin/env python3
"""robotctl on the default configuration: the target joint torques of the
real-time state on 20004 are the arm's holding torques at its pose divided
by 100 (within 1 % of the gradient of the potential energy, worked out here
on its own), and a MoveJ command line on 8080 completes without a
current-command error. With --dynamics the same holds in gravity-teach
version 2, the rigid-body model, with the dual-encoder detector on."""

import argparse
import math
import os
import re
import socket
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))

# The standard arm of code 102: d1, a2, a3, d4, d5, d6 (mm), masses (kg),
# centres (mm, each in the frame at the distal end of its link).
SDH = (152, -425, -395, 102, 102, 100)
MASS = (4.64, 10.08, 2.71, 1.56, 1.56, 0.36)
CENTRE = ((-0.19, -18.28, 2.26), (212.47, 0, 121.2), (122.62, 0.17, 12.59),
          (0.05, -2.33, 14.68), (-0.05, 2.33, 14.68), (0.93, 0.81, -20.05))
ALPHA = (math.pi / 2, 0, 0, math.pi / 2, -math.pi / 2, 0)


def potential(q):
    d = (SDH[0], 0, 0, SDH[3], SDH[4], SDH[5])
    a = (0, -abs(SDH[1]), -abs(SDH[2]), 0, 0, 0)
    T = [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]
    V = 0.0
    for i in range(6):
        th = math.radians(q[i])
        ct, st, ca, sa = math.cos(th), math.sin(th), math.cos(ALPHA[i]), math.sin(ALPHA[i])
        A = [[ct, -st * ca, st * sa, a[i] * ct], [st, ct * ca, -ct * sa, a[i] * st], [0, sa, ca, d[i]], [0, 0, 0, 1]]
        T = [[sum(T[r][k] * A[k][c] for k in range(4)) for c in range(4)] for r in range(4)]
        z = (sum(T[2][k] * CENTRE[i][k] for k in range(3)) + T[2][3]) / 1000.0
        V += MASS[i] * 9.8 * z
    return V


def holding(q):
    h = 1e-4
    out = []
    for j in range(6):
        p, m = list(q), list(q)
        p[j] += h
        m[j] -= h
        out.append((potential(p) - potential(m)) / math.radians(2 * h))
    return out


class RealtimeReader:
    def __init__(self, decode, port=20004):
        self.decode = decode
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5.0)
        self.buf = b""

    def next(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            start = self.buf.find(b"\x5a\x5a")
            if start >= 0 and len(self.buf) >= start + 950:
                try:
                    pkt = self.decode(self.buf[start:start + 950])
                    self.buf = self.buf[start + 950:]
                    return pkt
                except ValueError:
                    self.buf = self.buf[start + 1:]
                    continue
            data = self.sock.recv(65536)
            if not data:
                raise RuntimeError("20004 closed")
            self.buf += data
        raise TimeoutError("no real-time packet")

    def at_rest(self, timeout=10.0):
        """The first packet of an arm at rest: its joints and target torques
        as in the two packets before it (one repeat can come while the arm
        moves, when the packet is sent faster than the cycle moves it)."""
        deadline = time.monotonic() + timeout
        last = []
        pkt = self.latest()
        while time.monotonic() < deadline:
            key = (tuple(pkt["jt_cur_pos"]), tuple(pkt["jt_tgt_tor"]))
            last = (last + [key])[-3:]
            if len(last) == 3 and last[0] == last[1] == last[2]:
                return pkt
            pkt = self.next()
        raise TimeoutError("the arm did not come to rest within %.0f s" % timeout)

    def latest(self):
        """A packet sent after this call."""
        self.sock.setblocking(False)
        try:
            while True:
                try:
                    if not self.sock.recv(65536):
                        break
                except BlockingIOError:
                    break
        finally:
            self.sock.setblocking(True)
            self.sock.settimeout(5.0)
        self.buf = b""
        return self.next()


def dynamics_mode(root):
    """Gravity-teach version 2 (the rigid-body model) with the dual-encoder
    detector on, as saved settings."""
    path = os.path.join(root, "usr", "local", "etc", "controller", "user.config")
    with open(path) as f:
        text = f.read()
    for key, value in (("NEW_TEACH_ENABLE", 2), ("COLLISION_MODE", 1)):
        text, n = re.subn(r"(?m)^%s = .*$" % key, "%s = %d" % (key, value), text)
        check(n == 1, "no %s line" % key)
    with open(path, "w") as f:
        f.write(text)


# What a state frame tells about a move that does not answer: where the arm
# is, whether the program and the motion count move on, and the error words.
STALL_FIELDS = ("program_state", "robot_mode", "rbtEnableState", "motion_done", "motionCount", "line_number",
                "cmdPointError", "ioError", "paraError", "alarm", "motionAlarm", "abnormal_stop", "dr_err",
                "dr_alarm", "dr_err_code", "dr_alarm_code", "collision_err", "out_sflimit_err",
                "aliveSlaveNumError", "aliveSlaveNumFeedback", "strangePosFlag", "gripperMotionDone",
                "safety_data_state")


def report_stall(ctl, states, begin):
    """Prints the state frames since the command, the stacks of robotctl's
    threads and the words the answer waits on: the picture of a command that
    got no answer."""
    records = states.since(begin)
    print("--- no answer: %d state frames since the command ---" % len(records))
    for name, r in (("first", records[0] if records else None), ("last", records[-1] if records else None)):
        if r is None:
            continue
        print("%s: joints %s" % (name, ["%.3f" % v for v in r["jt_cur_pos"]]))
        print("%s: %s" % (name, " ".join("%s=%r" % (k, r[k]) for k in STALL_FIELDS if k in r)))
    # The words the waiting command thread and the motion cycle decide on.
    words = ("mpb.state", "mpb.hasNextMotionOn", "mrq.head", "mrq.tail", "mcb.stopReq", "mcb.pauseReq",
             "mpb.ci.c", "mpb.ci.count[0]", "mcb.collisionError", "mcb.waitIOCounter.posCmdDoneCount")
    commands = ["thread apply all bt"]
    for w in words:
        commands += ["echo %s = " % w, "output %s" % w, "echo \\n"]
    try:
        out = subprocess.run(["gdb", "-p", str(ctl.proc.pid), "-batch"] + [a for c in commands for a in ("-ex", c)],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        print("--- robotctl threads ---")
        print("\n".join(l for l in out.stdout.decode(errors="replace").splitlines() if not l.startswith("[New LWP")))
    except (OSError, subprocess.TimeoutExpired) as exc:
        print("no thread stacks: %s" % exc)


def answer(ctl, cmd, states, line, cmd_id, timeout=5.0):
    """The reply to a command line; when none comes, what the controller
    shows is printed before the time-out is raised."""
    begin = states.count()
    try:
        return cmd.call(line, cmd_id, timeout=timeout)
    except TimeoutError:
        report_stall(ctl, states, begin)
        raise


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--dynamics", action="store_true", help="run in gravity-teach version 2")
    args = ap.parse_args()
    sys.path.insert(0, os.path.join(args.source, "robotctl", "porttests"))
    sys.path.insert(0, os.path.join(args.source, "scripts"))
    from robotclient import CommandClient, Controller, StateReader, finish  # noqa: E402
    import robotstate as statedecode  # noqa: E402

    # Inside the test's root, as the other scripts keep it, so that it goes
    # with the root.
    workdir = os.path.join(args.root, "work")
    os.makedirs(workdir, exist_ok=True)
    ctl = Controller(args.program, args.source, args.root, workdir,
                     configure=dynamics_mode if args.dynamics else None)
    failed = None
    try:
        ctl.wait_port(8080)
        ctl.wait_port(20004)
        states = StateReader(statedecode.decode_ctrl_state, 8081)
        states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0)
        cmd = CommandClient(8080)
        got = answer(ctl, cmd, states, "RobotEnable(1)", 301)
        check(got == ("1", 301, "1"), "ENABLE answered %r" % (got,))
        states.wait_for(lambda r: r["rbtEnableState"] == 1, 5.0, start=states.count())
        rt = RealtimeReader(statedecode.decode_realtime)
        pkt = rt.at_rest()
        q = list(pkt["jt_cur_pos"])
        expect = holding(q)
        got_tor = list(pkt["jt_tgt_tor"])
        for j in range(6):
            ref = expect[j] / 100.0
            # Drive words hold a per mille of the basis: one step of 0.1 %.
            tol = 0.01 * abs(ref) + 0.0025
            check(abs(got_tor[j] - ref) <= tol,
                  "joint %d: target torque %.6f, holding torque / 100 %.6f at %r" % (j + 1, got_tor[j], ref, q))
        print("holding torques / 100:", ["%.4f" % (t / 100) for t in expect])
        print("target torques:       ", ["%.4f" % t for t in got_tor])
        target = list(q)
        target[0] += 20.0
        target[1] += 10.0
        head, cid, text = answer(ctl, cmd, states, "GetForwardKin(%s)" % ",".join("%.6f" % v for v in target), 377)
        pose = [float(v) for v in text.split(",")]
        args_ = target + pose + [0, 0, 30.0, 100, 100, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0]
        line = "MoveJ(%s)" % ",".join("%g" % v if isinstance(v, float) else str(v) for v in args_)
        begin = states.count()
        # Bounds only: the sanitizer builds under a loaded machine move the
        # arm several times slower than the release build.
        got = answer(ctl, cmd, states, line, 201, timeout=120.0)
        check(got == ("1", 201, "1"), "MoveJ answered %r" % (got,))
        # The frames of the move may still be on their way when the answer
        # comes (a loaded machine); the wait for the arrival takes them all.
        check(all(r["cmdPointError"] == 0 for r in states.since(begin)), "a command-point error during the move")
        states.wait_for(lambda r: max(abs(a - b) for a, b in zip(r["jt_cur_pos"], target)) < 0.1, 60.0, start=begin)
        check(all(r["cmdPointError"] == 0 for r in states.since(begin)), "a command-point error after the move")
        # The arm can be inside the window while it still slows down, when
        # the dynamics model adds the inertia to the holding torques.
        pkt = rt.at_rest()
        expect = holding(list(pkt["jt_cur_pos"]))
        for j in range(6):
            ref = expect[j] / 100.0
            check(abs(pkt["jt_tgt_tor"][j] - ref) <= 0.01 * abs(ref) + 0.0025,
                  "after the move, joint %d: target torque %.6f, holding torque / 100 %.6f at %r, actual "
                  "velocities %r, motion done %r" % (j + 1, pkt["jt_tgt_tor"][j], ref, pkt["jt_cur_pos"],
                                                     pkt["actual_qd"], pkt["motion_done"]))
        states.close()
        cmd.close()
        check(ctl.terminate() == 0, "robotctl did not end with 0")
    except Exception:
        failed = traceback.format_exc()
    finally:
        ctl.kill()
    return finish(failed, workdir)


if __name__ == "__main__":
    sys.exit(main())
