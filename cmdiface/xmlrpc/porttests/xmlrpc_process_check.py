#!/usr/bin/env python3
"""Checks process and setting methods on 127.0.0.1:20003 with Python's client.

Usage: xmlrpc_process_check.py
The test that runs it puts waiting stand-ins in place of the conveyor
detection functions and leaves the installation, default-program,
recording and DH functions real. Prints one line per failure and "done"
at the end; exits 1 on any failure.
"""
import socket
import sys
import threading
import time
import xmlrpc.client

URL = "http://127.0.0.1:20003/RPC2"


def main():
    socket.setdefaulttimeout(20)
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %r, expected %r" % (what, got, want))

    # Two clients at once: the detection call waits for the trigger call.
    detect = {}

    def waiter():
        detect["reply"] = xmlrpc.client.ServerProxy(URL).ConveyorComDetect(5000)

    thread = threading.Thread(target=waiter)
    thread.start()
    # The detection forgets a trigger that came before it: trigger until the
    # waiter's call has been answered.
    deadline = time.monotonic() + 10.0
    while thread.is_alive() and time.monotonic() < deadline:
        expect("ConveyorComDetectTrigger", xmlrpc.client.ServerProxy(URL).ConveyorComDetectTrigger(), 0)
        thread.join(0.1)
    thread.join(10)
    expect("ConveyorComDetect", detect.get("reply"), 0)

    proxy = xmlrpc.client.ServerProxy(URL)
    expect("SetRobotInstallAngle(90, 0)", proxy.SetRobotInstallAngle(90.0, 0.0), 0)
    expect("GetRobotInstallAngle", proxy.GetRobotInstallAngle(), [0, 90.0, 0.0])
    expect("SetRobotInstallAngle(45, 0)", proxy.SetRobotInstallAngle(45.0, 0.0), 0)
    expect("GetRobotInstallAngle", proxy.GetRobotInstallAngle(), [0, 45.0, 0.0])
    expect("LoadDefaultProgConfig",
           proxy.LoadDefaultProgConfig(1, "/usr/local/etc/controller/lua/a.lua"), 0)
    expect("LoadDefaultProgConfig ../x", proxy.LoadDefaultProgConfig(1, "../x"), 4)
    expect("SetTPDParam 31 characters", proxy.SetTPDParam(1, "r" * 31, 4, 0, 0), 36)
    expect("SetTPDDelete unknown", proxy.SetTPDDelete("norecording"), 0)
    dh = proxy.GetDHCompensation()
    if not (isinstance(dh, list) and len(dh) == 7 and dh[0] == 0
            and all(isinstance(v, float) for v in dh[1:])):
        failures.append("GetDHCompensation: %r" % (dh,))
    for name in ("SetSysServoBootMode", "SetWebTPDStop"):
        reply = getattr(proxy, name)(1, "ignored")
        if not isinstance(reply, int):
            failures.append("%s with parameters: %r" % (name, reply))
    print("done")
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
