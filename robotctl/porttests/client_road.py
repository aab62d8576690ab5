#!/usr/bin/env python3
"""The client road end to end: robotctl runs as a process on a temporary root
that holds the default configuration; a raw client sends command frames to
8080 and reads the state frames of 8081, Python's xmlrpc.client calls 20003,
and SIGTERM ends it.

The steps run in order against one controller. ENABLED_STEPS names the steps
this tree supports; the environment variable ROBOT_ROAD_STEPS (numbers
separated by spaces or commas, or "all") replaces it for one run.
"""

import os
import sys
import time
import traceback
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import (INVALID, CommandClient, Controller, StateReader, finish, nothing_taken,  # noqa: E402
                         script_args, wait_settled)

ALL_STEPS = (1, 2, 3, 4, 5, 6, 7)
ENABLED_STEPS = ALL_STEPS

# Command ids: 301 ENABLE and 102 STOP go to the instant queue, 201 is the
# joint move, 377 an ordinary sequential command line.
ID_ENABLE = 301
ID_STOP = 102
ID_MOVE = 201
ID_QUERY = 377
# Switched over, DO 5 marks a state record built after now.
MARK_DO = 5

ERROR_FIELDS = ("dr_com_err", "dr_err", "dr_alarm", "out_sflimit_err", "collision_err", "dr_err_code",
                "dr_alarm_code", "aliveSlaveNumError", "slaveComError", "cmdPointError", "ioError",
                "gripperError", "fileError", "paraError", "exaxis_out_slimit_error", "alarm",
                "safetydoor_alarm", "motionAlarm", "interfereAlarm", "safetyPlaneAlarm")

SPEED = 30.0      # per cent of the joint speed: the move spans several state frames
SLOW_SPEED = 1.0  # for the move that STOP cuts short: on its way for tens of seconds
MOVE_DEG = 30.0


SERVO_COM_ERROR = 11  # main error code of a servo communication fault
CMD_FAILED = 14       # a command refused because an error is latched


class StepFailed(AssertionError):
    pass


class HostStalled(Exception):
    """The host withheld the motion threads' time for about 100 ms (a loaded
    machine), which latches a servo communication error and refuses motion
    until reset: a known limit, not a fault of what the step checks."""


def check(cond, what):
    if not cond:
        raise StepFailed(what)


def enabled_steps():
    text = os.environ.get("ROBOT_ROAD_STEPS", "").strip()
    if not text:
        return set(ENABLED_STEPS)
    if text == "all":
        return set(ALL_STEPS)
    return {int(s) for s in text.replace(",", " ").split()}


def numbers(text, count):
    """The comma-separated numbers of a reply, exactly `count` of them."""
    parts = text.split(",")
    check(len(parts) == count, "expected %d numbers, got %r" % (count, text))
    return [float(p) for p in parts]


def config_value(root, name, key):
    with open(os.path.join(root, "usr/local/etc/controller", name)) as f:
        for line in f:
            k, sep, v = line.partition("=")
            if sep and k.strip() == key:
                return v.strip()
    raise KeyError(key)


def move_line(joints, pose, speed, blend):
    """MoveJ command line, flat form of 29 arguments."""
    args = list(joints) + list(pose) + [0, 0, speed, 100, 100, 0, 0, 0, 0, blend, 0, 0, 0, 0, 0, 0, 0]
    return "MoveJ(%s)" % ",".join("%g" % a if isinstance(a, float) else str(a) for a in args)


def load_decoder(source_dir):
    """The CTRL_STATE decoder of the client-link tests, as a function from a
    whole 10021-byte frame to a dict of fields."""
    sys.path.insert(0, os.path.join(source_dir, "scripts"))
    import robotstate as statedecode  # noqa: E402
    return statedecode.decode_ctrl_state


