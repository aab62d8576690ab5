#!/usr/bin/env python3
"""The simulated cell as a new user meets it: robotctl on a temporary root
with the default configuration. Steps (--step):

inputs: with nothing driven every cabinet DI and tool DI 1 read 0, on 20003
  and in the 8081 frames, and the drag button on tool DI 0 reads released;
  a pause input configured on DI 8 leaves a slow MoveJ running until the
  simulated devices drive DI 8, which pauses the arm; released and resumed,
  the move ends at its target.
servos: the auxiliary servo built-ins as command lines on 8080 on the shipped
  accelerations: configure servo 2, enable, move, set a speed and home all
  answer 1; with a motion acceleration of 0 a move answers error 4 and the
  log names the acceleration.
axes: MoveJ and a ServoJ stream through Python's xmlrpc.client on 20003 with
  an empty external-axis array move the arm."""

import os
import sys
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from careless_moves import ID_ERROR, ID_LINE, NEAR_DEG, fmt, off  # noqa: E402
from client_road import load_decoder  # noqa: E402
from latched_fault import SOCKET, sim_device_call  # noqa: E402
from robotclient import (CommandClient, Controller, StateReader, check, close_all, log_text,  # noqa: E402
                         run_script, wait_moving, wait_settled, wait_until)
from servo_stream import wait_enabled  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
PAUSE_DI = 8
PAUSE_FUNCTION = 4
PAUSE_BIT = 1 << (PAUSE_DI - 8)  # of the 8081 frames' high input byte


def line(cmd, text, timeout=10.0):
    got = cmd.call(text, ID_LINE, timeout=timeout)
    check(got == ("1", ID_LINE, "1"), "%s answered %r" % (text, got))


def inputs(args, ctl, cmd, states):
    start = wait_enabled(states, cmd)
    ctl.wait_port(20003)
    rpc = xmlrpc.client.ServerProxy(URL)
    di = [rpc.GetDI(n, 0) for n in range(16)]
    check(di == [[0, 0]] * 16, "cabinet DIs at rest %r" % (di,))
    # Tool DI 0 is the end-of-arm drag button, active low: released.
    tool = [rpc.GetToolDI(n, 0) for n in (0, 1)]
    check(tool == [[0, 1], [0, 0]], "tool DIs 0 and 1 at rest %r" % (tool,))
    frame = states.latest()
    check(frame["cl_dgt_input_h"] == 0 and frame["cl_dgt_input_l"] == 0,
          "8081 input bytes at rest %r %r" % (frame["cl_dgt_input_h"], frame["cl_dgt_input_l"]))
    print("every cabinet DI and tool DI 1 read 0 at rest, the drag button on tool DI 0 released")

    functions = [0] * 8
    functions[PAUSE_DI - 8] = PAUSE_FUNCTION
    line(cmd, "SetDIConfig(%s)" % ",".join(str(f) for f in functions))
    goal = [start[0] + 30.0] + list(start[1:])
    _, _, pose = cmd.call("GetForwardKin(%s)" % fmt(goal), ID_LINE)
    begin = states.count()
    # Slow enough to be caught on its way; answered once the arm stands at
    # the target.
    cmd.send("MoveJ(%s,%s,0,0,10,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)" % (fmt(goal), pose), ID_LINE)
    wait_moving(states, start, begin)
    # The configured input has not fired: the arm runs on past a third
    # of the move (a pause would hold it short of that until the wait's
    # end).
    states.wait_for(lambda r: r["jt_cur_pos"][0] > start[0] + 10.0, 60.0, start=begin)
    check(not states.latest()["cl_dgt_input_h"] & PAUSE_BIT, "the pause input reads 1 undriven")

    # Driven, the input pauses the arm on its way: it stands short of the
    # goal, the move unanswered.
    check(sim_device_call(args.root, "DI %d 1" % PAUSE_DI) == "OK", "DI %d not driven" % PAUSE_DI)
    here = wait_settled(states)
    check(off(here, goal) > 1.0, "the arm stood at %r, by its goal %r" % (here, goal))
    check(cmd.pending == b"", "the paused MoveJ was answered: %r" % (cmd.pending,))
    check(states.latest()["cl_dgt_input_h"] & PAUSE_BIT, "the driven pause input reads 0")
    print("the pause input paused the arm once driven, %.1f degrees short of the goal" % off(here, goal))

    check(sim_device_call(args.root, "DI %d 0" % PAUSE_DI) == "OK", "DI %d not released" % PAUSE_DI)
    check(rpc.Resume() == 0, "Resume refused")
    got = cmd.reply(timeout=60.0)
    check(got == ("1", ID_LINE, "1"), "the paused MoveJ answered %r" % (got,))
    here = wait_settled(states)
    check(off(here, goal) < NEAR_DEG, "resumed, the move ended at %r, not %r" % (here, goal))
    print("released and resumed, the move ended at its target")


