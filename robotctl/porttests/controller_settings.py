#!/usr/bin/env python3
"""Controller settings through robotctl's command port: a background program
placed in its folder is started by name and reported running, an open-Lua
name that leads out of its folder is refused with 144, and an emergency-stop
mode out of range with 4 while a good one saves its three keys."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import CommandClient, Controller, run_script  # noqa: E402

ID_LINE = 377  # an ordinary sequential command line
USER_CONFIG = "usr/local/etc/controller/user.config"


def place_program(root):
    folder = os.path.join(root, "usr/local/etc/controller/lua/backgroundlua")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "bg1.lua"), "w") as f:
        f.write("SetUserVal(1, GetUserVal(1) + 1)\nDelayMS(20)\n")


def saved(root, key):
    with open(os.path.join(root, USER_CONFIG)) as f:
        for line in f:
            if line.startswith(key + " = "):
                return line.rstrip("\n")[len(key) + 3:]
    return None


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir, configure=place_program)
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        got = cmd.call('BackgroundLuaOp("bg1.lua", 1)', ID_LINE)
        assert got[2] == "1", "BackgroundLuaOp answered %r" % (got,)
        got = cmd.call("GetBackgroundThreadState()", ID_LINE)
        assert got[2].startswith("bg1.lua,1,"), "GetBackgroundThreadState answered %r" % (got,)
        got = cmd.call('SetCtrlOpenLUAName(0, "../../other/x.lua")', ID_LINE)
        assert got[2].endswith("robot errcode:144"), "SetCtrlOpenLUAName answered %r" % (got,)
        got = cmd.call("SetEmergencyStopParam(4, 1, 1)", ID_LINE)
        assert got[2].endswith("robot errcode:4"), "SetEmergencyStopParam(4, 1, 1) answered %r" % (got,)
        assert saved(args.root, "SAFETY_ESTOP_MODE") == "0", saved(args.root, "SAFETY_ESTOP_MODE")
        got = cmd.call("SetEmergencyStopParam(1, 1, 1)", ID_LINE)
        assert got[2] == "1", "SetEmergencyStopParam(1, 1, 1) answered %r" % (got,)
        for key in ("SAFETY_ESTOP_MODE", "SAFETY_ESTOP_TIMELIMIT", "SAFETY_ESTOP_DISLIMIT"):
            assert saved(args.root, key) == "1.000000", "%s = %r" % (key, saved(args.root, key))
        got = cmd.call('BackgroundLuaOp("bg1.lua", 4)', ID_LINE)
        assert got[2] == "1", "BackgroundLuaOp delete answered %r" % (got,)
        cmd.close()
        assert ctl.terminate() == 0, "robotctl did not end cleanly"
    finally:
        ctl.kill()
    print("done")


if __name__ == "__main__":
    sys.exit(run_script(body))
