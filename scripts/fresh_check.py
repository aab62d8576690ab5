#!/usr/bin/env python3
"""Fresh-machine check: clones this repository into a temporary folder, runs
`make run` there with a temporary root and the short start-up pauses, waits
for the command port 8080, sends one command line, and stops `make run` as a
supervisor does, with SIGTERM to make: then no robotctl is left, its release
finished and no error-data file was written.

Then `make run-cell` on a second root: it waits for the web channel's 8060,
sees plcbridge holding 8080, exchanges one telegram through the simulated
card's PLC port, sees cncbridge's link state in the state frames of 8061,
sends one command line on 8060, sends SIGTERM to make and expects the three
programs to exit with 0, none of them left running, and no error-data file.

The clone's programs are built before `make run` so that the machine-wide
ports lock is held only while robotctl runs; `make run` then finds them built.
"""

import fcntl
import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import xmlrpc.client

LOCK = os.environ.get("ROBOT_PORTS_LOCK", "/tmp/robot-tests.lock")


def descendants(pid):
    """Every process below `pid`, from /proc."""
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        for task in os.listdir("/proc/%d/task" % parent) if os.path.isdir("/proc/%d/task" % parent) else []:
            try:
                with open("/proc/%d/task/%s/children" % (parent, task)) as f:
                    kids = [int(k) for k in f.read().split()]
            except OSError:
                kids = []
            found += kids
            todo += kids
    return found


def program_below(pid, name):
    for child in descendants(pid):
        try:
            if os.path.basename(os.readlink("/proc/%d/exe" % child)) == name:
                return child
        except OSError:
            pass
    return None


def robotctl_below(pid):
    return program_below(pid, "robotctl")


def alive(pid):
    """Whether the process exists and has not ended (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stopped_clean(make, pids, root):
    """SIGTERM to make alone, as a supervisor stops it; True when each of
    the programs (name: pid) has ended and the root holds no error-data
    file, else the reasons are printed."""
    make.send_signal(signal.SIGTERM)
    make.wait(60)
    faults = ["%s left running" % name for name, pid in pids.items() if pid is not None and alive(pid)]
    recordings = glob.glob(os.path.join(root, "usr/local/etc/controller/errordata/*"))
    if recordings:
        faults.append("error-data files %r" % recordings)
    print("fresh-check: make ended with %d after SIGTERM to make%s"
          % (make.returncode, "".join("; " + f for f in faults)), flush=True)
    return not faults


def robot_log(root):
    text = ""
    for path in glob.glob(os.path.join(root, "usr/local/etc/controller/rblog/rblog_*.log")):
        with open(path, errors="replace") as f:
            text += f.read()
    return text


def wait_until(test, what, timeout, make):
    deadline = time.monotonic() + timeout
    while True:
        got = test()
        if got:
            return got
        if make.poll() is not None:
            raise RuntimeError("%s: make ended with %r first" % (what, make.returncode))
        if time.monotonic() > deadline:
            raise RuntimeError("%s: not within %.0f s" % (what, timeout))
        time.sleep(0.1)


def plc_telegram(port):
    """One telegram from the PLC's side of the simulated card: 256 bytes out,
    the card's 256 bytes and its write count back; the write count, or 0."""
    with socket.create_connection(("127.0.0.1", port), timeout=5.0) as s:
        s.sendall(bytes(256))
        reply = b""
        while len(reply) < 260:
            more = s.recv(260 - len(reply))
            if not more:
                return 0
            reply += more
    return int.from_bytes(reply[256:260], "big")


