#!/usr/bin/env python3
"""The state frames and the joint and pose getters of a moving arm, end to
end: robotctl runs as a process on a temporary root. Through Python's
xmlrpc.client on 20003 a joint move brings the arm to its start, then a long
joint move of joints 1 and 6 runs at a constant speed while the frames of
8081 and the real-time packets of 20004 are read and several XML-RPC clients
poll GetActualJointPosDegree, GetActualTCPPose, GetTargetTCPPose and
GetActualToolFlangePose. Every frame taken during the move must be of one
motion cycle: each of its poses, measured and commanded, in the work-piece
frame and in the base, is the forward kinematics (GetForwardKin) of its own
joints, where a pose of the cycle before lies one cycle's motion away. Every
getter answer must be of one point of the move's leg: joints 2 to 5 at the
start's, joint 6 mirroring joint 1, and a pose that of such joints.
"""

import math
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
# Slow enough for many frames and answers during the move, fast enough that a
# cycle's motion stands out of the tolerances.
SPEED_PERCENT = 6.0
GETTER_CLIENTS = 4
POSE_GETTERS = ("GetActualTCPPose", "GetTargetTCPPose", "GetActualToolFlangePose")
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
# Joint 6 mirrors joint 1 along the leg; the measured joints, read back from
# the drives' encoders, within their resolution.
LEG_TOLERANCE_DEG = 0.001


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


# The frames' joint fields and the poses that are the forward kinematics of
# each (tool 0 and work piece 0: the base poses are the same).
FRAME_PAIRS = (("jt_cur_pos", "tl_cur_pos"), ("jt_cur_pos", "tl_cur_pos_base"),
               ("jt_tgt_pos", "tl_tgt_pos"), ("jt_tgt_pos", "tl_tgt_pos_base"))
PACKET_PAIRS = (("jt_cur_pos", "tl_cur_pos"),)


def moving_joints(j):
    return min(abs(j[0] - START[0]), abs(j[0] - GOAL[0])) > MOVING_MARGIN_DEG


def pose_off(pose, expected):
    return off(pose[:3], expected[:3]), max(angle_off(a, b) for a, b in zip(pose[3:], expected[3:]))


def mixed_records(rpc, records, port, pairs):
    """The records of the move of which a pose is not that of its own joints,
    as texts; the number of records of the move."""
    moving = [r for r in records if moving_joints(r["jt_cur_pos"])]
    mixed = []
    for r in moving:
        for joints_field, pose_field in pairs:
            joints, pose = r[joints_field], r[pose_field]
            expected = pose_of(rpc, joints)
            position, angle = pose_off(pose, expected)
            if position > POSITION_TOLERANCE_MM or angle > ANGLE_TOLERANCE_DEG:
                mixed.append("%d: %s %r %s %r, their own pose %r (%.4f mm, %.4f deg off)"
                             % (port, joints_field, joints, pose_field, pose, expected, position, angle))
    return mixed, len(moving)


def leg_point(j1):
    return [j1] + START[1:5] + [START[5] - (j1 - START[0])]


class GetterPoller:
    """Polls the four getters on a client of its own until stopped, keeping
    the distinct answers of each."""

    def __init__(self):
        self.rpc = xmlrpc.client.ServerProxy(URL)
        self.answers = {name: set() for name in ("GetActualJointPosDegree",) + POSE_GETTERS}
        self.calls = 0
        self.error = None
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        try:
            while self.running:
                for name, kept in self.answers.items():
                    got = getattr(self.rpc, name)(1)  # 1: at once, also while the arm moves
                    if len(got) != 7 or got[0] != 0:
                        raise ValueError("%s answered %r" % (name, got))
                    kept.add(tuple(got[1:]))
                    self.calls += 1
        except Exception as e:  # noqa: BLE001 - reported by the checks
            self.error = "%s: %s" % (type(e).__name__, e)

    def stop(self):
        self.running = False
        self.thread.join(30)


