#!/usr/bin/env python3
"""Function coils of the Modbus slave written by a pymodbus master against
the running controller: an input wait that times out under policy 0 sets an
IO error and coil 510 clears it; with a program loaded in automatic mode,
coil 502 starts it; coil 300 switches cabinet output 0. The statistics file
under the root is rewritten every second."""

import os
import sys
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import CommandClient, Controller, StateReader, run_script  # noqa: E402
from servo_stream import check, wait_enabled  # noqa: E402

try:
    from pymodbus.client import ModbusTcpClient  # noqa: E402
except ImportError:  # the system interpreter carries the Debian package
    if sys.executable != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

ID_LINE = 377
PROGRAM = "/usr/local/etc/controller/lua/coils.lua"
PROGRAM_DO = 2  # the cabinet output the program sets
STATISTICS = "usr/local/etc/controller/stasticsTime.config"


def modbus_client():
    client = ModbusTcpClient("127.0.0.1", port=502)
    deadline = time.monotonic() + 10.0
    while not client.connect():
        check(time.monotonic() < deadline, "no Modbus slave on 127.0.0.1:502")
        time.sleep(0.1)
    return client


def pulse(client, coil, taken):
    """A rising edge, held until the 10 ms detector has acted on it (taken()
    waits for the effect), then the coil back off."""
    check(not client.write_coil(coil, True, slave=1).isError(), "coil %d not written" % coil)
    try:
        taken()
    finally:
        check(not client.write_coil(coil, False, slave=1).isError(), "coil %d not cleared" % coil)


# How long the program's start may take at most: under the thread checker,
# beside another checked controller, the IO error's data recording holds it
# up for some ten seconds.
START_WAIT_S = 30.0


def program_state(rpc, wanted, timeout):
    deadline = time.monotonic() + timeout
    while rpc.GetProgramState() != [0, wanted]:
        check(time.monotonic() < deadline, "GetProgramState never read %d" % wanted)
        time.sleep(0.02)


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    states = cmd = client = None
    try:
        ctl.wait_port(8080)
        with open(os.path.join(args.root, PROGRAM.lstrip("/")), "w") as f:
            # Its output says it ran, however short its run.
            f.write("SetDO(%d, 1, 0, 0)\n" % PROGRAM_DO)
        ctl.wait_port(20003)
        cmd = CommandClient(8080)
        states = StateReader(load_decoder(args.source), 8081)
        wait_enabled(states, cmd)
        rpc = xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2")
        client = modbus_client()

        # Input 1 does not change on the simulated board: waiting for the
        # other level times out and, under policy 0, sets an IO error.
        level = rpc.GetDI(1, 1)[1]
        got = cmd.call("WaitDI(1,%d,200,0)" % (1 - level), ID_LINE)
        check(got[2] != "1", "the wait did not time out: %r" % (got,))
        states.wait_for(lambda r: r["ioError"] != 0, 5.0, start=states.count())
        begin = states.count()
        pulse(client, 510, lambda: states.wait_for(lambda r: r["ioError"] == 0, 5.0, start=begin))

        check(rpc.Mode(0) == 0, "Mode(0)")
        check(rpc.ProgramLoad(PROGRAM) == 0, "ProgramLoad")
        program_state(rpc, 1, START_WAIT_S)
        begin = states.count()
        pulse(client, 502, lambda: states.wait_for(lambda r: r["cl_dgt_output_l"] & (1 << PROGRAM_DO), START_WAIT_S,
                                                   start=begin))
        program_state(rpc, 1, START_WAIT_S)
        check(rpc.SetDO(PROGRAM_DO, 0, 0, 0) == 0, "SetDO(%d, 0)" % PROGRAM_DO)

        check(not client.write_coil(300, True, slave=1).isError(), "coil 300 not written")
        states.wait_for(lambda r: r["cl_dgt_output_l"] & 1, 5.0, start=states.count())
        check(not client.write_coil(300, False, slave=1).isError(), "coil 300 not cleared")
        states.wait_for(lambda r: not r["cl_dgt_output_l"] & 1, 5.0, start=states.count())

        path = os.path.join(args.root, STATISTICS)
        stamps = set()
        deadline = time.monotonic() + 4.0
        # Two stamps are a rewrite seen: the look ends there.
        while len(stamps) < 2 and time.monotonic() < deadline:
            # A save renames the file away before its new copy takes the
            # name: a look in between finds none.
            try:
                stamps.add(os.stat(path).st_mtime_ns)
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        check(len(stamps) >= 2, "statistics file rewritten %d times in 4 s" % len(stamps))
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        if client is not None:
            client.close()
        if states is not None:
            states.close()
        if cmd is not None:
            cmd.close()
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