def check_run_cell(repo, tmp, env):
    """`make run-cell` in the clone; True when every check held."""
    sys.path.insert(0, os.path.join(repo, "scripts"))
    from cell import free_port, holds_port, port_open  # the clone's own
    from robotclient import CommandClient, StateReader
    import robotstate as statedecode
    plc_port, cnc_port = free_port(), free_port()
    root = os.path.join(tmp, "cell-root")
    env = dict(env, ROBOT_ROOT=root, ROBOT_PLC_SIM_PORT=str(plc_port), ROBOT_CNC_SIM_PORT=str(cnc_port))
    # A device script that links the cell's simulated CNC, for slot 0.
    script = os.path.join(root, "usr/local/etc/web/file/user/ctrlopenlua/cell.lua")
    os.makedirs(os.path.dirname(script), exist_ok=True)
    with open(script, "w") as f:
        f.write("CNCComSet(1, 1, '127.0.0.1', %d)\n"
                "while GetOpenLUAStopFlag(0) == 0 do sleep_ms(50) end\n" % cnc_port)
    log_path = os.path.join(tmp, "make-run-cell.log")
    with open(log_path, "wb") as log:
        make = subprocess.Popen(["make", "run-cell"], cwd=repo, env=env, stdout=log, stderr=subprocess.STDOUT)
        states = None
        try:
            wait_until(lambda: port_open(8060), "port 8060", 60, make)
            bridge = wait_until(lambda: program_below(make.pid, "plcbridge"), "plcbridge", 20, make)
            wait_until(lambda: holds_port(bridge, 8080), "plcbridge holding 8080", 20, make)
            print("fresh-check: plcbridge holds 8080", flush=True)

            def telegram():
                try:
                    return plc_telegram(plc_port)
                except OSError:
                    return 0
            writes = wait_until(telegram, "a telegram through the card's port %d" % plc_port, 20, make)
            print("fresh-check: one telegram through the card's port (write count %d)" % writes, flush=True)
            states = StateReader(statedecode.decode_ctrl_state, 8061)
            states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0)
            states.wait_for(lambda r: True, 5.0, start=states.count())
            # The device script of slot 0 links the simulated CNC through
            # cncbridge; the frames then carry the link's state.
            if xmlrpc.client.ServerProxy("http://127.0.0.1:20003/RPC2").SetCtrlOpenLUAName(0, "cell.lua") != 0:
                raise RuntimeError("SetCtrlOpenLUAName(0, cell.lua) refused")
            client = CommandClient(8060)
            reply = client.call("LoadCtrlOpenLUA(0)", 377)
            if reply[2] != "1":
                raise RuntimeError("LoadCtrlOpenLUA(0) answered %r" % (reply,))
            cnc = states.wait_for(lambda r: r["cnc_state"]["device_manucfactor"] == 1
                                  and r["cnc_state"]["com_state"] == 0, 20.0)["cnc_state"]
            print("fresh-check: cncbridge's link state in the frames: %r" % (cnc,), flush=True)
            reply = client.call("WaitMs(1)", 377)
            client.close()
            print("fresh-check: WaitMs(1) on 8060 answered %r" % (reply,), flush=True)
            if reply != ("1", 377, "1"):
                raise RuntimeError("unexpected reply %r" % (reply,))
            states.close()
            states = None
            pids = {name: program_below(make.pid, name) for name in ("robotctl", "plcbridge", "cncbridge", "focassim")}
            clean = stopped_clean(make, pids, root)
        finally:
            if states is not None:
                states.close()
            if make.poll() is None:
                for name in ("cncbridge", "plcbridge", "robotctl", "focassim"):
                    pid = program_below(make.pid, name)
                    if pid is not None:
                        os.kill(pid, signal.SIGKILL)
                make.kill()
                make.wait()
    with open(log_path, errors="replace") as f:
        text = f.read()
    exits = [line for line in text.splitlines() if " exited with " in line]
    print("fresh-check: make run-cell: %s" % "; ".join(exits), flush=True)
    ok = clean and all("cell: %s exited with 0" % n in text for n in ("robotctl", "plcbridge", "cncbridge"))
    if not ok:
        print(text[-4000:])
    return ok


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tmp = tempfile.mkdtemp(prefix="robot-fresh.")
    repo = os.path.join(tmp, "repo")
    root = os.path.join(tmp, "root")
    log_path = os.path.join(tmp, "make-run.log")
    ok = False
    try:
        subprocess.run(["git", "clone", "-q", here, repo], check=True)
        print("fresh-check: cloned %s into %s" % (here, repo), flush=True)
        subprocess.run(["make", "build-run", "build-cell"], cwd=repo, check=True)
        env = dict(os.environ, ROBOT_ROOT=root, ROBOT_START_WAIT_SCALE="0", ROBOT_HAL_WAIT_SCALE="0.05",
                   ROBOT_BIND_LOOPBACK="1")
        sys.path.insert(0, os.path.join(repo, "robotctl", "porttests"))
        sys.path.insert(0, os.path.join(repo, "scripts"))
        from robotclient import CommandClient, wait_bus_ready  # the clone's own client
        import robotstate as statedecode

        with open(LOCK, "a") as lock, open(log_path, "wb") as log:
            fcntl.flock(lock, fcntl.LOCK_EX)
            make = subprocess.Popen(["make", "run"], cwd=repo, env=env, stdout=log, stderr=subprocess.STDOUT)
            try:
                client = None
                deadline = time.monotonic() + 60
                while client is None and time.monotonic() < deadline and make.poll() is None:
                    try:
                        client = CommandClient(8080)
                    except OSError:
                        time.sleep(0.1)
                if client is None:
                    raise RuntimeError("port 8080 did not open (make run: %r)" % make.poll())
                # Sequential command lines are refused until the bus has booted.
                wait_bus_ready(statedecode.decode_ctrl_state, 8081)
                reply = client.call("WaitMs(1)", 377)
                client.close()
                print("fresh-check: WaitMs(1) answered %r" % (reply,), flush=True)
                if reply != ("1", 377, "1"):
                    raise RuntimeError("unexpected reply %r" % (reply,))
                pid = robotctl_below(make.pid)
                if pid is None:
                    raise RuntimeError("robotctl is not a process of make run")
                ok = stopped_clean(make, {"robotctl": pid}, root)
                if "shutdown done" not in robot_log(root):
                    print("fresh-check: robotctl's release did not finish", flush=True)
                    ok = False
                ok = ok and check_run_cell(repo, tmp, env)
            finally:
                if make.poll() is None:
                    pid = robotctl_below(make.pid)
                    if pid is not None:
                        os.kill(pid, signal.SIGKILL)
                    make.kill()
                    make.wait()
    except Exception as exc:
        print("fresh-check: %s" % exc, flush=True)
    if not ok and os.path.exists(log_path):
        with open(log_path, errors="replace") as f:
            print(f.read()[-4000:])
    print("fresh-check: %s" % ("passed" if ok else "FAILED"))
    shutil.rmtree(tmp, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
