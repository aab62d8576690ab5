#!/usr/bin/env python3
"""A trajectory taught in drag mode end to end: robotctl runs as a process on
a temporary root. Cabinet input 8 is made the foot switch, and the simulated
devices press it: the arm goes into drag mode. `SetTPDStart(1,"demo",4,0,0)`
on 8080 starts a recording; the switch released leaves drag mode and stops
the recording; the save thread writes usr/local/etc/controller/lua/demo.txt under
the root and announces it on the web channel 8060 (type 502, state 11). The
file is read back here with its own parser, and `LoadTPD("demo")` and
`MoveTPD("demo",0,100)` replay it.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from latched_fault import SOCKET, sim_device_call  # noqa: E402
from robotclient import CommandClient, Controller, StateReader, run_script, wait_settled  # noqa: E402
from servo_stream import check, wait_enabled  # noqa: E402

ID_LINE = 377        # an ordinary sequential command line
FOOT_SWITCH = 10     # the input function of the foot switch
FOOT_DI = 8          # the cabinet input that carries it
PERIOD_MS = 4
RECORD_S = 1.0
TASK_CYCLE_S = 0.05  # a start or a stop is taken by the next task cycles
LEAST_SHARE = 0.8    # of its shortest length's samples, a recording holds at least this share
SAVED = "usr/local/etc/controller/lua/demo.txt"


def read_recording(path):
    """The header and the samples of a recording file: a header line of six
    integers (count, type, period, tool, DI choice, DO choice), then one line
    a sample of twelve numbers (six joints, six pose values), the
    configuration and the two input words, all separated by commas."""
    with open(path) as f:
        lines = f.read().splitlines()
    check(lines, "%s is empty" % path)
    header = [int(v) for v in lines[0].split(",")]
    check(len(header) == 6, "header %r" % lines[0])
    samples = []
    for text in lines[1:]:
        values = text.split(",")
        check(len(values) == 15, "sample line %r" % text)
        samples.append([float(v) for v in values[:12]] + [int(v) for v in values[12:]])
    return header, samples


def drag_recording(args):
    os.makedirs(os.path.join(args.root, os.path.dirname(SOCKET).lstrip("/")), exist_ok=True)
    ctl = Controller(args.program, args.source, args.root, args.workdir, extra_env={"ROBOT_SIM_DEVICES": SOCKET})
    states = cmd = web = None
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        ctl.wait_port(8060)
        web = CommandClient(8060)
        states = StateReader(load_decoder(args.source), 8081)
        start = wait_enabled(states, cmd)

        def line(text, timeout=30.0):
            got = cmd.call(text, ID_LINE, timeout=timeout)
            check(got == ("1", ID_LINE, "1"), "%s answered %r" % (text[:40], got))

        line("Mode(1)")  # manual mode: the foot switch may drag
        line("SetDIConfig(%d,0,0,0,0,0,0,0)" % FOOT_SWITCH)
        check(sim_device_call(args.root, "DI %d 1" % FOOT_DI) == "OK", "the foot switch not pressed")
        # Held: within the hold time the arm is in drag mode and the start
        # is taken; before that it answers "not in drag mode".
        deadline = time.monotonic() + 10.0
        while True:
            start_sent = time.monotonic()
            got = cmd.call('SetTPDStart(1,"demo",%d,0,0)' % PERIOD_MS, ID_LINE)
            start_answered = time.monotonic()
            if got == ("1", ID_LINE, "1"):
                break
            check(time.monotonic() < deadline, "SetTPDStart never taken: %r" % (got,))
            time.sleep(0.05)
        time.sleep(RECORD_S)  # the recording lasts a while
        saved = os.path.join(args.root, SAVED)
        check(not os.path.exists(saved), "saved while still recording")

        # Released: drag mode ends, the recording stops and is saved.
        release_sent = time.monotonic()
        check(sim_device_call(args.root, "DI %d 0" % FOOT_DI) == "OK", "the foot switch not released")
        deadline = time.monotonic() + 10.0
        while True:
            head, nid, text = web.reply(timeout=max(deadline - time.monotonic(), 0.1))
            if nid == 502 and text.strip() == "11":
                announced = time.monotonic()
                break
        check(os.path.exists(saved), "announced but %s is missing" % SAVED)
        header, samples = read_recording(saved)
        check(header[0] == len(samples), "header counts %d samples, the file holds %d" % (header[0], len(samples)))
        check(header[2] == PERIOD_MS, "period %r in the header" % header[2])
        # The recording runs from the task cycle after the start's answer to
        # the one after the release, within the time from the start sent to
        # the save announced: at one sample a period it holds no more samples
        # than that longest length gives (the 1 ms thread makes up one late
        # tick at most). The recorder's thread runs at a real-time priority;
        # a machine that holds it back still leaves it most of its ticks,
        # while a recorder at half its rate or one that stopped early falls
        # below the lower bound.
        shortest = max(release_sent - start_answered - TASK_CYCLE_S, 0.0)
        longest = announced - start_sent
        fewest, most = LEAST_SHARE * shortest * 1000 / PERIOD_MS, longest * 1000 / PERIOD_MS + 1
        check(fewest <= len(samples) <= most, "%d samples: a recording of %.3f to %.3f s at %d ms holds %.0f to %d"
              % (len(samples), shortest, longest, PERIOD_MS, fewest, most))
        for s in samples:
            check(max(abs(a - b) for a, b in zip(s[:6], start)) < 0.5,
                  "a sample %r far from the standing arm %r" % (s[:6], start))
        print("recording: %d samples at %d ms (%.0f to %d for its length), announced on 8060"
              % (len(samples), header[2], fewest, most))

        # Replay: the arm still stands where it was taught, so the replay
        # starts at once and ends where it began.
        line('LoadTPD("demo")')
        line('MoveTPD("demo",0,100)', timeout=60.0)
        settled = wait_settled(states)
        check(max(abs(a - b) for a, b in zip(settled, samples[-1][:6])) < 0.2,
              "replay ended at %r, the recording at %r" % (settled, samples[-1][:6]))
        got = cmd.call("GetRobotErrorCode()", ID_LINE)
        check(got[2].split(",")[0] == "0", "error code after the replay %r" % (got,))
        print("replay: LoadTPD and MoveTPD answered 1, the arm ended at the recording's last sample")
    finally:
        for c in (states, cmd, web):
            if c is not None:
                c.close()
        ctl.kill()

if __name__ == "__main__":
    sys.exit(run_script(drag_recording))
