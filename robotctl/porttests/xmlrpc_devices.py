#!/usr/bin/env python3
"""Motion modes on the running controller: robotctl on a temporary root with
the default configuration; Python's xmlrpc.client switches angular-speed
control and singularity avoidance on and off (0 each) and moves the
external axes once (an int code)."""

import os
import sys
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import check, Controller, run_script  # noqa: E402


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        ctl.wait_port(20003)
        proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")
        for name, call in [("AngularSpeedStart", lambda: proxy.AngularSpeedStart(100)),
                           ("AngularSpeedEnd", proxy.AngularSpeedEnd),
                           ("SingularAvoidStart", lambda: proxy.SingularAvoidStart(0, 10.0, 10.0, 10.0)),
                           ("SingularAvoidEnd", proxy.SingularAvoidEnd)]:
            reply = call()
            check(reply == 0, "%s answered %r" % (name, reply))
        reply = proxy.ExtAxisMoveJ(0, 0.0, 0.0, 0.0, 0.0, 50.0)
        check(isinstance(reply, int), "ExtAxisMoveJ answered %r" % (reply,))
        print("ExtAxisMoveJ code %d" % reply)
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        ctl.kill()
    print("done")


if __name__ == "__main__":
    sys.exit(run_script(body))
