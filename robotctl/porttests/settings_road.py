#!/usr/bin/env python3
"""Setting built-ins through robotctl: command lines on 8080 set a system
variable, which a second robotctl on the same root reads back from
sysvar.config, and a soft limit beyond the default robot type's bounds is
refused with its code. Two XML-RPC clients at once write a variable each:
both last values read back, before and after the restart."""

import os
import sys
import threading
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import CommandClient, Controller, run_script  # noqa: E402

ID_LINE = 377  # an ordinary sequential command line
URL = "http://127.0.0.1:20003/RPC2"
# Two variables and how often each of two clients writes its own.
TWO_WRITERS = (5, 9)
WRITES = 60


def call(line):
    cmd = CommandClient(8080)
    try:
        return cmd.call(line, ID_LINE)
    finally:
        cmd.close()


def start(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    # The first command line goes out as soon as 8080 opens: the controller
    # opens its client ports once its bus is in operation and its inputs
    # are read, and takes sequential lines from then on.
    ctl.wait_port(8080)
    ctl.wait_port(20003)  # the two writers call over XML-RPC
    return ctl


def write_from_two_clients():
    """Each client writes its variable 1 to WRITES, both at once."""
    failures = []

    def writer(variable):
        rpc = xmlrpc.client.ServerProxy(URL)
        for n in range(1, WRITES + 1):
            got = rpc.SetSysVarValue(variable, float(n))
            if got != 0:
                failures.append((variable, n, got))
                return

    threads = [threading.Thread(target=writer, args=(v,)) for v in TWO_WRITERS]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert not failures, "SetSysVarValue answered %r" % failures


def read_two_written():
    rpc = xmlrpc.client.ServerProxy(URL)
    return [rpc.GetSysVarValue(v) for v in TWO_WRITERS]


def body(args):
    ctl = start(args)
    try:
        got = call("SetSysVarValue(3, 1.5)")
        assert got[2] == "1", "SetSysVarValue answered %r" % (got,)
        write_from_two_clients()
        got = read_two_written()
        assert got == [[0, float(WRITES)]] * 2, "GetSysVarValue of the two written: %r" % (got,)
        got = call("SetLimitPositive(170, 86, 160, 85, 360, 360)")
        assert got[2].endswith("robot errcode:4"), "SetLimitPositive answered %r" % (got,)
        assert ctl.terminate() == 0
    finally:
        ctl.kill()
    ctl = start(args)
    try:
        # A wrong value answers with the refusal of variable 0.
        got = call("if GetSysVarValue(3) ~= 1.5 then SetSysVarValue(0, 0) end")
        assert got[2] == "1", "GetSysVarValue(3) after the restart: %r" % (got,)
        got = read_two_written()
        assert got == [[0, float(WRITES)]] * 2, "the two written after the restart: %r" % (got,)
        assert ctl.terminate() == 0
    finally:
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
