#!/usr/bin/env python3
"""Force-sensor built-ins on the running controller: robotctl on a temporary
root with the default configuration answers the force reading as a command
line on 8080 with six values, and Python's xmlrpc.client reads the same
method's code and six values and sets a sensor payload (answer 0)."""

import os
import sys
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import check, CommandClient, Controller, run_script  # noqa: E402

ID_QUERY = 377


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        ctl.wait_port(8080)
        ctl.wait_port(20003)
        cmd = CommandClient(8080)
        got = cmd.call("FT_GetForceTorqueRCS(1)", ID_QUERY)
        check(got[:2] == ("1", ID_QUERY), "FT_GetForceTorqueRCS answered %r" % (got,))
        values = got[2].split(",")
        check(len(values) == 6, "six values expected, got %r" % (got[2],))
        for v in values:
            float(v)
        got = cmd.call("FT_PdCogIdenRecord(0, 4)", ID_QUERY)
        check(got[1] == 500 and got[2].endswith("robot errcode:4"), "sample 4 answered %r" % (got,))
        cmd.close()
        rpc = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")
        reply = rpc.FT_GetForceTorqueRCS(1)
        check(isinstance(reply, list) and len(reply) == 7 and reply[0] == 0, "FT_GetForceTorqueRCS %r" % (reply,))
        check(all(isinstance(v, float) for v in reply[1:]), "six doubles expected: %r" % (reply,))
        reply = rpc.SetForceSensorPayload(1.5)
        check(reply == 0, "SetForceSensorPayload %r" % (reply,))
        reply = rpc.GetForceSensorPayload()
        check(isinstance(reply, list) and reply[0] == 0 and abs(reply[1] - 1.5) < 1e-9, "payload %r" % (reply,))
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        ctl.kill()
    print("done")


if __name__ == "__main__":
    sys.exit(run_script(body))