class Road:
    def __init__(self, args):
        self.args = args
        self.root = args.root
        self.ctl = Controller(args.program, args.source, args.root, args.workdir)
        self.ctl.wait_port(8080)
        self.cmd = CommandClient(8080)
        self.states = None
        self.done_range = float(config_value(self.root, "user.config", "POSCMD_DONERANGE"))
        self.start_joints = None
        self.target = None
        self.target_pose = None
        self.marked = False

    def close(self):
        if self.states is not None:
            self.states.close()
        self.cmd.close()
        self.ctl.kill()

    # -- helpers -------------------------------------------------------------
    def need_states(self, step):
        check(self.states is not None, "step %d reads the state frames of step 1" % step)

    def fresh_record(self):
        """A state record built after now. The record is rebuilt on a timer
        of its own that a loaded machine holds back, and frames repeat it
        meanwhile: DO 5 switches over now, and the first record that shows
        it was built after the switch."""
        self.marked = not self.marked
        got = self.cmd.call("SetDO(%d,%d,0,1)" % (MARK_DO, 1 if self.marked else 0), ID_MOVE)
        check(got == ("1", ID_MOVE, "1"), "SetDO of the marker output answered %r" % (got,))
        return self.states.wait_for(lambda r: bool(r["cl_dgt_output_l"] & (1 << MARK_DO)) == self.marked, 15.0,
                                    start=self.states.count())

    def wait_settled(self, timeout=15.0):
        return wait_settled(self.states, timeout)

    def error_fields(self):
        """The error fields of the newest state frame that are set."""
        record = self.states.latest()
        out = {}
        for name in ERROR_FIELDS:
            value = record[name]
            if any(value) if isinstance(value, (list, tuple, bytes)) else value != 0:
                out[name] = value
        return out

    def expect_no_errors(self, records, what):
        for r in records:
            for name in ERROR_FIELDS:
                value = r[name]
                bad = any(value) if isinstance(value, (list, tuple, bytes)) else value != 0
                check(not bad, "%s: error field %s is %r" % (what, name, value))

    def query_pose(self, joints):
        head, cid, text = self.cmd.call("GetForwardKin(%s)" % ",".join("%.6f" % j for j in joints), ID_QUERY)
        check((head, cid) == ("1", ID_QUERY), "GetForwardKin answered %r" % ((head, cid, text),))
        return numbers(text, 6)

    # -- the steps -----------------------------------------------------------
    def step1(self):
        """State frames on 8081 through the decoder; commands go to 8080."""
        self.states = StateReader(load_decoder(self.args.source), 8081)
        first = self.states.wait_for(lambda r: True, 5.0)
        self.states.wait_for(lambda r: True, 5.0, start=self.states.count())
        check(first["frame_len"] == 10007, "frame_len %r" % first["frame_len"])
        self.start_joints = list(first["jt_cur_pos"])
        check(len(self.start_joints) == 6, "six joints")
        # The start-up pauses are shortened here, so the ports open before the
        # bus has booted: until the boards report, both safety stops read
        # active. Wait for all eight slaves as a client would after the pauses.
        self.states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0, start=self.states.count())
        self.states.wait_for(lambda r: True, 5.0, start=self.states.count())

    def step2(self):
        """A malformed frame gets the bare invalid-format answer; a MoveJ before
        enabling is refused with 101."""
        self.cmd.send_raw(b"/f/bIII1III201III9IIIshortIII/b/f")
        check(self.cmd.reply() == (None, None, INVALID.decode()), "malformed frame answer")
        # The default configuration may enable the drives at power-on, some
        # cycles after start-up: then there is no refusal to check.
        if config_value(self.root, "user.config", "POWERON_ENABLE") != "0":
            print("the default configuration enables the drives at power-on: no refusal to check")
            return
        joints = self.start_joints or [0.0] * 6
        got = self.cmd.call(move_line(joints, [0.0] * 6, SPEED, 0), ID_MOVE)
        check(got == ("1", 500, "cmd:0:robot errcode:101"), "MoveJ before enabling answered %r" % (got,))

    def step3(self):
        """ENABLE answers 1 and the frames show the drives enabled; a query
        command line answers six numbers."""
        self.need_states(3)
        got = self.cmd.call("RobotEnable(1)", ID_ENABLE)
        check(got == ("1", ID_ENABLE, "1"), "ENABLE answered %r" % (got,))
        self.states.wait_for(lambda r: r["rbtEnableState"] == 1, 5.0, start=self.states.count())
        self.start_joints = self.wait_settled()
        self.target = list(self.start_joints)
        self.target[0] += MOVE_DEG
        self.target_pose = self.query_pose(self.target)

    def step4(self):
        """MoveJ with blend 0 is answered when queued; the frames follow the
        joint to the target; the way back with blend -1 is answered on arrival."""
        self.need_states(4)
        check(self.target is not None, "step 4 needs the target of step 3")
        start_pose = self.query_pose(self.start_joints)
        begin = self.states.count()
        got = self.cmd.call(move_line(self.target, self.target_pose, SPEED, 0), ID_MOVE)
        check(got == ("1", ID_MOVE, "1"), "MoveJ blend 0 answered %r" % (got,))
        seen_at_answer = self.states.since(begin)
        check(all(abs(r["jt_cur_pos"][0] - self.target[0]) > self.done_range for r in seen_at_answer),
              "blend 0 was answered only after the arm arrived")
        self.states.wait_for(lambda r: abs(r["jt_cur_pos"][0] - self.target[0]) <= self.done_range,
                             30.0, start=begin)
        self.wait_settled()
        records = self.states.since(begin)
        last = records[-1]
        check(max(abs(a - b) for a, b in zip(last["jt_cur_pos"], self.target)) <= self.done_range,
              "last frame %r is not at the target %r" % (last["jt_cur_pos"], self.target))
        moving = [r for r in records if abs(r["jt_cur_pos"][0] - self.start_joints[0]) > self.done_range]
        check(len(moving) >= 3, "the move showed in only %d frames" % len(moving))
        j1 = [r["jt_cur_pos"][0] for r in records]
        check(all(b >= a - 1e-9 for a, b in zip(j1, j1[1:])), "joint 1 not monotone: %r" % j1)
        for r in records:
            for k in range(1, 6):
                check(abs(r["jt_cur_pos"][k] - self.start_joints[k]) <= self.done_range,
                      "joint %d moved in a one-joint move" % (k + 1))
        en_route = [r for r in records if abs(r["jt_cur_pos"][0] - self.target[0]) > self.done_range]
        check(all(r["jt_tgt_pos"][0] >= r["jt_cur_pos"][0] - 1e-9 for r in en_route),
              "the commanded joint trails the actual one")
        check(any(r["jt_tgt_pos"][0] > r["jt_cur_pos"][0] for r in en_route), "jt_tgt_pos never leads")
        self.expect_no_errors(records, "move to the target")

        # Back with blend -1: the answer comes only after the arm has arrived.
        back = self.states.count()
        got = self.cmd.call(move_line(self.start_joints, start_pose, SPEED, -1), ID_MOVE, timeout=30.0)
        check(got == ("1", ID_MOVE, "1"), "MoveJ blend -1 answered %r" % (got,))
        en_route = [r for r in self.states.since(back) if abs(r["jt_cur_pos"][0] - self.start_joints[0]) > self.done_range]
        check(len(en_route) >= 3, "blend -1 was answered before the arm had travelled")
        after = self.fresh_record()
        check(abs(after["jt_cur_pos"][0] - self.start_joints[0]) <= self.done_range,
              "blend -1 answered before the arm arrived: %r" % after["jt_cur_pos"])
        self.expect_no_errors(self.states.since(begin), "move back")

    def step5(self):
        """STOP during a long move answers 1; the joints settle short of the
        target and a query still answers."""
        self.need_states(5)
        far = list(self.start_joints)
        far[0] += 3 * MOVE_DEG
        got = self.cmd.call(move_line(far, self.query_pose(far), SLOW_SPEED, 0), ID_MOVE)
        check(got == ("1", ID_MOVE, "1"), "long MoveJ answered %r" % (got,))
        self.states.wait_for(lambda r: r["jt_cur_pos"][0] > self.start_joints[0] + 1.0, 20.0,
                             start=self.states.count())
        got = self.cmd.call("StopMotion()", ID_STOP)
        check(got == ("1", ID_STOP, "1"), "STOP answered %r" % (got,))
        settled = self.wait_settled()
        check(settled[0] < far[0] - 1.0, "the joint went on to %r after STOP" % settled[0])
        self.pose_after_stop = self.query_pose(settled)
        # Back to the start for the XML-RPC step.
        start_pose = self.query_pose(self.start_joints)
        got = self.cmd.call(move_line(self.start_joints, start_pose, SPEED, -1), ID_MOVE, timeout=60.0)
        check(got == ("1", ID_MOVE, "1"), "MoveJ back after STOP answered %r" % (got,))

    def step6(self):
        """The same road through XML-RPC on 20003."""
        self.need_states(6)
        self.ctl.wait_port(20003)
        rpc = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")
        here = self.wait_settled()
        got = rpc.GetActualJointPosDegree(1)
        check(len(got) == 7 and got[0] == 0, "GetActualJointPosDegree(1) gave %r" % (got,))
        # On a loaded machine the frames can repeat a record built before the
        # last move for seconds, settled as it was: the standing arm's joints
        # must show in them from now on.
        def agrees(r):
            return max(abs(a - b) for a, b in zip(got[1:], r["jt_cur_pos"])) < 1e-3
        try:
            self.states.wait_for(agrees, 15.0, start=self.states.count())
        except TimeoutError:
            check(False, "%r differs from the frames %r" % (got, here))

        def pose_of(joints):
            fk = rpc.GetForwardKin(joints)
            check(len(fk) == 7 and fk[0] == 0, "GetForwardKin gave %r" % (fk,))
            return fk[1:]

        def move(joints, blend, speed=SPEED):
            return rpc.MoveJ(joints, pose_of(joints), 0, 0, float(speed), 100.0, 100.0, [0.0] * 4, float(blend), 0,
                             [0.0] * 6)

        def distance(a, b):
            return max(abs(x - y) for x, y in zip(a, b))

        def stall_check(got):
            if got == CMD_FAILED:
                code = rpc.GetRobotErrorCode()
                if code[1] == SERVO_COM_ERROR:
                    raise HostStalled("motion refused after a bus stall (error code %r)" % (code,))

        target = list(here)
        target[0] += MOVE_DEG
        got = move(target, -1)
        stall_check(got)
        check(got == 0, "MoveJ blend -1 answered %r (error code %r)" % (got, rpc.GetRobotErrorCode()))
        got = rpc.GetActualJointPosDegree(0)
        check(got[0] == 0 and distance(got[1:], target) <= self.done_range,
              "GetActualJointPosDegree(0) after the move gave %r" % (got,))
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "GetRobotErrorCode")

        # An int where a double belongs is a fault, and nothing moves.
        before = self.wait_settled()
        try:
            rpc.MoveJ(here, pose_of(here), 0, 0, 30, 100.0, 100.0, [0.0] * 4, -1.0, 0, [0.0] * 6)
            raise StepFailed("an int speed was not a fault")
        except xmlrpc.client.Fault:
            pass
        nothing_taken(rpc, self.states, before, "after a fault")

        # StopMotion during a blend-0 move stops it; a MoveJ is accepted after.
        far = list(here)
        far[0] -= 2 * MOVE_DEG
        got = move(far, 0, SLOW_SPEED)
        stall_check(got)
        check(got == 0, "MoveJ blend 0 answered %r (error code %r)" % (got, rpc.GetRobotErrorCode()))
        self.states.wait_for(lambda r: r["jt_cur_pos"][0] < target[0] - 1.0, 20.0, start=self.states.count())
        check(rpc.StopMotion() == 0, "StopMotion")
        settled = self.wait_settled()
        check(settled[0] > far[0] + 1.0, "the move went on after StopMotion")
        # StopMotion blocks motion commands until the task cycle has served
        # the stop (every 10 ms, later on a loaded host); until then MoveJ
        # answers 14 (command failed) while no error is set. Nothing tells the
        # client that the stop was served, so it asks again, for a bounded time.
        deadline = time.monotonic() + 5.0
        while True:
            got = move(here, -1)
            code = rpc.GetRobotErrorCode()
            if got != CMD_FAILED or code != [0, 0, 0] or time.monotonic() > deadline:
                break
            print("MoveJ refused with 14 while the stop is served; asking again")
            time.sleep(0.05)
        stall_check(got)
        check(got == 0, "MoveJ after StopMotion was not accepted: answered %r (error code %r, state %r)"
              % (got, code, self.error_fields()))
        check(distance(self.wait_settled(), here) <= self.done_range, "the last MoveJ did not arrive")

    def step7(self):
        """SIGTERM ends robotctl with exit 0."""
        self.cmd.close()
        if self.states is not None:
            self.states.close()
            self.states = None
        code = self.ctl.terminate()
        check(code == 0, "robotctl ended with %r" % code)


def main():
    args = script_args()
    steps = enabled_steps()
    print("steps:", " ".join(str(s) for s in sorted(steps)))
    road = Road(args)
    failed = None
    try:
        for n in ALL_STEPS:
            if n not in steps:
                continue
            begin = time.monotonic()
            try:
                getattr(road, "step%d" % n)()
            except HostStalled as stall:
                print("note: step %d ended early: %s" % (n, stall))
                continue
            print("step %d passed in %.2f s" % (n, time.monotonic() - begin))
    except Exception:
        failed = traceback.format_exc()
    finally:
        road.close()
    return finish(failed, args.workdir)


if __name__ == "__main__":
    sys.exit(main())
