#!/usr/bin/env python3
"""The CNC road end to end: the simulated CNC on a loopback port, the CNC
bridge between the controller's queues and it, and robotctl on a temporary
root whose device-script slot 0 connects the CNC at start-up. Command lines
on 8080 start the machine's cycle and wait for it; the state frames on 8081
carry the CNC's state; a status failure on the CNC, and then a killed bridge
or a link the CNC drops, each make the getters answer "not connected"."""

import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from cell import free_port  # noqa: E402
from robotclient import CommandClient, Controller, StateReader, run_script  # noqa: E402

ID_LINE = 377  # an ordinary sequential command line
NOT_CONNECTED = "robot errcode:165"  # the error of a CNC that is not linked
CONFIG = "usr/local/etc/controller/ex_device.config"
SCRIPT = "usr/local/etc/web/file/user/ctrlopenlua/cnc.lua"
# The link watchdog looks every WATCHDOG_SLEEPS sleeps of a second and reads
# the link down when no frame came since its last look. A frame that came
# after one look and just before the kill is still seen by the next: the link
# reads down at the second look after the kill at the latest. Each sleep may
# wake late by WAKE_LATENESS_S on a loaded machine.
WATCHDOG_SLEEPS, WATCHDOG_SLEEP_S, WAKE_LATENESS_S = 5, 1.0, 0.02
WATCHDOG_WORST_S = 2 * WATCHDOG_SLEEPS * (WATCHDOG_SLEEP_S + WAKE_LATENESS_S)
# Between two command lines that ask for the link.
ASK_PAUSE_S = 0.2


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def more_args(parser):
    parser.add_argument("--bridge", required=True, help="the cncbridge program")
    parser.add_argument("--sim", required=True, help="the focassim program")
    parser.add_argument("--end", choices=("kill", "drop"), required=True,
                        help="how the link ends: the bridge killed or the CNC dropping it")


