#!/usr/bin/env python3
"""Welding and service commands through robotctl's command port: a current
relation and a weld current put analog output 0 at half scale in the state
frames, an open-state period of 0 is refused, and the SSH key pair is made
by the generator found on PATH (a fake here) without losing the authorized
keys."""

import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import CommandClient, Controller, StateReader, run_script  # noqa: E402

ID_LINE = 377  # an ordinary sequential command line
FAKE_KEY = "ssh-rsa AAAAFAKEKEY robot@controller"


def call(line):
    cmd = CommandClient(8080)
    try:
        return cmd.call(line, ID_LINE)
    finally:
        cmd.close()


def fake_keygen(root):
    """A key generator that writes a fixed pair at the path after -f."""
    folder = os.path.join(root, "fakebin")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "ssh-keygen")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n"
                "while [ $# -gt 0 ]; do [ \"$1\" = -f ] && f=\"$2\"; shift; done\n"
                "echo private > \"$f\"\n"
                "echo '%s' > \"$f.pub\"\n" % FAKE_KEY)
    os.chmod(path, stat.S_IRWXU)
    return folder


def body(args):
    ssh = os.path.join(args.root, "root", ".ssh")
    os.makedirs(ssh, exist_ok=True)
    with open(os.path.join(ssh, "authorized_keys"), "w") as f:
        f.write("ssh-rsa CLIENTKEY client\n")
    fakes = fake_keygen(args.root)
    ctl = Controller(args.program, args.source, args.root, args.workdir,
                     extra_env={"PATH": fakes + ":" + os.environ["PATH"]})
    try:
        ctl.wait_port(8080)
        decode = load_decoder(args.source)
        got = call("WeldingSetCurrentRelation(100, 300, 0, 10, 0)")
        assert got[2] == "1", "WeldingSetCurrentRelation answered %r" % (got,)
        got = call("WeldingSetCurrent(0, 200, 0)")
        assert got[2] == "1", "WeldingSetCurrent answered %r" % (got,)
        states = StateReader(decode)
        try:
            states.wait_for(lambda r: r["analog_output"][0] == 2047, 10.0)
        finally:
            states.close()
        got = call("SetRobotStateSamplePeriod(0)")
        assert got[2].endswith("robot errcode:4"), "SetRobotStateSamplePeriod(0) answered %r" % (got,)
        got = call("GetSSHKeygen()")
        assert FAKE_KEY in got[2], "GetSSHKeygen answered %r" % (got,)
        with open(os.path.join(ssh, "authorized_keys")) as f:
            assert f.read() == "ssh-rsa CLIENTKEY client\n", "authorized_keys changed"
        assert ctl.terminate() == 0
    finally:
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
