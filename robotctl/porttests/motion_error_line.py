#!/usr/bin/env python3
"""A motion line on 8080 while the motion error stands: robotctl starts on a
temporary root whose safety plane 0 lies above the whole workspace, so the
arm stands beyond it from the start and the plane's alarm holds motion
stopped. The enabled arm's MoveJ and MoveL lines are refused with 14 under
their own message numbers, each said in the log, and a line that asks
nothing of the arm still runs."""

import os
import sys
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import CommandClient, Controller, check, log_text, run_script, wait_until  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
USER_CONFIG = "usr/local/etc/controller/user.config"
REFUSED = (500, "cmd:0:robot errcode:14")
ANSWER_BOUND_S = 10.0


def plane_above_everything(root):
    """Plane 0 on, z = 100 m: every pose of the arm lies beyond it."""
    path = os.path.join(root, USER_CONFIG)
    with open(path) as f:
        text = f.read()
    for key, value in (("ENABLE", "1"), ("PLANE_C", "1"), ("PLANE_D", "-100000")):
        old = "SAFETYPLANE0_%s = 0\n" % key
        check(old in text, "no %r in user.config" % old)
        text = text.replace(old, "SAFETYPLANE0_%s = %s\n" % (key, value), 1)
    with open(path, "w") as f:
        f.write(text)


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir, configure=plane_above_everything)
    cmd = None
    try:
        for port in (20003, 8080):
            ctl.wait_port(port)
        rpc = xmlrpc.client.ServerProxy(URL)
        check(rpc.RobotEnable(1) == 0, "RobotEnable refused")
        cmd = CommandClient()
        for head, cmd_id, text in (("5", 201, "MoveJ(0,0,0,0,0,0,0,0,0,0,0,0,0,0,100,100,100,0,0,0,0,-1)"),
                                   ("6", 203, "MoveL(0,0,0,0,0,0,0,0,0,0,0,0,0,0,100,100,100,-1,0,0,0,0,0)")):
            got = cmd.call(text, cmd_id, head=head, timeout=ANSWER_BOUND_S)
            check(got == (head,) + REFUSED, "%d under the motion error answered %r" % (cmd_id, got))
        # Not a wait either: the plane's alarm stops the arm each cycle, and
        # a stop ends a wait.
        got = cmd.call("x = 1", 377, head="7", timeout=ANSWER_BOUND_S)
        check(got == ("7", 377, "1"), "a plain line answered %r" % (got,))
        # The log's writer runs behind the answers.
        for cmd_id in (201, 203):
            line = "cmd %d refused with 14: motion error latched" % cmd_id
            wait_until(lambda: line in log_text(args.root), ANSWER_BOUND_S, "no log line for %d" % cmd_id)
        cmd.close()
        cmd = None
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        if cmd is not None:
            cmd.close()
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