def servos(args, ctl, cmd, states):
    got = cmd.call("AuxServoGetAcc()", ID_LINE)
    check(got == ("1", ID_LINE, "100.000000,200.000000"), "the shipped accelerations %r" % (got,))
    for text in ("AuxServoSetParam(2,1,10,1,131072,10.5)", "AuxServoEnable(2,1)", "AuxServoSetTargetPos(2,100,50)",
                 "AuxServoSetTargetSpeed(2,20)", "AuxServoHoming(2,1,10,5)"):
        line(cmd, text)
    print("configure, enable, move, speed and home answered 1 on the shipped accelerations")

    line(cmd, "AuxServoSetAcc(0,200)")
    got = cmd.call("AuxServoSetTargetPos(2,100,50)", ID_LINE)
    check(got[1] == ID_ERROR and got[2].endswith("robot errcode:4"), "a move at acceleration 0 answered %r" % (got,))
    wait_until(lambda: "aux servo 2 target position refused: motion acceleration SERVO_MOTION_ACC is 0"
               in log_text(args.root), 10.0, "no log line names the acceleration")
    print("a motion acceleration of 0 answered error 4, and the log names it")


def axes(args, ctl, cmd, states):
    start = wait_enabled(states, cmd)
    ctl.wait_port(20003)
    rpc = xmlrpc.client.ServerProxy(URL)
    goal = [start[0] + 5.0] + list(start[1:])
    got = rpc.MoveJ(goal, rpc.GetForwardKin(goal)[1:7], 0, 0, 30.0, 100.0, 100.0, [], -1.0, 0, [0.0] * 6)
    check(got == 0, "MoveJ without external axes answered %r (error %r)" % (got, rpc.GetRobotErrorCode()))
    here = wait_settled(states)
    check(off(here, goal) < NEAR_DEG, "MoveJ without external axes ended at %r, not %r" % (here, goal))
    print("MoveJ with [] for the external axes moved the arm 5 degrees")

    check(rpc.ServoMoveStart() == 0, "ServoMoveStart")
    target = list(here)
    t0 = time.monotonic()
    for n in range(1, 51):
        target[0] = here[0] + n * 0.1
        got = rpc.ServoJ(target, [], 0.0, 0.0, 0.008, 0.0, 0.0, n)
        check(got == 0, "ServoJ %d without external axes answered %r (error %r)"
              % (n, got, rpc.GetRobotErrorCode()))
        pause = t0 + n * 0.008 - time.monotonic()
        if pause > 0:
            time.sleep(pause)  # the client's own pace
    check(rpc.ServoMoveEnd() == 0, "ServoMoveEnd")
    last = wait_settled(states)
    check(off(last, target) < NEAR_DEG, "the ServoJ stream ended at %r, not %r" % (last, target))
    print("50 ServoJ with [] for the external axes moved the arm 5 degrees")


STEPS = {"inputs": inputs, "servos": servos, "axes": axes}


def body(args):
    """The step on robotctl with the simulated devices' socket, a command
    client on 8080 and the frames of 8081; robotctl must end with 0."""
    os.makedirs(os.path.join(args.root, os.path.dirname(SOCKET).lstrip("/")), exist_ok=True)
    ctl = Controller(args.program, args.source, args.root, args.workdir, extra_env={"ROBOT_SIM_DEVICES": SOCKET})
    cmd = states = None
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        states = StateReader(load_decoder(args.source), 8081)
        STEPS[args.step](args, ctl, cmd, states)
        check(ctl.terminate() == 0, "robotctl did not end with 0")
    finally:
        close_all(states, cmd)
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body, lambda p: p.add_argument("--step", choices=sorted(STEPS), required=True)))
