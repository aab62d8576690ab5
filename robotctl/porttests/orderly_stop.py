#!/usr/bin/env python3
"""An orderly stop against a real bus loss, through the ports.

--case stop: robotctl starts on a temporary root with the arm enabled; the
given termination signal ends it with exit 0, and from the stop on its log
holds no ERROR line and the error-data folder stays empty: releasing its own
bus is no fault.

--case loss: a drive leaves the bus while the arm is enabled (the simulated
devices' socket): error 11 of that joint is raised and a recording
"errordata_11_1_*.csv" begins. The same loss also drops the count of live
slaves (error 5): the drive's own error is the one reported and recorded,
however the bus and motion threads run. SIGTERM during the recording ends
robotctl with exit 0 and the file cut to its rows: no zeroed room behind its
last row.

--case back: a joint drive leaves the bus and comes back: once it counts
again the error reset clears error 11 and a MoveJ moves the arm.

--case settings: SDK clients write settings through 20003 in a loop
(user.config and sysvar.config); SIGTERM in the middle ends robotctl with
exit 0, leaves no temporary "<file>.tmpXXXXXX" behind and both files whole,
each key still there once."""

import glob
import os
import re
import signal
import sys
import threading
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from client_road import load_decoder  # noqa: E402
from latched_fault import SOCKET, sim_device_call  # noqa: E402
from robotclient import check, Controller, log_text, run_script, StateReader, wait_until  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
ERRORDATA = "usr/local/etc/controller/errordata"
# Room for the header and 30000 rows of 801 characters.
FULL_LENGTH = 24064096
JOINT_1_DRIVE = 1
JOINT_3_DRIVE = 3


def more_args(parser):
    parser.add_argument("--case", choices=("stop", "loss", "back", "settings"), required=True)
    parser.add_argument("--signal", default="SIGTERM")



def recordings(root):
    return sorted(glob.glob(os.path.join(root, ERRORDATA, "*")))


