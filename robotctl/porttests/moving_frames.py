#!/usr/bin/env python3
"""The state frames of a moving arm, end to end: robotctl runs as a process on
a temporary root. Through Python's xmlrpc.client on 20003 a joint move brings
the arm to its start, then a long joint move of joints 1 and 6 runs at a
constant speed while the frames of 8081 and the real-time packets of 20004
are read. Every frame taken during the move must be of one motion cycle: its
TCP pose is the forward kinematics of its own joints (GetForwardKin), where a
pose of the cycle before lies one cycle's motion away.
"""

import os
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import Controller, StateReader, check, close_all, run_script, wait_settled  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
START = [-60.0, -80.0, 100.0, -110.0, -90.0, 60.0]
GOAL = [60.0, -80.0, 100.0, -110.0, -90.0, -60.0]
SPEED_PERCENT = 10.0
# A frame counts as taken during the move while its joint 1 is this far
# from both ends: the move's ramps lie inside the margin.
MOVING_MARGIN_DEG = 10.0
# The frames carry joints and poses as floats: their rounding puts the pose
# of a frame's own joints within a micrometre of the frame's pose.
POSITION_TOLERANCE_MM = 0.01
ANGLE_TOLERANCE_DEG = 0.001
# Through the move the TCP goes more than this far in one cycle, so that a
# pose of the cycle before stands out of the tolerances.
CYCLE_MOTION_MM = 0.05


def off(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def angle_off(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


class RealtimeReader(StateReader):
    """Collects the real-time packets of 20004 on a thread of its own: a
    packet is 0x5A5A and a length of its own, found by its byte sum."""

    def __init__(self, decode, size):
        self.size = size
        super().__init__(decode, port=20004)

    def split(self, buf):
        while True:
            start = buf.find(b"\x5a\x5a")
            if start < 0:
                return None, buf[-1:]
            if len(buf) < start + self.size:
                return None, buf[start:]
            try:
                return self.decode(buf[start:start + self.size]), buf[start + self.size:]
            except ValueError:  # a 0x5A5A inside a packet: look further
                buf = buf[start + 1:]


def pose_of(rpc, joints):
    fk = rpc.GetForwardKin([float(j) for j in joints])
    check(len(fk) == 7 and fk[0] == 0, "GetForwardKin gave %r" % (fk,))
    return fk[1:]


def mixed_frames(rpc, frames, port):
    """The frames of the move whose pose is not that of their own joints, as
    texts; the number of frames of the move."""
    moving = [f for f in frames
              if min(abs(f["jt_cur_pos"][0] - START[0]), abs(f["jt_cur_pos"][0] - GOAL[0])) > MOVING_MARGIN_DEG]
    mixed = []
    for f in moving:
        joints, pose = f["jt_cur_pos"], f["tl_cur_pos"]
        expected = pose_of(rpc, joints)
        position = off(pose[:3], expected[:3])
        angle = max(angle_off(a, b) for a, b in zip(pose[3:], expected[3:]))
        if position > POSITION_TOLERANCE_MM or angle > ANGLE_TOLERANCE_DEG:
            mixed.append("%d: joints %r pose %r, their own pose %r (%.4f mm, %.4f deg off)"
                         % (port, joints, pose, expected, position, angle))
    return mixed, len(moving)


def cycle_motion(packets):
    """The TCP's usual motion in one cycle over the packets of the move: the
    median of their measured TCP speeds in mm/s, per millisecond."""
    moving = [p for p in packets
              if min(abs(p["jt_cur_pos"][0] - START[0]), abs(p["jt_cur_pos"][0] - GOAL[0])) > MOVING_MARGIN_DEG]
    speeds = sorted(p["actual_TCP_CmpSpeed"][0] for p in moving)
    return speeds[len(speeds) // 2] / 1000.0


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    states = realtime = None
    try:
        ctl.wait_port(20003)
        ctl.wait_port(8080)
        rpc = xmlrpc.client.ServerProxy(URL)
        states = StateReader(load_decoder(args.source))
        states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0)
        states.wait_for(lambda r: True, 5.0, start=states.count())
        check(rpc.ResetAllError() == 0, "ResetAllError")
        check(rpc.RobotEnable(1) == 0, "RobotEnable")
        states.wait_for(lambda r: r["rbtEnableState"] == 1, 15.0, start=states.count())
        check(rpc.Mode(0) == 0, "Mode(0)")

        got = rpc.MoveJ(START, pose_of(rpc, START), 0, 0, 30.0, 100.0, 100.0, [0.0] * 4, -1.0, 0, [0.0] * 6)
        check(got == 0, "MoveJ to the start answered %r" % (got,))
        here = wait_settled(states, 30.0)
        check(off(here, START) < 0.05, "the arm stood at %r, not at the start" % (here,))

        sys.path.insert(0, os.path.join(args.source, "scripts"))
        import robotstate  # noqa: E402
        realtime = RealtimeReader(robotstate.decode_realtime, robotstate.SIZES["realtime"])
        realtime.wait_for(lambda p: True, 10.0)
        begin, begin_rt = states.count(), realtime.count()
        started = time.monotonic()
        got = rpc.MoveJ(GOAL, pose_of(rpc, GOAL), 0, 0, SPEED_PERCENT, 100.0, 100.0, [0.0] * 4, -1.0, 0, [0.0] * 6)
        check(got == 0, "MoveJ to the goal answered %r" % (got,))
        here = wait_settled(states, 120.0)
        check(off(here, GOAL) < 0.05, "the arm stood at %r, not at the goal" % (here,))
        took = time.monotonic() - started
        frames, packets = states.since(begin), realtime.since(begin_rt)

        mixed, moving = mixed_frames(rpc, frames, 8081)
        mixed_rt, moving_rt = mixed_frames(rpc, packets, 20004)
        step = cycle_motion(packets)
        print("the move took %.1f s: %d frames of 8081 and %d packets of 20004 during it, the TCP going %.3f mm "
              "a cycle" % (took, moving, moving_rt, step))
        check(moving >= 10 and moving_rt >= 100, "too few frames of the move: %d and %d" % (moving, moving_rt))
        check(step > CYCLE_MOTION_MM, "the TCP went only %.3f mm in a cycle" % step)
        check(not mixed and not mixed_rt, "%d of %d frames and %d of %d packets mixed two cycles:\n%s"
              % (len(mixed), moving, len(mixed_rt), moving_rt, "\n".join((mixed + mixed_rt)[:10])))
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "error code %r" % (rpc.GetRobotErrorCode(),))
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        close_all(states, realtime)
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
