#!/usr/bin/env python3
"""Application built-ins on the running controller: robotctl on a temporary
root with the default configuration answers command lines on 8080 that store
a named point and read the tool-end board's Lua device text; the point is
then read back with the sqlite3 command line, and Python's xmlrpc.client
reads the gripper configuration from the simulated tool-end board. The
speed conversions turn a speed scale into an actual speed and back."""

import os
import subprocess
import sys
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import check, CommandClient, Controller, run_script  # noqa: E402

ID_QUERY = 377
DATABASE = "usr/local/etc/controller/kx_controller_data.db"


def check_speed_conversions(cmd):
    actual = cmd.call("VelScaleToVelActual(50, 30)", ID_QUERY)[2]
    check(float(actual) > 0, "VelScaleToVelActual answered %r" % actual)
    got = cmd.call("VelActualToVelScale(50, %s)" % actual, ID_QUERY)[2]
    check(abs(float(got) - 30) < 1e-3, "VelActualToVelScale of %s answered %r" % (actual, got))
    # A point percent out of range is not refused: the scale reads 0.
    got = cmd.call("VelActualToVelScale(0, 100)", ID_QUERY)[2]
    check(got == "0.000000", "VelActualToVelScale(0, 100) answered %r" % got)
    # Scales above 100 and of a zero speed are refused.
    for speed in (float(actual) * 4, 0):
        got = cmd.call("VelActualToVelScale(50, %r)" % speed, ID_QUERY)[2]
        check(got.endswith("robot errcode:40"), "VelActualToVelScale(50, %r) answered %r" % (speed, got))


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        ctl.wait_port(8080)
        ctl.wait_port(20003)
        cmd = CommandClient(8080)
        got = cmd.call("SetPointToDatabase(\"p'1\", {1, 2, 3, 4, 5, 6})", ID_QUERY)
        check(got[:2] == ("1", ID_QUERY) and got[2] == "1", "SetPointToDatabase answered %r" % (got,))
        rows = subprocess.run(["sqlite3", os.path.join(args.root, DATABASE),
                               "SELECT name, x, y, z, rx, ry, rz FROM point_variables"],
                              capture_output=True, text=True, check=True).stdout
        check(rows == "p'1|1.0|2.0|3.0|4.0|5.0|6.0\n", "point rows %r" % rows)
        got = cmd.call("GetAxleLuaEnableDevice()", ID_QUERY)
        check(got[2] == "{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}", "device text %r" % (got,))
        check_speed_conversions(cmd)
        cmd.close()
        # The simulated tool-end board answers its configuration.
        reply = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2").GetGripperConfig()
        check(isinstance(reply, list) and len(reply) == 5 and reply[0] == 0, "GetGripperConfig %r" % (reply,))
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        ctl.kill()
    print("done")


if __name__ == "__main__":
    sys.exit(run_script(body))
