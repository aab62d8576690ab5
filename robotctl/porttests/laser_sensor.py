#!/usr/bin/env python3
"""Laser seam sensor built-ins on the running controller: robotctl on a
temporary root answers RobotIPConfig on 8080, running the interface program
(a stand-in ifconfig first on the path, which only notes its arguments) for a
plain address and nothing for a text that carries more; Python's
xmlrpc.client runs the laser-on function under its long name on 20003."""

import os
import stat
import sys
import tempfile
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import check, CommandClient, Controller, run_script  # noqa: E402

ID_QUERY = 377


def body(args):
    bin_dir = tempfile.mkdtemp(dir=args.workdir)
    calls = os.path.join(bin_dir, "calls")
    fake = os.path.join(bin_dir, "ifconfig")
    with open(fake, "w") as f:
        f.write('#!/bin/sh\necho "$@" >> "%s"\n' % calls)
    os.chmod(fake, stat.S_IRWXU)
    env = {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")}
    ctl = Controller(args.program, args.source, args.root, args.workdir, extra_env=env)
    try:
        ctl.wait_port(8080)
        ctl.wait_port(20003)
        cmd = CommandClient(8080)
        got = cmd.call('RobotIPConfig("1.2.3.4; reboot")', ID_QUERY)
        check(got[1] == 500 and got[2].endswith("robot errcode:4"), "RobotIPConfig answered %r" % (got,))
        check(not os.path.exists(calls), "a refused address ran the interface program")
        got = cmd.call('RobotIPConfig("10.9.8.7")', ID_QUERY)
        check(got[1] == ID_QUERY and got[2] == "1", "RobotIPConfig answered %r" % (got,))
        with open(calls) as f:
            ran = f.read()
        check(ran == "rt0 10.9.8.7\n", "the interface program ran with %r" % ran)
        cmd.close()
        # No driver loaded and no link: refused by its code, under the long name.
        reply = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2").LaserTrackingLaserOn(1)
        check(reply == 19, "LaserTrackingLaserOn answered %r" % (reply,))
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        ctl.kill()
    print("done")


if __name__ == "__main__":
    sys.exit(run_script(body))
