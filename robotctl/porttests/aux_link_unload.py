#!/usr/bin/env python3
"""The auxiliary controller's UDP driver loaded with no peer, on the default
configuration through Python's xmlrpc.client: the link fails and raises its
communication error (1/83), which no reset clears while the link is down.
The unload runs under that error, the reset then clears it, and the arm
moves."""

import os
import sys
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import check, Controller, run_script, wait_until  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
LINK_ERROR = [0, 1, 83]


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        ctl.wait_port(20003)
        rpc = xmlrpc.client.ServerProxy(URL)
        check(rpc.ResetAllError() == 0, "ResetAllError refused at the start")
        check(rpc.RobotEnable(1) == 0, "RobotEnable(1) refused")
        check(rpc.Mode(0) == 0, "Mode(0) refused")
        check(rpc.ExtDevLoadUDPDriver() == 0, "ExtDevLoadUDPDriver refused")
        wait_until(lambda: rpc.GetRobotErrorCode() == LINK_ERROR, 20.0, "no link error after the load")
        # The reset clears it for a cycle: the link, still down, raises it again.
        rpc.ResetAllError()
        wait_until(lambda: rpc.GetRobotErrorCode() == LINK_ERROR, 20.0, "the link error did not come back after a reset")
        # 0 when the driver was still loaded, -1 when its threads had
        # already ended after the failure; either way the link is let go.
        got = rpc.ExtDevUnloadUDPDriver()
        check(got in (0, -1), "ExtDevUnloadUDPDriver under the link's error answered %r" % (got,))
        print("ExtDevUnloadUDPDriver answered %d" % got)
        check(rpc.ResetAllError() == 0, "ResetAllError refused after the unload")
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "error after the unload and reset %r"
              % (rpc.GetRobotErrorCode(),))
        check(rpc.RobotEnable(1) == 0, "RobotEnable(1) refused after the reset")
        here = rpc.GetActualJointPosDegree(1)[1:]
        target = list(here)
        target[0] += 1.0
        got = rpc.MoveJ(target, rpc.GetForwardKin(target)[1:], 0, 0, 30.0, 100.0, 100.0, [0.0] * 4, -1.0, 0,
                        [0.0] * 6)
        check(got == 0, "MoveJ after the reset answered %r (error %r)" % (got, rpc.GetRobotErrorCode()))
        wait_until(lambda: abs(rpc.GetActualJointPosDegree(1)[1] - target[0]) < 0.01, 20.0,
                   "joint 1 did not reach %.3f" % target[0])
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        ctl.kill()
    print("done")


if __name__ == "__main__":
    sys.exit(run_script(body))
