#!/usr/bin/env python3
"""Calls welding methods on 127.0.0.1:20003 with Python's XML-RPC client.

Usage: xmlrpc_welding_check.py
The test that runs it leaves the arc, weave and tracking built-ins real,
with the arm idle and a tool selected. Prints one line per failure and
"done" at the end; exits 1 on any failure.
"""
import socket
import sys
import xmlrpc.client

URL = "http://127.0.0.1:20003/RPC2"


def main():
    socket.setdefaulttimeout(20)
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %r, expected %r" % (what, got, want))

    proxy = xmlrpc.client.ServerProxy(URL)
    weave = [2, 1.0, 0, 3.0, 0.0, 0.0, 0, 50, 60, 0, 0, 0.0]
    expect("WeaveSetPara(2, type 2)", proxy.WeaveSetPara(2, *weave), 0)
    # Left and right gains, starts and limits go as two arrays of four.
    lr = [0.1, 2.0, 1.0, 5.0]
    ud = [0.0, 0.0, 0.0, 0.0]
    expect("ArcWeldTraceControl(by samples)",
           proxy.ArcWeldTraceControl(1, 0.0, 1, lr, 0, ud, 0, 1, 3.0, 5.0, 150.0, 1, 5), 0)
    expect("ArcWeldTraceControl(flag -1)",
           proxy.ArcWeldTraceControl(-1, 0.0, 1, lr, 0, ud, 0, 1, 3.0, 5.0, 150.0, 0, 0), 4)

    # Last: without an arc-done input the arc start leaves its alarm set and
    # a refused weave set its error word; either holds off later idle waits.
    expect("ARCStart(0, 100, 100)", proxy.ARCStart(0, 100, 100), 4)
    expect("ARCStart(0, 0, 100)", proxy.ARCStart(0, 0, 100), 0)
    expect("WeaveSetPara(8)", proxy.WeaveSetPara(8, *weave), 4)

    for line in failures:
        print(line)
    print("done")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
