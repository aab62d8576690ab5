#!/usr/bin/env python3
"""Waits of XML-RPC calls that a stop from a second client ends while no
program and no command line runs: robotctl on a temporary root, one client
blocked in WireSearchWait with no search result to come, a second client
that sends StopMotion or ProgramStop; the blocked call returns in time. A
LaserTrackingSearchStop with no seam search under way answers at once."""

import os
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import Controller, check, run_script  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
# The stop reaches the wait in the task manager's next 10 ms cycle and its
# next 10 ms poll; this bound only keeps a wait that no stop ends from
# hanging the test.
STOP_BOUND_S = 3.0
# How long the blocked call must still be waiting before the stop is sent.
BLOCKED_S = 0.5


def blocked_call(method, args):
    """Runs one call on a client of its own; the answer (or the exception)
    and the time it returned land in the dict handed back."""
    out = {}

    def run():
        try:
            out["answer"] = getattr(xmlrpc.client.ServerProxy(URL), method)(*args)
        except Exception as e:  # reported by the check below
            out["answer"] = e
        out["at"] = time.monotonic()

    t = threading.Thread(target=run, daemon=True)
    t.start()
    return t, out


def stop_ends_wait(rpc, stop):
    t, out = blocked_call("WireSearchWait", ("REF3",))
    t.join(BLOCKED_S)
    check(t.is_alive(), "WireSearchWait returned %r before any stop" % (out.get("answer"),))
    sent = time.monotonic()
    check(getattr(rpc, stop)() == 0, "%s refused" % stop)
    t.join(STOP_BOUND_S)
    check(not t.is_alive(), "WireSearchWait still blocked %.1f s after %s" % (STOP_BOUND_S, stop))
    print("WireSearchWait ended %.3f s after %s, answered %r" % (out["at"] - sent, stop, out["answer"]))
    check(out["answer"] == 0, "WireSearchWait ended by %s answered %r" % (stop, out["answer"]))


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        ctl.wait_port(20003)
        rpc = xmlrpc.client.ServerProxy(URL)
        check(rpc.ResetAllError() == 0, "ResetAllError refused")
        check(rpc.RobotEnable(1) == 0, "RobotEnable refused")
        check(rpc.Mode(0) == 0, "Mode refused")
        for stop in ("StopMotion", "ProgramStop", "StopMotion"):
            stop_ends_wait(rpc, stop)
        t, out = blocked_call("LaserTrackingSearchStop", ())
        t.join(STOP_BOUND_S)
        check(not t.is_alive(), "LaserTrackingSearchStop with no search under way still blocked")
        check(out["answer"] == 0, "LaserTrackingSearchStop with no search answered %r" % (out["answer"],))
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