def settings_keys(root):
    """The keys of each settings file the writers rewrite, in file order."""
    keys = {}
    for name in ("user.config", "sysvar.config"):
        with open(os.path.join(root, "usr/local/etc/controller", name), errors="replace") as f:
            keys[name] = [m.group(1) for m in re.finditer(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=", f.read(), re.M)]
    return keys


def stop_while_writing(args, ctl):
    """SIGTERM while clients write settings through 20003 in a loop."""
    before = settings_keys(args.root)
    stop = threading.Event()
    written = []

    def writer(k):
        rpc = xmlrpc.client.ServerProxy(URL)
        while not stop.is_set():
            try:
                written.append(rpc.SetRobotInstallAngle(0.0, 0.0) if k % 2 else rpc.SetSysVarValue(3, 1.5))
            except (OSError, xmlrpc.client.Error):
                stop.wait(0.01)

    threads = [threading.Thread(target=writer, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    try:
        wait_until(lambda: written.count(0) >= 200, 30.0, "the settings writes did not run (%d)" % len(written))
        ctl.proc.send_signal(signal.SIGTERM)
        code = ctl.proc.wait(30)
    finally:
        stop.set()
        for t in threads:
            t.join()
    check(code == 0, "robotctl ended with %r" % code)
    left = [p for p in glob.glob(os.path.join(args.root, "usr/local/etc/**/*.tmp*"), recursive=True)
            if re.search(r"\.tmp[A-Za-z0-9]{6}$", p)]
    check(left == [], "temporary settings files left: %r" % left)
    after = settings_keys(args.root)
    for name in before:
        check(after[name] == before[name], "%s not whole after the stop: keys %r, before %r"
              % (name, [k for k in after[name] if k not in before[name]] or after[name][:5], before[name][:5]))


def drive_comes_back(args, rpc):
    """A joint drive leaves the bus and comes back: once it counts again a
    reset clears error 11, the enable takes and a MoveJ runs."""

    def move_by(deg):
        target = list(rpc.GetActualJointPosDegree(1)[1:])
        target[0] += deg
        return rpc.MoveJ(target, rpc.GetForwardKin(target)[1:], 0, 0, 30.0, 100.0, 100.0, [0.0] * 4, -1.0, 0,
                         [0.0] * 6)

    states = StateReader(load_decoder(args.source), 8081)
    try:
        check(sim_device_call(args.root, "SLAVE %d 0" % JOINT_3_DRIVE) == "OK", "the drive did not leave the bus")
        wait_until(lambda: rpc.GetRobotErrorCode() == [0, 11, 3], 20.0,
                   "error %r, not 11/3, with the drive away" % (rpc.GetRobotErrorCode(),))
        states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 7, 20.0, start=states.count())
        check(sim_device_call(args.root, "SLAVE %d 1" % JOINT_3_DRIVE) == "OK", "the drive did not come back")
        states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 20.0, start=states.count())
        # The reset clears once the drive counts again.
        wait_until(lambda: rpc.ResetAllError() == 0 or None, 20.0,
                   "ResetAllError refused with the drive back (error %r)" % (rpc.GetRobotErrorCode(),))
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "error after the reset %r" % (rpc.GetRobotErrorCode(),))
        check(rpc.RobotEnable(1) == 0, "RobotEnable(1) refused after the reset")
        states.wait_for(lambda r: r["rbtEnableState"] == 1, 10.0, start=states.count())
        before = rpc.GetActualJointPosDegree(1)[1]
        got = move_by(2.0)
        check(got == 0, "MoveJ after the reset answered %r (error %r)" % (got, rpc.GetRobotErrorCode()))
        after = rpc.GetActualJointPosDegree(1)[1]
        check(abs(after - before - 2.0) < 0.05, "joint 1 went from %.3f to %.3f, not 2 degrees" % (before, after))
    finally:
        states.close()


def recorded_rows(path):
    """The whole rows of a recording as written so far (its unused length is NUL bytes)."""
    with open(path, "rb") as f:
        return f.read().split(b"\0", 1)[0].count(b"\n")


def body(args):
    os.makedirs(os.path.join(args.root, os.path.dirname(SOCKET).lstrip("/")), exist_ok=True)
    ctl = Controller(args.program, args.source, args.root, args.workdir, extra_env={"ROBOT_SIM_DEVICES": SOCKET})
    try:
        for port in (8080, 8081, 20003):
            ctl.wait_port(port)
        rpc = xmlrpc.client.ServerProxy(URL)
        check(rpc.RobotEnable(1) == 0, "RobotEnable(1) refused")
        # The drives' supervision watches only an enabled arm.
        states = StateReader(load_decoder(args.source), 8081)
        try:
            states.wait_for(lambda r: r["rbtEnableState"] == 1, 10.0)
        finally:
            states.close()
        check(rpc.GetRobotErrorCode() == [0, 0, 0], "error %r before the test" % (rpc.GetRobotErrorCode(),))
        if args.case == "settings":
            stop_while_writing(args, ctl)
            return
        if args.case == "stop":
            check(recordings(args.root) == [], "recordings before the stop: %r" % (recordings(args.root),))
            ctl.proc.send_signal(getattr(signal, args.signal))
            code = ctl.proc.wait(30)
            check(code == 0, "robotctl ended with %r after %s" % (code, args.signal))
            text = log_text(args.root)
            at = text.find("release bus")
            check(at >= 0, "no release in the log")
            errors = [line for line in text[at:].splitlines() if " ERROR " in line]
            check(errors == [], "ERROR lines after %s: %r" % (args.signal, errors[:8]))
            check("shutdown done" in text[at:], "the release did not finish")
            check(recordings(args.root) == [], "recordings after %s: %r" % (args.signal, recordings(args.root)))
            return
        if args.case == "back":
            drive_comes_back(args, rpc)
            return
        check(sim_device_call(args.root, "SLAVE %d 0" % JOINT_1_DRIVE) == "OK", "the drive did not leave the bus")
        csv = wait_until(lambda: glob.glob(os.path.join(args.root, ERRORDATA, "errordata_*.csv")), 20.0,
                         "no recording (error %r)" % (rpc.GetRobotErrorCode(),))[0]
        check(os.path.basename(csv).startswith("errordata_11_1_"), "the recording is %r" % os.path.basename(csv))
        # The log is written behind: some rows after the error are recorded meanwhile.
        wait_until(lambda: "joint 1: fault-tolerance word" in log_text(args.root), 10.0,
                   "the stalled drive was not reported")
        wait_until(lambda: "slaveNumError aliveSlaveNum:7" in log_text(args.root), 10.0,
                   "the count of live slaves was not reported")
        check(rpc.GetRobotErrorCode() == [0, 11, 1], "error %r" % (rpc.GetRobotErrorCode(),))
        # The stop comes once the recording holds more than a thousand rows,
        # however slowly a loaded machine writes them.
        wait_until(lambda: recorded_rows(csv) > 1000, 20.0,
                   "the recording stayed at %d rows" % recorded_rows(csv))
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
        check(recordings(args.root) == [csv], "recordings after the stop: %r" % (recordings(args.root),))
        with open(csv, "rb") as f:
            data = f.read()
        check(len(data) < FULL_LENGTH, "the recording kept its full length %d" % len(data))
        check(b"\0" not in data and data.endswith(b"\n"), "the recording does not end with its last row")
        rows = data.decode().splitlines()
        check(rows[0].startswith("timestamp,main_code,sub_code,") and len(rows) > 1000,
              "%d lines, header %r" % (len(rows), rows[0][:40]))
        check(all(len(r.split(",")) == 144 for r in rows), "a row of the recording is not whole")
        check(any(r.split(",")[1] != "0" for r in rows[1:]), "no row carries the error")
    finally:
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body, more_args))
