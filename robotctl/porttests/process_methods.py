#!/usr/bin/env python3
"""Process and setting methods through the running robotctl: Python's
xmlrpc.client sets and reads back the installation angles and the default
program on 20003, ConveyorTrackMoveL with a point name other than the
conveyor's answers 4 and leaves the enabled arm standing, and every method
of the process and setting groups answers with its own handler (no
"not available" line of a stand-in in the log).
"""

import glob
import os
import re
import sys
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import CommandClient, Controller, StateReader, nothing_taken, run_script  # noqa: E402
from servo_stream import check, wait_enabled  # noqa: E402

GROUP_FILES = ("kxcmdxmlrpcconveyor.cpp", "kxcmdxmlrpcwelding.cpp", "kxcmdxmlrpctractor.cpp",
               "kxcmdxmlrpcinstallation.cpp")
ROW = re.compile(r'^(?:WELD|SETTING|XMLRPC_LUA_ROW)\((\w+), (?:"\w+", )?"([^"]*)"')
# Methods without parameters that wait long, run the shell or stop the
# operating system: never called here.
NOT_CALLED = {"ShutDownRobotOS", "RbLogDownloadPrepare", "AllDataSourceDownloadPrepare",
              "DataPackageDownloadPrepare", "SetSysServoBootMode", "TractorHoming",
              "LaserTrackingSearchStop", "WeldingStartReWeldAfterBreakOff", "SetWebTPDStop"}


def rows(source):
    """(method, has parameters) of every row of the group files."""
    found = []
    for name in GROUP_FILES:
        with open(os.path.join(source, "cmdiface", "xmlrpc", name)) as f:
            for line in f:
                m = ROW.match(line)
                if m:
                    found.append((m.group(1), m.group(2) != ""))
    return found


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    states = cmd = None
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        states = StateReader(load_decoder(args.source), 8081)
        start = wait_enabled(states, cmd)
        ctl.wait_port(20003)
        rpc = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")

        check(rpc.SetRobotInstallAngle(90.0, 0.0) == 0, "SetRobotInstallAngle(90, 0)")
        got = rpc.GetRobotInstallAngle()
        check(got == [0, 90.0, 0.0], "GetRobotInstallAngle answered %r" % (got,))
        check(rpc.SetRobotInstallAngle(0.0, 0.0) == 0, "SetRobotInstallAngle(0, 0)")
        check(rpc.GetRobotInstallAngle() == [0, 0.0, 0.0], "angles not set back")
        program = "/usr/local/etc/controller/lua/a.lua"
        check(rpc.LoadDefaultProgConfig(1, program) == 0, "LoadDefaultProgConfig")
        check(rpc.LoadDefaultProgConfig(1, "../x") == 4, "LoadDefaultProgConfig ../x")
        with open(os.path.join(args.root, "usr/local/etc/controller/ex_device.config")) as f:
            saved = f.read()
        check(re.search(r"TM_AUTO_LOAD_PROG_NAME\s*=\s*" + re.escape(program), saved),
              "default program not saved: %r" % saved[:400])

        got = rpc.ConveyorTrackMoveL("x", 0, 0, 30.0, 30.0, 100.0, -1.0, 0, 0)
        check(got == 4, "ConveyorTrackMoveL('x') answered %r" % (got,))
        nothing_taken(rpc, states, start, "after ConveyorTrackMoveL('x')", 1e-3)

        methods = rows(args.source)
        check(len(methods) == 103, "%d rows found" % len(methods))
        for name, has_params in methods:
            if name in NOT_CALLED:
                continue
            try:
                # A string in an array matches no row with parameters: the
                # call ends with the decoding fault of its own handler.
                reply = getattr(rpc, name)(["x"]) if has_params else getattr(rpc, name)()
                check(not has_params, "%s answered %r to a wrong call" % (name, reply))
            except xmlrpc.client.Fault as fault:
                check(has_params and fault.faultCode != -506, "%s: fault %r" % (name, fault))
        check(ctl.terminate() == 0, "robotctl exit code")
        log = ""
        for path in glob.glob(os.path.join(args.root, "usr/local/etc/controller/rblog/*")):
            with open(path, errors="replace") as f:
                log += f.read()
        check("Running XML-RPC server..." in log, "the log was not read")
        for name, _ in methods:
            check("xmlrpc method %s is not available" % name not in log, "%s is a stand-in" % name)
        print("%d process and setting methods answered with their own handlers" % len(methods))
    finally:
        if states is not None:
            states.close()
        if cmd is not None:
            cmd.close()
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