def sim_control(port, line, timeout=5.0):
    """One control line to the simulated CNC; its answer."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2.0) as s:
                s.sendall((line + "\n").encode())
                answer = b""
                while not answer.endswith(b"\n"):
                    data = s.recv(65536)
                    if not data:
                        break
                    answer += data
                return answer.decode().strip()
        except OSError:
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.05)


def install_slot_script(root, text):
    """text as the device script of slot 0, loaded at start-up."""
    os.makedirs(os.path.dirname(os.path.join(root, SCRIPT)), exist_ok=True)
    with open(os.path.join(root, SCRIPT), "w") as f:
        f.write(text)
    path = os.path.join(root, CONFIG)
    with open(path) as f:
        text = f.read()
    for old, new in (("OPEN_LUA_NAME0 = \n", "OPEN_LUA_NAME0 = cnc.lua\n"),
                     ("OPEN_LUA_LOAD0 = 0\n", "OPEN_LUA_LOAD0 = 1\n")):
        check(old in text, "%s has no %r" % (CONFIG, old))
        text = text.replace(old, new)
    with open(path, "w") as f:
        f.write(text)


def slot_script(port):
    def configure(root):
        install_slot_script(root, "CNCComSet(1, 1, '127.0.0.1', %d)\n"
                                  "while GetOpenLUAStopFlag(0) == 0 do sleep_ms(50) end\n" % port)
    return configure


def start_bridge(args, env, output):
    with open(os.path.join(args.workdir, output), "wb") as out:
        return subprocess.Popen([args.bridge], env=env, stdout=out, stderr=subprocess.STDOUT)


def wait_answer(cmd, line, test, timeout, sent=None):
    """Repeats a command line until its answer passes test; the last answer.
    `sent`, a list, is given the time each line was sent."""
    deadline = time.monotonic() + timeout
    while True:
        if sent is not None:
            sent.append(time.monotonic())
        got = cmd.call(line, ID_LINE)
        if test(got[2]) or time.monotonic() >= deadline:
            return got
        time.sleep(ASK_PAUSE_S)


def body(args):
    port = free_port()
    sys.path.insert(0, os.path.join(args.source, "scripts"))
    import robotstate as statedecode  # noqa: E402
    env = dict(os.environ, ROBOT_ROOT=args.root)
    os.makedirs(os.path.join(args.root, "usr/local/etc/controller/rblog"), exist_ok=True)
    with open(os.path.join(args.workdir, "focassim.out"), "wb") as out:
        sim = subprocess.Popen([args.sim, str(port)], env=env, stdout=out, stderr=subprocess.STDOUT)
    bridge = start_bridge(args, env, "cncbridge.out")
    ctl = None
    states = None
    try:
        check(sim_control(port, "CTL WRITES").startswith("0"), "the simulated CNC does not answer")
        ctl = Controller(args.program, args.source, args.root, args.workdir, configure=slot_script(port))
        ctl.wait_port(8080)
        ctl.wait_port(8081)
        states = StateReader(statedecode.decode_ctrl_state, 8081)
        # The slot script links the CNC at start-up: the frames show the link
        # up and the machine idle (run state 0) while the script runs.
        cnc = states.wait_for(lambda r: r["cnc_state"]["com_state"] == 0
                              and r["ctrlOpenLuaRunningState"] & 1 == 1, 30.0)["cnc_state"]
        check(cnc["device_manucfactor"] == 1 and cnc["run_state"] == 0, "CNC state %r" % (cnc,))

        # Sequential command lines are refused until the bus has booted.
        states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0)
        states.wait_for(lambda r: True, 5.0, start=states.count())
        cmd = CommandClient(8080)
        # A command line answers "1" once it ran without an error; a getter's
        # value stays in the program, the frames show the state.
        # The first line after the start may wait for the interpreter's first run.
        got = cmd.call("CNCGetRunningState()", ID_LINE, timeout=15.0)
        check(got[2] == "1", "CNCGetRunningState before the start answered %r" % (got,))
        got = cmd.call("CNCWorkStart()", ID_LINE)
        check(got[2] == "1", "CNCWorkStart answered %r" % (got,))
        got = cmd.call("CNCWaitRunningState(1, 5000, 0)", ID_LINE, timeout=10.0)
        check(got[2] == "1", "CNCWaitRunningState answered %r" % (got,))
        # The cycle-start bit goes out as whole bursts of twelve writes; the
        # running state can show before a burst has ended, so the count is
        # read again (within a bound) while a burst is under way.
        deadline = time.monotonic() + 10.0
        while True:
            writes = sim_control(port, "CTL WRITES").split()[1:]
            starts = sum(1 for w in writes if w.startswith("G7=") and int(w[3:]) & 0x04)
            if (starts >= 12 and starts % 12 == 0) or time.monotonic() >= deadline:
                break
            time.sleep(0.05)
        check(starts >= 12 and starts % 12 == 0, "G7 start writes %d in %r" % (starts, writes))
        states.wait_for(lambda r: r["cnc_state"]["run_state"] == 1, 5.0, start=states.count())

        # A failing status call on the CNC reaches the controller as a lost link.
        check(sim_control(port, "CTL FAIL ST 1000000 -8") == "0", "status failure not injected")
        got = wait_answer(cmd, "CNCGetRunningState()", lambda t: t.endswith(NOT_CONNECTED), 5.0)
        check(got[2].endswith(NOT_CONNECTED), "CNCGetRunningState after the status failure answered %r" % (got,))
        check(sim_control(port, "CTL FAIL ST 0 0") == "0", "status failure not cleared")
        got = wait_answer(cmd, "CNCGetRunningState()", lambda t: not t.endswith(NOT_CONNECTED), 5.0)
        check(got[2] == "1", "CNCGetRunningState after the failure ended answered %r" % (got,))

        if args.end == "kill":
            # Without the bridge no frame arrives: the link reads down within
            # the watchdog's worst case. The line that tells it comes up to a
            # round trip later: from the send of the last line that found the
            # link up, or of the first after the kill, to the answer.
            bridge.kill()
            bridge.wait()
            killed = time.monotonic()
            sent = []
            got = wait_answer(cmd, "CNCGetRunningState()", lambda t: t.endswith(NOT_CONNECTED),
                              2 * WATCHDOG_WORST_S, sent)
            told = time.monotonic()
            check(got[2].endswith(NOT_CONNECTED), "CNCGetRunningState without the bridge answered %r" % (got,))
            round_trip = told - (sent[-2] if len(sent) > 1 else killed)
            check(told - killed <= WATCHDOG_WORST_S + round_trip,
                  "the killed bridge showed after %.2f s, beyond the watchdog's %.2f s and the round trip's %.2f s"
                  % (told - killed, WATCHDOG_WORST_S, round_trip))
        else:
            sim_control(port, "CTL DROP")  # closes this control connection as well
            got = wait_answer(cmd, "CNCGetRunningState()", lambda t: t.endswith(NOT_CONNECTED), 5.0)
            check(got[2].endswith(NOT_CONNECTED), "CNCGetRunningState after the drop answered %r" % (got,))
        cmd.close()
        states.close()
        states = None
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        if states is not None:
            states.close()
        if ctl is not None:
            ctl.kill()
        for p in (bridge, sim):
            if p.poll() is None:
                p.kill()
                p.wait()
    print("done")


if __name__ == "__main__":
    sys.exit(run_script(body, more_args))
