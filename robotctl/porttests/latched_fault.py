#!/usr/bin/env python3
"""The bus at start-up and a fault that clears by itself, through the ports.

robotctl starts on a temporary root with the given start-up scales. Once
20003 opens the arm's bus is up: an input wait on 8080 and the first XML-RPC
MoveJ run with no error reset before them. Then the tool-end board leaves the
bus and comes back (the simulated devices' socket): the fault stopped motion,
and while moves answer 14 the error query on 20003 and the error words of the
8081 frames name the fault, until the error reset; then the error reads
[0, 0, 0] and a MoveJ runs. The same with the drives off for joint 3's
drive: the missing slave (5/1) is named after the drive is back, until the
reset."""

import os
import socket
import sys
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from client_road import load_decoder  # noqa: E402
from robotclient import (HAL_WAIT_SCALE, CommandClient, Controller, StateReader, check, run_script,  # noqa: E402
                         wait_settled, wait_until)

URL = "http://127.0.0.1:20003/RPC2"
SOCKET = "/tmp/simdevices.sock"
CMD_FAILED = 14
TOOL_BOARD = 7
JOINT3_DRIVE = 3
MISSING_SLAVE = [0, 5, 1]


def sim_device_call(root, line):
    """One line to robotctl's simulated devices (its socket under the
    root, reached through its folder, as the path is too long for an
    address); their answer line."""
    folder = os.open(os.path.join(root, os.path.dirname(SOCKET).lstrip("/")), os.O_PATH)
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(5.0)
            sock.connect("/proc/self/fd/%d/%s" % (folder, os.path.basename(SOCKET)))
            sock.sendall(line.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                more = sock.recv(4096)
                check(more, "the simulated devices' socket closed")
                answer += more
            return answer.decode().strip()
    finally:
        os.close(folder)


def more_args(parser):
    parser.add_argument("--start-scale", default="0")
    parser.add_argument("--hal-scale", default=HAL_WAIT_SCALE)


def body(args):
    os.makedirs(os.path.join(args.root, os.path.dirname(SOCKET).lstrip("/")), exist_ok=True)
    ctl = Controller(args.program, args.source, args.root, args.workdir,
                     extra_env={"ROBOT_START_WAIT_SCALE": args.start_scale, "ROBOT_HAL_WAIT_SCALE": args.hal_scale,
                                "ROBOT_SIM_DEVICES": SOCKET})
    try:
        ctl.wait_port(20003, 180.0)
        rpc = xmlrpc.client.ServerProxy(URL)

        def move_by(deg):
            here = rpc.GetActualJointPosDegree(1)[1:]
            target = list(here)
            target[0] += deg
            return rpc.MoveJ(target, rpc.GetForwardKin(target)[1:], 0, 0, 30.0, 100.0, 100.0, [0.0] * 4, -1.0, 0,
                             [0.0] * 6)

        # The bus is up when the ports open: no refusal, no reset first.
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "error code at the open port %r" % (rpc.GetRobotErrorCode(),))
        check(rpc.RobotEnable(1) == 0, "RobotEnable(1) refused")
        # No stop request is left from the start-up: a wait met at once on
        # 8080 answers 1, not 14, before any move.
        cmd = CommandClient(8080)
        try:
            got = cmd.call("WaitDI(1,%d,200,0)" % rpc.GetDI(1, 1)[1], 377)
        finally:
            cmd.close()
        check(got[2] == "1", "WaitDI at the start answered %r" % (got,))
        got = move_by(1.0)
        check(got == 0, "first MoveJ answered %r (error code %r)" % (got, rpc.GetRobotErrorCode()))

        states = StateReader(load_decoder(args.source), 8081)
        try:
            wait_settled(states)
            check(sim_device_call(args.root, "SLAVE %d 0" % TOOL_BOARD) == "OK", "the board did not leave the bus")
            wait_until(lambda: rpc.GetRobotErrorCode()[1] != 0, 20.0, "no error raised by the missing board")
            # The slave's own error follows a second of offline reads: by then
            # the task cycle has long seen the fault, whatever the load.
            states.wait_for(lambda r: any(r["slaveComError"]), 20.0, start=states.count())
            check(sim_device_call(args.root, "SLAVE %d 1" % TOOL_BOARD) == "OK", "the board did not come back")
            states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 20.0, start=states.count())
            # The bus is whole again and the fault cleared, but motion stays
            # refused: the error reads the fault that latched it.
            got = move_by(0.5)
            code = rpc.GetRobotErrorCode()
            check(got == CMD_FAILED, "MoveJ after the fault answered %r (error %r)" % (got, code))
            check(code[0] == 0 and code[1] != 0, "refused MoveJ with error code %r" % (code,))
            frame = states.wait_for(lambda r: True, 5.0, start=states.count())
            words = [frame["aliveSlaveNumError"]] + list(frame["slaveComError"])
            check(any(w != 0 for w in words), "8081 error words %r while moves answer 14" % (words,))

            check(rpc.ResetAllError() == 0, "ResetAllError refused")
            check(rpc.GetRobotErrorCode() == [0, 0, 0], "error after the reset %r" % (rpc.GetRobotErrorCode(),))
            # A frame composed before the reset may still be on its way.
            try:
                states.wait_for(lambda r: r["aliveSlaveNumError"] == 0 and not any(r["slaveComError"]), 5.0,
                                start=states.count())
            except TimeoutError:
                frame = states.latest()
                check(False, "8081 error words %r after the reset"
                      % ([frame["aliveSlaveNumError"]] + list(frame["slaveComError"]),))
            check(rpc.RobotEnable(1) == 0, "RobotEnable(1) refused after the reset")
            states.wait_for(lambda r: r["rbtEnableState"] == 1, 10.0, start=states.count())
            wait_until(lambda: move_by(0.5) == 0 or None, 5.0, "MoveJ after the reset refused (error %r)"
                             % (rpc.GetRobotErrorCode(),))

            # A joint's drive off the bus and back with the drives off: the
            # missing slave is named until the reset as well.
            check(rpc.RobotEnable(0) == 0, "RobotEnable(0) refused")
            states.wait_for(lambda r: r["rbtEnableState"] == 0, 10.0, start=states.count())
            check(sim_device_call(args.root, "SLAVE %d 0" % JOINT3_DRIVE) == "OK", "the drive did not leave the bus")
            wait_until(lambda: rpc.GetRobotErrorCode()[1] != 0, 20.0, "no error raised by the missing drive")
            check(rpc.GetRobotErrorCode() == MISSING_SLAVE, "error while the drive is away %r"
                  % (rpc.GetRobotErrorCode(),))
            # As for the board: the drive stays away until its own error
            # shows, by when a loaded task cycle has seen the fault too.
            states.wait_for(lambda r: any(r["slaveComError"]), 20.0, start=states.count())
            check(sim_device_call(args.root, "SLAVE %d 1" % JOINT3_DRIVE) == "OK", "the drive did not come back")
            states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 20.0, start=states.count())
            # A frame of the whole bus composed after the one that showed it.
            states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 5.0, start=states.count())
            check(rpc.GetRobotErrorCode() == MISSING_SLAVE, "error once the drive is back %r"
                  % (rpc.GetRobotErrorCode(),))
            check(rpc.ResetAllError() == 0, "ResetAllError refused once the drive is back")
            check(rpc.GetRobotErrorCode() == [0, 0, 0], "error after the reset %r" % (rpc.GetRobotErrorCode(),))
            check(rpc.RobotEnable(1) == 0, "RobotEnable(1) refused after the drive came back")
            states.wait_for(lambda r: r["rbtEnableState"] == 1, 10.0, start=states.count())
            wait_until(lambda: move_by(0.5) == 0 or None, 5.0, "MoveJ after the drive came back refused (error %r)"
                             % (rpc.GetRobotErrorCode(),))
        finally:
            states.close()
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body, more_args))
