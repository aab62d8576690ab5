#!/usr/bin/env python3
"""ShutDownRobotOS on the default cell through Python's xmlrpc.client: the
shipped setting names robotctl's own orderly stop, so the call answers 0 and
robotctl then ends by itself with exit 0 and the stop's last log line. A
fake halt first on robotctl's PATH records any call: the host's own
shutdown is never run."""

import os
import sys
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import check, Controller, log_text, run_script  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"


def fake_tools(workdir):
    """A folder of fake halt, poweroff and shutdown that each leave a file
    named after themselves in it; the folder."""
    folder = os.path.join(workdir, "fakebin")
    os.makedirs(folder, exist_ok=True)
    for name in ("halt", "poweroff", "shutdown"):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\ntouch \"$0.called\"\n")
        os.chmod(path, 0o755)
    return folder


def body(args):
    tools = fake_tools(args.workdir)
    ctl = Controller(args.program, args.source, args.root, args.workdir,
                     extra_env={"PATH": tools + os.pathsep + os.environ.get("PATH", "")})
    try:
        ctl.wait_port(20003)
        got = xmlrpc.client.ServerProxy(URL).ShutDownRobotOS()
        check(got == 0, "ShutDownRobotOS answered %r" % (got,))
        code = ctl.proc.wait(30)
        check(code == 0, "robotctl ended with %r" % code)
        called = [n for n in os.listdir(tools) if n.endswith(".called")]
        check(not called, "the host's shutdown tools were run: %r" % called)
        text = log_text(args.root)
        check("ShutDownRobotOS: orderly stop of robotctl" in text and "shutdown done" in text,
              "the log does not show the orderly stop")
    finally:
        ctl.kill()
    print("done")


if __name__ == "__main__":
    sys.exit(run_script(body))