def mixed_answers(rpc, pollers, start_pose):
    """The getter answers taken during the move that are of no point of the
    leg, as texts; the number of answers of the move."""
    merged = {name: set() for name in pollers[0].answers}
    for p in pollers:
        for name, kept in p.answers.items():
            merged[name] |= kept
    mixed, count = [], 0
    for j in merged["GetActualJointPosDegree"]:
        if not moving_joints(j):
            continue
        count += 1
        leg = leg_point(j[0])
        if off(j, leg) > LEG_TOLERANCE_DEG:
            mixed.append("GetActualJointPosDegree %r, off the leg by %.5f deg" % (j, off(j, leg)))
    # With the TCP at the flange, joint 6 turns the TCP without moving it and
    # joint 1 turns the arm about the base's z axis: the position's azimuth
    # names the point of the leg, whose pose the answer must be.
    azimuth0 = math.degrees(math.atan2(start_pose[1], start_pose[0]))
    for name in POSE_GETTERS:
        for pose in merged[name]:
            j1 = START[0] + (math.degrees(math.atan2(pose[1], pose[0])) - azimuth0 + 180.0) % 360.0 - 180.0
            if not moving_joints([j1]):
                continue
            count += 1
            expected = pose_of(rpc, leg_point(j1))
            position, angle = pose_off(pose, expected)
            if position > POSITION_TOLERANCE_MM or angle > ANGLE_TOLERANCE_DEG:
                mixed.append("%s %r, the leg's pose there %r (%.4f mm, %.4f deg off)"
                             % (name, pose, expected, position, angle))
    return mixed, count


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
        start_pose = rpc.GetActualTCPPose(0)[1:]
        flange = rpc.GetActualToolFlangePose(0)[1:]
        position, angle = pose_off(start_pose, flange)
        check(position <= POSITION_TOLERANCE_MM and angle <= ANGLE_TOLERANCE_DEG,
              "the TCP %r is not at the flange %r" % (start_pose, flange))
        pollers = [GetterPoller() for _ in range(GETTER_CLIENTS)]
        begin, begin_rt = states.count(), realtime.count()
        started = time.monotonic()
        got = rpc.MoveJ(GOAL, pose_of(rpc, GOAL), 0, 0, SPEED_PERCENT, 100.0, 100.0, [0.0] * 4, -1.0, 0, [0.0] * 6)
        check(got == 0, "MoveJ to the goal answered %r" % (got,))
        here = wait_settled(states, 120.0)
        check(off(here, GOAL) < 0.05, "the arm stood at %r, not at the goal" % (here,))
        took = time.monotonic() - started
        for p in pollers:
            p.stop()
        for p in pollers:
            check(p.error is None, "a getter client failed: %s" % p.error)
        frames, packets = states.since(begin), realtime.since(begin_rt)

        mixed, moving = mixed_records(rpc, frames, 8081, FRAME_PAIRS)
        mixed_rt, moving_rt = mixed_records(rpc, packets, 20004, PACKET_PAIRS)
        mixed_get, moving_get = mixed_answers(rpc, pollers, start_pose)
        step = cycle_motion(packets)
        print("the move took %.1f s: %d frames of 8081, %d packets of 20004 and %d distinct getter answers "
              "(of %d calls) during it, the TCP going %.3f mm a cycle"
              % (took, moving, moving_rt, moving_get, sum(p.calls for p in pollers), step))
        check(moving >= 10 and moving_rt >= 100 and moving_get >= 1000,
              "too few records of the move: %d, %d and %d" % (moving, moving_rt, moving_get))
        check(step > CYCLE_MOTION_MM, "the TCP went only %.3f mm in a cycle" % step)
        check(not mixed and not mixed_rt and not mixed_get,
              "%d of %d frames, %d of %d packets and %d of %d getter answers mixed two cycles:\n%s"
              % (len(mixed), moving, len(mixed_rt), moving_rt, len(mixed_get), moving_get,
                 "\n".join((mixed + mixed_rt + mixed_get)[:10])))
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "error code %r" % (rpc.GetRobotErrorCode(),))
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        close_all(states, realtime)
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
